// The second half of the job service: saving manual edits, the sheet and the outputs.

#include <cmath>
#include <system_error>

#include "app/common/Fmt.h"
#include "app/common/Log.h"
#include "app/services/AfterDone.h"
#include "app/services/AppServices.h"
#include "app/services/JobService.h"
#include "app/services/JobWorkFolder.h"
#include "app/services/LanService.h"
#include "app/services/TiffWriter.h"
#include "archive/AtomicFile.h"
#include "archive/JobFolderFiles.h"
#include "archive/JobState.h"
#include "base/AsciiText.h"
#include "base/DateTimeOffset.h"
#include "base/Errors.h"
#include "base/Stopwatch.h"
#include "core/compose/Compliance.h"
#include "core/compose/Composer.h"
#include "core/contracts/BareFileName.h"
#include "core/contracts/Contracts.h"
#include "core/contracts/CoreJson.h"
#include "core/master/MasterPng.h"
#include "core/pipeline/OutputFolder.h"
#include "core/print/Presets.h"

namespace velmaro::app {
namespace fs = std::filesystem;
using JobFiles = archive::JobFolderFiles;
namespace {

// Rounds to the nearest millisecond, halves away from zero: 12.5 becomes "13".
std::string WholeMs(double ms) {
    return std::to_string(std::llround(ms));
}

// Writes one file of the job folder through the verified writer and lists it.
void WriteListed(std::vector<archive::JobOutput>& listed, const JobContext& job, const std::string& relative,
                 std::string_view bytes, const std::string& kind, std::optional<std::string> spec = std::nullopt) {
    const fs::path target = JobService::FileInJob(job.Folder, relative);
    fs::create_directories(target.parent_path());
    // The write runs while the entry is being built, so a write that throws adds nothing to the
    // list. Its return value becomes the entry's hash.
    listed.push_back({relative, kind, std::move(spec), archive::AtomicFile::WriteVerified(target, bytes)});
}

// A view without a copy: the bytes must outlive it. A temporary passed inside a call is enough,
// since it lives until that whole statement ends.
std::string_view AsText(const std::vector<uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Text that is absent or blank after trimming becomes nullopt, so the record never holds a blank
// string; " 12 " becomes "12".
std::optional<std::string> Trimmed(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const std::string_view trimmed = ascii::Trim(*text);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

const char* KindName(OutputKind kind) {
    switch (kind) {
        case OutputKind::Print: return "Print";
        case OutputKind::Pdf: return "Pdf";
        case OutputKind::Jpeg: return "Jpeg";
        case OutputKind::Tiff: return "Tiff";
    }
    return "?";
}

// Anything but Pdf and Jpeg counts as TIFF, Print included, so callers must sort out Print first,
// as Output does.
const char* FileKindLabel(OutputKind kind) {
    return kind == OutputKind::Pdf ? "PDF" : kind == OutputKind::Jpeg ? "JPEG" : "TIFF";
}

const char* Extension(OutputKind kind) {
    return kind == OutputKind::Pdf ? ".pdf" : kind == OutputKind::Jpeg ? ".jpg" : ".tif";
}

// The sheet as a file of the output folder; the message for the operator.
std::string WriteSheetFile(const JobContext& job, OutputKind kind, const print::Paper& paper,
                           const print::SheetDrawer& drawer, const fs::path& sheetPdf, const fs::path& file) {
    // The PDF is copied from the sheet already rendered for the job folder, so both files have the
    // same content; JPEG and TIFF are drawn again as a 300 dpi bitmap by the same drawer.
    if (kind == OutputKind::Pdf) {
        archive::AtomicFile::CopyVerified(sheetPdf, file);
    } else {
        const imaging::Bitmap sheet = print::SheetRenderer::RenderBitmap(paper, drawer, 300);
        if (kind == OutputKind::Tiff) {
            TiffWriter::Write(file, RasterView::Of(sheet), 300);
        } else {
            archive::AtomicFile::WriteVerified(file, AsText(compose::Composer::EncodeJpeg(sheet, 300, 95, {}).Bytes));
        }
    }
    return "İş " + job.No + " dosyaya kaydedildi: " + file.filename().string() + " (1:1, 300 dpi) · " +
           file.parent_path().string();
}

// "<package id>_<paper id>_<copies>x".
std::string SheetName(const JobContext& job) {
    // Package "p1" on paper "10x15" with 2 copies gives "p1_10x15_2x". The name goes into paths in
    // the work, job and output folders, hence the check before it is returned.
    const std::string name = job.Package.Id + "_" + job.Package.Paper + "_" + std::to_string(job.Copies) + "x";
    RequireBareFileName(name, "sayfa adı");
    return name;
}

}  // namespace

// Writes master, photos, reports and recipe to the job folder, then updates the archive record,
// and changes the job in memory last. Without a result, a master or a recipe it returns at once
// and leaves Dirty as it was.
void JobService::SaveEdits(JobContext& job) {
    if (!job.Result || !job.Result->Master || !job.Result->Recipe) return;
    const Stopwatch watch;
    const std::shared_ptr<archive::JobArchive> archive = services_.OpenedArchive();
    // Checked before the first write: the photo loop below dereferences each report without a
    // test, and a missing one must stop the save while the job folder is still untouched.
    for (const auto& [id, photo] : job.Outputs) {
        if (!job.Compliance.Contains(id)) throw NotFoundError("uyum raporu yok: " + id);
    }
    const SpecDb& specs = *services_.Specs;

    // Everything is built on copies; the job takes them only once every file is written.
    Recipe recipe = *job.Result->Recipe;
    std::vector<archive::JobOutput> listed;
    // Drops the three kinds that are listed anew below, which would otherwise appear twice after a
    // second save. Other entries, such as the "baski" sheet, are carried over.
    for (const archive::JobOutput& output : job.Row.Outputs) {
        if (output.Kind != "ana" && output.Kind != "cikti" && output.Kind != "uyum") listed.push_back(output);
    }
    {
        // The master is encoded in the work folder first and only the finished PNG is copied into
        // the job folder. The hash from Save goes into the recipe, the one from the copy into the
        // output list.
        const JobWorkFolder work(job.No, "-duzelt");
        const imaging::MasterImage& master = *job.Result->Master;
        const fs::path png = work.Path() / JobFiles::Master;
        MasterInfo info;
        info.File = pipeline::OutputFolder::MasterFile;
        info.Width = master.Rgb.Width;
        info.Height = master.Rgb.Height;
        info.Sha256 = master::MasterPng::Save(master, png);
        recipe.Master = info;
        // Empty edits are stored as no edits at all, so a recipe that has an Edits value always
        // carries a real change.
        recipe.Edits = job.Edits.IsEmpty() ? std::nullopt : std::optional<EditParams>(job.Edits);
        // Emptied because the recipe copy still holds the entries of the previous run; the loop
        // below adds one per photo.
        recipe.Outputs = std::vector<OutputInfo>{};
        listed.push_back({JobFiles::Master, "ana", std::nullopt,
                          archive::AtomicFile::CopyVerified(png, FileInJob(job.Folder, JobFiles::Master))});
    }
    for (const auto& [id, photo] : job.Outputs) {
        const PhotoSpec& spec = specs.Get(id);
        const ComplianceReport& report = *job.Compliance.Find(id);
        const int32_t dpi = spec.DpiOrDefault();
        // The file name follows the verdict: a photo whose report does not allow printing is saved
        // under the preview name, and the recipe entry below records the name that was used.
        const std::string name =
            report.PrintAllowed ? pipeline::OutputFolder::Photo(id) : pipeline::OutputFolder::PreviewPhoto(id);
        // A size limit reaches the encoder only for a specification with a digital part that sets
        // MaxKb; otherwise the photo is encoded without one.
        const std::optional<int32_t> limit = spec.Digital ? spec.Digital->MaxKb : std::nullopt;
        WriteListed(listed, job, JobFiles::Output(name),
                    AsText(compose::Composer::EncodeJpeg(photo, dpi, 95, limit).Bytes), "cikti", id);
        WriteListed(listed, job, JobFiles::Output(compose::ComplianceFiles::JsonName(id)), CoreJson::ToText(report),
                    "uyum");
        WriteListed(listed, job, JobFiles::Output(compose::ComplianceFiles::TextName(id)), report.ToText(), "uyum");
        OutputInfo output;
        output.Spec = id;
        output.File = name;
        output.Width = photo.Width;
        output.Height = photo.Height;
        output.Dpi = dpi;
        output.Compliance = report.Overall;
        output.Report = compose::ComplianceFiles::JsonName(id);
        recipe.Outputs.push_back(std::move(output));
    }
    // Written after the loop, because only then does the recipe name every photo and report.
    WriteListed(listed, job, JobFiles::MasterRecipe, Recipe::ToJson(recipe), "ana");

    archive::JobTarif record = job.Row;
    record.Outputs = std::move(listed);
    record.Compliance = job.Worst();
    const std::string summary = EditSummary(job.Edits);
    // Passing the record's own state keeps the job where it is in its workflow; saving edits
    // changes the outputs, the verdict and the note only.
    archive->Update(record, job.Folder, record.State,
                    "elle düzeltme kaydedildi: " + summary + " · uyum " + job.Worst());
    // Reached only when every file and the archive update succeeded. If one of them throws, Row,
    // Recipe and Dirty keep their old values and the edits still count as unsaved.
    job.Row = std::move(record);
    job.Result->Recipe = std::move(recipe);
    job.Dirty = false;
    Log::Write("düzeltme kaydedildi " + job.No + ": " + summary + " (" + WholeMs(watch.ElapsedMs()) + " ms)");
}

// Names only what differs from the neutral value, joined by " · ": three mask strokes and two
// spots with nothing else changed give "maske 3 vuruş · leke 2". SaveEdits puts the text into both
// the archive note and the log.
std::string JobService::EditSummary(const EditParams& edits) {
    if (edits.IsEmpty()) return "otomatik";
    const LightEdit light = edits.L();
    std::vector<std::string> parts;
    if (light.ExposureEv != 0) {
        // Only the plus sign is added here; a negative value brings its own minus from the number
        // formatting.
        parts.push_back("pozlama " + std::string(light.ExposureEv > 0 ? "+" : "") + Fmt::Dec(light.ExposureEv, 2) +
                        " EV");
    }
    // Temperature and tint share one label, so changing both still adds a single part.
    if (light.Temperature != 0 || light.Tint != 0) parts.emplace_back("beyaz dengesi");
    if (light.Contrast != 0) parts.emplace_back("kontrast");
    // The look is on by default in this summary, so only switching it off is mentioned; likewise a
    // sharpen factor of 1.0 is left out.
    if (!light.Look) parts.emplace_back("stüdyo görünümü kapalı");
    if (light.Sharpen != 1.0) parts.push_back("netleştirme ×" + Fmt::Dec(light.Sharpen, 2));
    if (edits.Mask && !edits.Mask->empty()) parts.push_back("maske " + std::to_string(edits.Mask->size()) + " vuruş");
    if (edits.Spots && !edits.Spots->empty()) parts.push_back("leke " + std::to_string(edits.Spots->size()));
    // Tests whether a value is set, not whether it is above zero: an explicit 0 is still listed.
    // The fraction is shown as a percentage, 0.35 as 35.
    if (edits.SkinSmooth) parts.push_back("cilt %" + Fmt::Dec(*edits.SkinSmooth * 100, 0));
    if (edits.Guides && (edits.Guides->CrownY || edits.Guides->ChinY)) parts.emplace_back("kılavuz");
    std::string text;
    for (const std::string& part : parts)
        text += (text.empty() ? "" : " · ") + part;
    return text;
}

print::SheetLayout JobService::Layout(const JobContext& job) const {
    return services_.Packages.Layout(job.Package);
}

// Builds a drawer that owns its layout, images and options. The photos are copied out of the job,
// so later changes to job.Outputs do not show in a drawer made earlier.
print::SheetDrawer JobService::Drawer(const JobContext& job, bool cutLines, bool caption, int32_t dpi) const {
    print::SheetLayout layout = Layout(job);
    const PackageCatalog& packages = services_.Packages;
    std::map<std::string, imaging::Bitmap> images;
    std::map<std::string, print::PhotoSize> sizes;
    for (const PackageItemDef& item : job.Package.Items) {
        // Both maps are keyed by specification, so two package items with the same specification
        // share one size and one image.
        sizes[item.Spec] = packages.SizeOf(item.Spec);
        const imaging::Bitmap* photo = job.Outputs.Find(item.Spec);
        // A specification without a composed photo gets a 10 by 12 placeholder of zero bytes, 10 *
        // 12 * 4 = 480 of them, so every item has an image and the sheet can be drawn before all
        // photos exist.
        images[item.Spec] = photo != nullptr ? *photo : imaging::Bitmap{10, 12, std::vector<uint8_t>(10 * 12 * 4, 0)};
    }
    print::RenderOptions options;
    options.Caption = caption ? std::optional<std::string>("İş " + job.No) : std::nullopt;
    options.CutLineMm = 0.2;
    options.CutLines = cutLines;
    // The maps are moved into the cell cache once, when the drawer is made; each later call draws
    // from that cache instead of preparing the photos again.
    return [layout = std::move(layout),
            cells = print::SheetRenderer::CellImageCacheMulti(std::move(images), std::move(sizes), dpi),
            options](cairo_t* canvas) { print::SheetRenderer::Draw(canvas, layout, cells, options); };
}

imaging::Bitmap JobService::RenderPreview(const JobContext& job, bool cutLines, bool caption, int32_t dpi) const {
    // The cell images are prepared for 300 dpi whatever the preview asks for; dpi sets only the
    // resolution of the rendered bitmap.
    return print::SheetRenderer::RenderBitmap(print::Presets::PaperById(job.Package.Paper),
                                              Drawer(job, cutLines, caption, 300), dpi);
}

// Renders the sheet, keeps a PDF of it in the job folder, then prints it or saves it as a file.
// Only a success reaches the archive record, the delivery list and the network service. A refused
// print comes back as ok = false with a message, while exceptions pass through to the caller.
OutputResult JobService::Output(JobContext& job, OutputKind kind, const std::optional<std::string>& printer,
                                const std::optional<std::string>& customer, const std::optional<std::string>& phone,
                                bool cutLines, bool caption) {
    const Stopwatch watch;
    const std::shared_ptr<archive::JobArchive> archive = services_.OpenedArchive();
    const print::Paper& paper = print::Presets::PaperById(job.Package.Paper);
    // One drawer serves the PDF, the print page and the saved file, so cut lines, caption and
    // photos agree in all of them.
    const print::SheetDrawer drawer = Drawer(job, cutLines, caption, 300);
    const std::string sheet = SheetName(job);
    const std::string title = "Velmaro " + job.No;

    bool ok = true;
    std::optional<std::string> file;
    std::string message;
    {
        const JobWorkFolder work(job.No, "-baski");
        const fs::path sheetPdf = work.Path() / (sheet + ".pdf");
        // Written for every kind, since the job folder copy and a requested PDF file are both
        // taken from it.
        print::SheetRenderer::WritePdf(sheetPdf, paper, drawer, title);
        const std::string kept = JobFiles::Sheet(sheet);
        const fs::path keptPath = FileInJob(job.Folder, kept);
        fs::create_directories(keptPath.parent_path());
        const std::string hash = archive::AtomicFile::CopyVerified(sheetPdf, keptPath);
        // The old sheet entry goes only after the new copy has succeeded, and the job keeps a
        // single "baski" entry. This changes job.Row even if the printer then refuses; the archive
        // sees it with the next update.
        std::erase_if(job.Row.Outputs, [](const archive::JobOutput& output) { return output.Kind == "baski"; });
        job.Row.Outputs.push_back({kept, "baski", std::nullopt, hash});

        if (kind == OutputKind::Print) {
            const fs::path page = work.Path() / (sheet + ".jpg");
            print::SheetRenderer::WriteJpeg(page, paper, drawer, 300, 95);
            // The page holds one sheet and the number of copies is handed to the print backend.
            // The call stays inside this block because the page file lies in the work folder.
            const print::PrintResult printed =
                services_.PrintBackend->Print({printer.value_or(""), page.string(), paper, job.Copies, title});
            ok = printed.Ok;
            // The message names the form the printer reported, or the paper's own name when it
            // reported none.
            message = ok ? "İş " + job.No + " yazıcıya gönderildi: " + printer.value_or("") + " · " +
                               (printed.Form ? printed.Form->Name : paper.Name) + " · " + std::to_string(job.Copies) +
                               " kâğıt"
                         : "Yazdırılamadı: " + printed.Detail;
        } else {
            const fs::path folder = services_.Settings.OutputDir;
            fs::create_directories(folder);
            // For example "K7M-2418-0A_p1_10x15_2x.pdf". The name has no time or counter, so the
            // same job, package, paper, copies and kind lead to the same file again.
            const std::string name = job.No + "_" + sheet + Extension(kind);
            RequireBareFileName(name, "çıktı dosyası");
            file = (folder / name).string();
            message = WriteSheetFile(job, kind, paper, drawer, sheetPdf, *file);
        }
    }

    // After a refused print, customer, phone, state and deliveries stay as they were; only the log
    // line and the returned result tell of the attempt.
    if (ok) {
        // Blank input clears a name or phone number saved earlier, because both fields are
        // overwritten on every successful output.
        job.Row.Customer = Trimmed(customer);
        job.Row.Phone = Trimmed(phone);
        // Keeps the copy count in the record equal to the one just used, as far as the record has
        // a package at all.
        if (job.Row.Package) job.Row.Package->Copies = job.Copies;
        archive->Update(job.Row, job.Folder,
                        kind == OutputKind::Print ? archive::JobState::Printed : archive::JobState::Filed, message);
        archive::DeliveryEntry delivery;
        delivery.Ts = DateTimeOffset::Now();
        delivery.Kind = kind == OutputKind::Print ? "baski" : "dosya";
        delivery.Detail = job.Package.Name + " · " +
                          (kind == OutputKind::Print ? printer.value_or("") : std::string(FileKindLabel(kind))) +
                          " · " + std::to_string(job.Copies) + " kâğıt";
        delivery.Status = "tamam";
        // The row is read back after the update, so the delivery is attached to the stored state;
        // if the archive has no such job, the delivery is skipped.
        if (const std::optional<archive::JobRow> row = archive->Get(job.No)) archive->AddDelivery(*row, delivery);
        // Requested only after the record and its delivery are written, so the woken work finds
        // them in place.
        services_.WakeMover.Request();
        // The network service is optional; without one the output is already complete at this
        // point.
        if (const std::shared_ptr<LanService> lan = services_.Lan()) {
            const std::optional<archive::ArchiveIdentity> identity = archive->Identity();
            AfterDone("iç ağ bildirilemedi", [&] {
                lan->Committed(job.No, archive::JobArchive::RelFolder(job.Row), identity ? identity->Id : std::nullopt);
            });
        }
    }
    // Taken after the archive and network steps, so the time covers them too. The log and the
    // result carry the same measurement, for a refused print as well.
    const double ms = watch.ElapsedMs();
    Log::Write("çıktı " + job.No + " " + KindName(kind) + ": " + message + " (" + WholeMs(ms) + " ms)");
    return {ok, message, file, ms};
}

}  // namespace velmaro::app
