#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "app/services/ImportSession.h"
#include "app/services/JobContext.h"
#include "archive/JobArchive.h"
#include "core/print/SheetRenderer.h"

namespace velmaro::app {

enum class OutputKind { Print = 0, Pdf = 1, Jpeg = 2, Tiff = 3 };

struct OutputResult {
    bool Ok = false;
    std::string Message;  // for the operator
    std::optional<std::string> File;
    double Ms = 0;

    bool operator==(const OutputResult&) const = default;
    std::string ToText() const;
};

// How a cancel ended. A failed cancel keeps the job's index row and its number
// (its folder may already be gone), and the operator has to hear that;
// cancelling again finishes it.
struct CancelResult {
    bool Ok = true;
    std::string Message;  // "" when it worked, else "iptal hatası: <reason>"

    bool operator==(const CancelResult&) const = default;
};

class AppServices;

// The main road of the program: a numbered job with its own folder, processed
// for the chosen package, edited, printed or filed, over the services it is
// given (archive, processor, packages, printers, LAN). Holds no job; every call
// works on one JobContext on the caller's worker and may take seconds.
class JobService {
public:
    explicit JobService(AppServices& services) : services_(services) {}

    // Reserves the number (or takes "<family>-<subIndex>"), creates the job and
    // its folder and keeps a verified copy of the source frame under "kaynak".
    JobContext Open(const PackageDef& package, int32_t copies, const std::string& sourcePath,
                    const std::optional<std::string>& family, std::optional<int32_t> subIndex);
    // Runs the processor and files its results in the job folder. When the
    // card's import session holds the source, its decode is taken (moved to
    // the front of its queue) instead of loading the copy again. No face and
    // other processor failures end in Error, not in an exception; a requested
    // stop ends in OperationCancelledError once the source is ready and again
    // after processing.
    void Process(JobContext& job, ImportSession* session, std::stop_token stop = {});
    // Rebuilds an unfinished job from its folder after a restart.
    JobContext Resume(const archive::JobRow& row);
    // Cancels the job in the archive. Failures of the archive are reported in
    // the result (and logged), not thrown.
    [[nodiscard]] CancelResult Cancel(JobContext& job, const std::string& reason);

    // Writes the edited master, photos, reports and recipe into the job folder.
    // The record and the recipe in memory change only after every file is written.
    void SaveEdits(JobContext& job);
    static std::string EditSummary(const EditParams& edits);
    print::SheetLayout Layout(const JobContext& job) const;
    print::SheetDrawer Drawer(const JobContext& job, bool cutLines, bool caption, int32_t dpi) const;
    // The photos are prepared at 300 dpi whatever the preview's dpi.
    imaging::Bitmap RenderPreview(const JobContext& job, bool cutLines, bool caption, int32_t dpi) const;
    // Keeps the sheet PDF in "baski", then prints or writes the sheet to the
    // output folder; on success records the customer, the new state and the
    // delivery and wakes the mover.
    OutputResult Output(JobContext& job, OutputKind kind, const std::optional<std::string>& printer,
                        const std::optional<std::string>& customer, const std::optional<std::string>& phone,
                        bool cutLines, bool caption);

    // A file of the job folder named by a relative path read from a record:
    // InvalidDataError unless it is relative, has no "." or ".." part and
    // stays inside the folder (links included).
    static std::filesystem::path FileInJob(const std::filesystem::path& folder, const std::string& relative);

private:
    AppServices& services_;
};

}  // namespace velmaro::app
