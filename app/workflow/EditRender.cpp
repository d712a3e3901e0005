/*
 * Renders an open job's master with the operator's edits and rebuilds the photos and compliance
 * reports that depend on it. Apply works on local copies of the recipe, outputs and reports and
 * moves them into the job only after the last photo succeeded; BringTo calls it only when the
 * job's Edits differ. Neither takes a lock, so the caller has to hold the job's.
 */
#include "app/workflow/EditRender.h"

#include <algorithm>

#include "base/Errors.h"
#include "base/Stopwatch.h"
#include "core/compose/Compliance.h"
#include "core/compose/Composer.h"
#include "core/edit/MasterEditor.h"

namespace velmaro::app::workflow {

EditRender::Outcome EditRender::Apply(JobContext& job, const EditParams& edits, const SpecDb& specs) {
    if (!job.Result || !job.Result->EditBase || !job.Result->Recipe || !job.Result->Analysis) {
        throw InvalidOperationError("Bu işte düzenleme tabanı yok (yeniden işleyin).");
    }
    const Stopwatch watch;
    edit::EditResult rendered = edit::MasterEditor::Render(*job.Result->EditBase, edits, job.Biometric(specs));

    // Built on a copy: a failing photo leaves the job as the last good render left it.
    Recipe recipe = *job.Result->Recipe;
    recipe.Geometry = rendered.Geometry;
    RetouchInfo retouch = recipe.Retouch.Get();
    std::vector<std::string> reasons;
    retouch.BiometricSafe = rendered.Retouch.IsBiometricSafe(reasons);
    retouch.Params = rendered.Retouch;
    retouch.Reasons = reasons;
    recipe.Retouch = retouch;
    // The recipe stores empty edits as no edits, while job.Edits below keeps the value itself for
    // BringTo to compare.
    recipe.Edits = edits.IsEmpty() ? std::nullopt : std::optional<EditParams>(edits);

    OrderedMap<imaging::Bitmap> outputs = job.Outputs;
    OrderedMap<ComplianceReport> compliance = job.Compliance;
    std::vector<std::string> done;
    for (const PackageItemDef& item : job.Package.Items) {
        // Outputs and reports are keyed by specification, so a package listing A, B, A composes
        // two photos, not three.
        if (std::find(done.begin(), done.end(), item.Spec) != done.end()) continue;
        done.push_back(item.Spec);
        const PhotoSpec& spec = specs.Get(item.Spec);
        const compose::ComposeResult composed = compose::Composer::Compose(rendered.Master, recipe.Geometry, spec);
        compliance.Set(item.Spec, compose::Compliance::Evaluate(spec, specs.DisplayId(item.Spec), *job.Result->Analysis,
                                                                recipe, composed));
        outputs.Set(item.Spec, composed.Image);
    }

    // The job is assigned only from here on. Edits change together with the master, or BringTo
    // would skip a render it needs.
    job.Result->Master = std::move(rendered.Master);
    job.Result->Recipe = std::move(recipe);
    job.Outputs = std::move(outputs);
    job.Compliance = std::move(compliance);
    job.Edits = edits;
    job.Dirty = true;
    return {watch.ElapsedMs(), std::move(rendered.Notes)};
}

void EditRender::BringTo(JobContext& job, const EditParams& edits, const SpecDb& specs) {
    if (job.Edits == edits) return;
    Apply(job, edits, specs);
}

}  // namespace velmaro::app::workflow
