#pragma once

#include <string>
#include <vector>

#include "app/services/JobContext.h"
#include "core/contracts/EditParams.h"
#include "core/specs/SpecDb.h"

namespace velmaro::app::workflow {

// The operator's manual edits applied to an open job: the master rendered again
// from the un-retouched edit base, then every photo of the package composed and
// checked anew. Afterwards the job's Edits are the edits its master shows.
struct EditRender {
    struct Outcome {
        double Ms = 0;
        std::vector<std::string> Notes;  // the biometric limits that were enforced
    };

    // InvalidOperationError for a job without an edit base (a resumed job).
    static Outcome Apply(JobContext& job, const EditParams& edits, const SpecDb& specs);
    // Renders only when the job's master does not show these edits yet, so
    // whatever renders came late, what is saved or printed shows these.
    static void BringTo(JobContext& job, const EditParams& edits, const SpecDb& specs);
};

}  // namespace velmaro::app::workflow
