/*
 * Serves the job list and its windows from the archive's job folders: small pictures, job details,
 * reprints and digital deliveries. Detail reads what a folder holds and tolerates damaged parts;
 * Prepare and PrepareDigital build on it and throw when something they need is absent. A reprint
 * takes the photos already on file, crops missing ones from the master image, keeps the sheet as a
 * PDF in the job folder and then prints or exports it. The job's record is updated only after the
 * output has succeeded, while the delivery log also gets failed prints. The archive comes from
 * AppServices and is held by shared pointer while in use.
 */
#include "app/services/ArchiveService.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <set>

#include "app/common/Log.h"
#include "app/services/AppServices.h"
#include "app/services/JobWorkFolder.h"
#include "archive/AtomicFile.h"
#include "archive/DeliveryLog.h"
#include "archive/FileBytes.h"
#include "archive/JobFolderFiles.h"
#include "archive/VelmaroPaths.h"
#include "base/Stopwatch.h"
#include "core/compose/Composer.h"
#include "core/contracts/BareFileName.h"
#include "core/import/BitmapDecoder.h"
#include "core/master/MasterPng.h"
#include "core/pipeline/OutputFolder.h"
#include "core/print/MitchellResampler.h"
#include "core/print/Presets.h"
#include "core/print/SheetRenderer.h"
#include "platform/Digest.h"
#include "platform/ToolProcess.h"

namespace velmaro::app {

namespace fs = std::filesystem;
using JobFiles = archive::JobFolderFiles;

namespace {

constexpr int32_t kEventsShown = 30;
// A cached thumbnail this much older than the job's last change still counts.
constexpr auto kThumbnailSlack = std::chrono::seconds(5);

// A job number becomes a file name of the data folder: only what a number can hold.
const std::string& SafeJobNo(const std::string& jobNo) {
    // Digits, capital letters and "-" pass, so "TST-0042" is accepted, while "../x", "tst-1" and
    // an empty number throw. With no dot or slash allowed, the number cannot lead out of the
    // folder it is joined to. The result is the caller's own string, not a copy.
    const bool ok = !jobNo.empty() && std::all_of(jobNo.begin(), jobNo.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == '-';
    });
    if (!ok) throw InvalidDataError("geçersiz iş numarası: " + jobNo);
    return jobNo;
}

// The cached thumbnail of a job in the data folder.
fs::path ThumbnailCache(const std::string& jobNo) {
    return archive::VelmaroPaths::Dir() / "kucuk" / (SafeJobNo(jobNo) + ".jpg");
}

// A view without a copy: it is valid only while the vector lives. A temporary passed inside a
// larger call lasts until that whole expression ends, which is what the nested write calls rely
// on.
std::string_view AsText(const std::vector<uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Bytes that are no readable image give an empty result, so callers can turn to another source.
std::optional<imaging::Bitmap> Decode(const std::string& bytes) {
    try {
        return imports::BitmapDecoder::Decode(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()))
            .Image;
    } catch (const InvalidDataError&) {
        return std::nullopt;
    }
}

// Only decoding faults become an empty result; errors of the read itself reach the caller.
std::optional<imaging::Bitmap> DecodeFile(const fs::path& path) {
    return Decode(archive::FileBytes::Read(path));
}

// "yyyyMMdd-HHmmss" of the local time now.
std::string LocalStamp() {
    // Cuts the digits out by fixed position, so the sample on this line becomes "20240502-140307".
    const std::string iso = DateTimeOffset::Now().ToRoundTrip();  // 2024-05-02T14:03:07.1234567+03:00
    return iso.substr(0, 4) + iso.substr(5, 2) + iso.substr(8, 2) + "-" + iso.substr(11, 2) + iso.substr(14, 2) +
           iso.substr(17, 2);
}

std::string OneDecimal(double value) {
    char text[32];
    // The decimal sign follows the C locale: 34.56 may come out as "34,6", which the replace below
    // turns into "34.6".
    std::snprintf(text, sizeof text, "%.1f", value);
    std::string result(text);
    std::replace(result.begin(), result.end(), ',', '.');  // whatever the process locale says
    return result;
}

// Ticks are 100 ns long, hence the factor 100. The result is on the file clock, whose epoch may
// differ from the system clock's, so that it can be compared with last_write_time.
fs::file_time_type::clock::time_point FileTimeOf(const DateTimeOffset& time) {
    const auto sinceEpoch = std::chrono::nanoseconds((time.UtcTicks() - 621'355'968'000'000'000LL) * 100);
    return fs::file_time_type::clock::from_sys(std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(sinceEpoch)));
}

// Lays the master over white, as JPEG has no transparency. A value of 0.4 at alpha 0.25 becomes
// 0.1 + 0.75 = 0.85; at alpha 0 the pixel is plain white, at alpha 1 it is unchanged.
imaging::Bitmap Flattened(const imaging::MasterImage& master) {
    imaging::Rgb flat(master.Rgb.Width, master.Rgb.Height);
    for (size_t i = 0; i < flat.R.size(); ++i) {
        const float a = master.Alpha[i];
        flat.R[i] = a * master.Rgb.R[i] + (1 - a);
        flat.G[i] = a * master.Rgb.G[i] + (1 - a);
        flat.B[i] = a * master.Rgb.B[i] + (1 - a);
    }
    return flat.ToBitmap();
}

// The iterator is valid only until the list grows; end() means that the file is not listed.
std::vector<archive::JobOutput>::iterator FindOutput(std::vector<archive::JobOutput>& outputs,
                                                     const std::string& file) {
    return std::find_if(outputs.begin(), outputs.end(), [&](const archive::JobOutput& o) { return o.File == file; });
}

// Lists a file in the record once, with the hash it has now: a photo cropped
// again over a damaged one, or a sheet written again within the same second
// under the same name, replaces its earlier entry.
void ListOutput(std::vector<archive::JobOutput>& outputs, const archive::JobOutput& output) {
    // A replaced entry keeps its place in the list; a new one goes to the end.
    const auto listed = FindOutput(outputs, output.File);
    if (listed == outputs.end()) {
        outputs.push_back(output);
    } else {
        *listed = output;
    }
}

}  // namespace

// ---- thumbnail -----------------------------------------------------------------

std::optional<imaging::Bitmap> ArchiveService::Thumbnail(const archive::JobRow& row) {
    // Tries a fresh cached picture first, then builds one from the job folder and stores it. File
    // errors on the way give no picture instead of an exception.
    try {
        const fs::path cache = ThumbnailCache(row.JobNo);
        std::error_code none;
        // For a job changed at 12:00:00 a picture written at 11:59:55 or later is used, one from
        // 11:59:54 is built again.
        if (fs::exists(cache, none) && fs::last_write_time(cache) >= FileTimeOf(row.Updated) - kThumbnailSlack)
            return DecodeFile(cache);
        // Reached only when the cache is missing or too old, so a fresh thumbnail needs no open
        // archive.
        const auto folder = AppServices::Current().OpenedArchive()->FolderPath(row);
        // When the job folder cannot be found, an outdated thumbnail is still better than none.
        if (!folder) return fs::exists(cache, none) ? DecodeFile(cache) : std::nullopt;

        std::vector<fs::path> photos;
        // A missing output folder leaves the list empty, and the master is used instead.
        for (const auto& entry : fs::directory_iterator(*folder / JobFiles::OutputFolder, none))
            if (entry.is_regular_file() && entry.path().extension() == ".jpg") photos.push_back(entry.path());
        // Directory order is unspecified; sorting makes the same photo the thumbnail every time.
        std::sort(photos.begin(), photos.end());
        fs::path source = photos.empty() ? *folder / JobFiles::Master : photos.front();
        if (!fs::exists(source, none)) return std::nullopt;
        const auto image = DecodeFile(source);
        if (!image) return std::nullopt;

        // Whole-number arithmetic: a scale factor in floating point makes the
        // longer side 239 for sizes such as 709 pixels.
        const int64_t longer = std::max(image->Width, image->Height);
        // The longer side comes out as exactly ThumbnailSide, and a smaller image is enlarged to
        // it. The lower bound of 1 keeps the short side of a very narrow image from becoming 0,
        // and 64 bits keep the product from overflowing.
        const int32_t w = std::max<int32_t>(1, static_cast<int32_t>(int64_t{image->Width} * ThumbnailSide / longer));
        const int32_t h = std::max<int32_t>(1, static_cast<int32_t>(int64_t{image->Height} * ThumbnailSide / longer));
        // Laid over white: a transparent master shows on white, an opaque photo is unchanged.
        const std::vector<float> rgb = print::MitchellResampler::ResampleOverWhite(
            *image, {0, 0, static_cast<double>(image->Width), static_cast<double>(image->Height)}, w, h);
        // Filled with 255 so that alpha is already opaque; the loop below writes only the three
        // colour channels.
        imaging::Bitmap thumb{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4, 255)};
        // Resampling can overshoot the range at sharp edges. Without the clamp 1.02 would round to
        // 260 and wrap to 4, a dark dot in a bright area.
        for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i)
            for (int c = 0; c < 3; ++c)
                thumb.Pixels[i * 4 + c] =
                    static_cast<uint8_t>(std::lround(std::clamp(rgb[i * 3 + c], 0.0f, 1.0f) * 255));
        fs::create_directories(cache.parent_path());
        // Written atomically, so another reader of the cache does not meet a half-written file.
        archive::AtomicFile::WriteAllBytes(cache, AsText(compose::Composer::EncodeJpeg(thumb, 96, 85, {}).Bytes));
        return thumb;
    } catch (const IoError&) {
        return std::nullopt;
    } catch (const fs::filesystem_error&) {
        return std::nullopt;
    }
}

// Makes the next Thumbnail call build the picture anew. A file that is not there is no error.
void ArchiveService::ForgetThumbnail(const std::string& jobNo) {
    try {
        std::error_code ignored;
        fs::remove(ThumbnailCache(jobNo), ignored);
    } catch (const InvalidDataError&) {
        // A number that is no file name has no cached thumbnail.
    }
}

// ---- details --------------------------------------------------------------------

ArchiveService::JobDetail ArchiveService::Detail(const archive::JobRow& row) {
    // Collects what can be read; a damaged record or recipe leaves its field empty, and the caller
    // decides whether it can go on without it.
    const std::shared_ptr<archive::JobArchive> archive = AppServices::Current().OpenedArchive();
    JobDetail detail{row, std::nullopt, archive->FolderPath(row), std::nullopt, {}, {}};
    if (detail.Folder) {
        try {
            // Prepare later treats an empty record as a missing job folder and refuses the
            // reprint.
            detail.Tarif = archive::JobTarif::Load(*detail.Folder).Record;
        } catch (const IoError&) {
        } catch (const InvalidDataError&) {
        }
        const fs::path recipe = *detail.Folder / JobFiles::MasterRecipe;
        std::error_code none;
        // A job without a recipe is accepted here. Prepare asks for one only when a photo has to
        // be cropped, PrepareDigital in every case.
        if (fs::exists(recipe, none)) {
            try {
                detail.Recipe = Recipe::FromJson(archive::FileBytes::Read(recipe));
            } catch (const IoError&) {
            } catch (const InvalidDataError&) {
            } catch (const NotSupportedError&) {
            }
        }
        detail.Deliveries = archive::DeliveryLog::Read(*detail.Folder);
    }
    // Asked of the archive by job number, so the events are filled in even when the folder was not
    // found.
    detail.Events = archive->Events(row.JobNo, kEventsShown);
    return detail;
}

// The path travels as one argument of its own, so spaces in it need no quoting. A failed start is
// only logged; the caller is not told.
void ArchiveService::OpenFolder(const fs::path& folder) {
    try {
        platform::StartProgram("/usr/bin/xdg-open", {folder.string()});
    } catch (const IoError& error) {
        Log::Write(std::string("klasör açılamadı: ") + error.what());
    }
}

// ---- reprint -----------------------------------------------------------------------

JobContext ArchiveService::Prepare(const archive::JobRow& row, const PackageDef& package, int32_t copies) {
    // Gathers one bitmap for each photo of the package. job.Row is a working copy of the record:
    // outputs added to it here reach the stored record only when Reprint succeeds.
    const JobDetail detail = Detail(row);
    if (!detail.Folder || !detail.Tarif) throw IoError("iş klasörü bulunamadı: " + row.Folder);
    AppServices& services = AppServices::Current();
    JobContext job;
    job.No = row.JobNo;
    job.Family = row.ParentJobNo;
    job.Row = *detail.Tarif;
    job.Folder = *detail.Folder;
    job.Package = package;
    job.Copies = copies;
    // A job without frames keeps an empty source path and name.
    if (!job.Row.Frames.empty()) {
        job.SourcePath = JobService::FileInJob(job.Folder, job.Row.Frames.front().File).string();
        job.SourceName = job.Row.Frames.front().File;
    }

    // Loaded when the first photo has to be cropped and reused for the rest; if all photos are on
    // file, the master is never read.
    std::optional<imaging::MasterImage> master;
    for (const std::string& id : package.SpecIds()) {
        const std::string relative = JobFiles::Output(pipeline::OutputFolder::Photo(id));
        const fs::path photo = JobService::FileInJob(job.Folder, relative);
        std::error_code none;
        if (fs::exists(photo, none)) {
            // The bytes are read once for both decoding and hashing, so the listed hash belongs to
            // exactly the picture that is printed.
            const std::string bytes = archive::FileBytes::Read(photo);
            // A photo that cannot be decoded falls through and is cropped again over the damaged
            // file.
            if (auto image = Decode(bytes)) {
                // Cropped by an earlier reprint whose print then failed: on
                // file, not yet in the record, and listed with this sheet.
                if (FindOutput(job.Row.Outputs, relative) == job.Row.Outputs.end())
                    job.Row.Outputs.push_back({relative, "cikti", id, platform::Digest::Sha256Hex(bytes)});
                job.Outputs.Set(id, std::move(*image));
                continue;
            }
        }
        // A preview without a usable final photo means that official printing was blocked for this
        // job. The test follows the photo test, so a job that has both prints its photo.
        if (fs::exists(JobService::FileInJob(job.Folder, JobFiles::Output(pipeline::OutputFolder::PreviewPhoto(id))),
                       none))
            throw InvalidOperationError("Bu işte resmî baskı engelliydi (çözünürlük yetersiz).");
        const PhotoSpec& spec = services.Specs->Get(id);
        if (!detail.Recipe) throw IoError("ana kopya tarifi yok (ana.tarif.json)");
        // Only biometric photos are stopped by a red gate; other photos, and recipes without a
        // gate, go on to cropping.
        const auto& gate = detail.Recipe->Analysis.Get().Gate;
        if (spec.Biometric && gate && gate->Level.Get() == "red")
            throw InvalidOperationError(spec.NameTr() + ": kaynak çözünürlüğü resmî baskıya yetmiyor (KIRMIZI kapı).");
        if (!master) master = master::MasterPng::Load(JobService::FileInJob(job.Folder, JobFiles::Master));
        const compose::ComposeResult composed = compose::Composer::Compose(*master, detail.Recipe->Geometry, spec);
        // Only a digital spec can carry a size limit; without one the encoder gets none.
        const std::optional<int32_t> limit = spec.Digital ? spec.Digital->MaxKb : std::nullopt;
        const auto jpeg = compose::Composer::EncodeJpeg(composed.Image, composed.Dpi, 95, limit);
        fs::create_directories(photo.parent_path());
        // WriteVerified returns the hash that goes into the entry. For a damaged photo this
        // replaces the old entry instead of adding a second one.
        ListOutput(job.Row.Outputs,
                   {relative, "cikti", id, archive::AtomicFile::WriteVerified(photo, AsText(jpeg.Bytes))});
        // The sheet is drawn from the composed pixels, not from the JPEG just written, so this
        // print has no compression loss from that file.
        job.Outputs.Set(id, composed.Image);
        Log::Write("tekrar baskı " + job.No + ": " + id + " ana kopyadan kırpıldı (baş " + OneDecimal(composed.HeadMm) +
                   " mm)");
    }
    return job;
}

// Tries "x", then "x-2", "x-3" and so on, until neither the job folder nor the output folder has
// that name. Both are checked because the same sheet name is used in both, in the output folder
// with the job number in front.
std::string ArchiveService::FreeSheetName(const fs::path& jobFolder, const fs::path& outputDir,
                                          const std::string& jobNo, const std::string& base) {
    std::error_code ignored;
    for (int n = 1;; ++n) {
        const std::string name = n == 1 ? base : base + "-" + std::to_string(n);
        if (!fs::exists(JobService::FileInJob(jobFolder, JobFiles::Sheet(name)), ignored) &&
            !fs::exists(outputDir / (jobNo + "_" + name + ".pdf"), ignored))
            return name;
    }
}

// Order matters: prepare the photos, keep the sheet PDF in the job folder, print or export, log
// the delivery, then update the record. If Prepare throws, nothing has been printed and no
// delivery is logged.
OutputResult ArchiveService::Reprint(const archive::JobRow& row, const PackageDef& package, int32_t copies, bool asPdf,
                                     const std::optional<std::string>& printer) {
    const Stopwatch watch;
    const JobContext job = Prepare(row, package, copies);
    AppServices& services = AppServices::Current();
    // Held for the whole reprint: the settings window may open another archive meanwhile.
    const std::shared_ptr<archive::JobArchive> archive = services.OpenedArchive();
    const print::Paper& paper = print::Presets::PaperById(package.Paper);
    // The same drawer makes the PDF and the printed page, so the kept sheet shows what went on
    // paper.
    const print::SheetDrawer drawer = JobService(services).Drawer(job, true, true, 300);
    // Package "p1" on paper "a4" with 2 copies gives a name such as
    // "p1_a4_2x_tekrar-20240502-140307".
    const std::string sheet =
        FreeSheetName(job.Folder, services.Settings.OutputDir, job.No,
                      package.Id + "_" + paper.Id + "_" + std::to_string(copies) + "x_tekrar-" + LocalStamp());

    // These three are declared outside the block because they are needed after the work folder has
    // gone out of scope.
    bool ok = true;
    std::string message;
    std::string hash;
    {
        const JobWorkFolder work(job.No, "-tekrar");
        const fs::path pdf = work.Path() / (sheet + ".pdf");
        print::SheetRenderer::WritePdf(pdf, paper, drawer, "Velmaro " + job.No);
        const fs::path kept = JobService::FileInJob(job.Folder, JobFiles::Sheet(sheet));
        fs::create_directories(kept.parent_path());
        // Kept before anything is printed, so the PDF stays in the job folder even if the printer
        // fails; the record lists it only after a success.
        hash = archive::AtomicFile::CopyVerified(pdf, kept);
        if (asPdf) {
            const fs::path out = services.Settings.OutputDir;
            fs::create_directories(out);
            const std::string name = job.No + "_" + sheet + ".pdf";
            // An export has no failure result of its own: ok stays true, and a failed copy leaves
            // the method as an exception.
            archive::AtomicFile::CopyVerified(pdf, out / name);
            message = "İş " + job.No + " tekrar baskı PDF'i kaydedildi: " + name;
        } else {
            const fs::path page = work.Path() / (sheet + ".jpg");
            print::SheetRenderer::WriteJpeg(page, paper, drawer, 300, 95);
            const print::PrintResult printed = services.PrintBackend->Print(
                {printer.value_or(""), page.string(), paper, copies, "Velmaro " + job.No + " (tekrar)"});
            // A print failure arrives as a result, not as an exception, so the delivery below is
            // still logged, with status "hata".
            ok = printed.Ok;
            message = ok ? "İş " + job.No + " tekrar basıldı: " + printer.value_or("") + " · " +
                               std::to_string(copies) + " kâğıt"
                         : "Yazdırılamadı: " + printed.Detail;
        }
    }

    archive::DeliveryEntry delivery;
    delivery.Ts = DateTimeOffset::Now();
    delivery.Kind = "tekrar-baski";
    delivery.Detail = package.Name + " · " + (asPdf ? std::string("PDF") : printer.value_or("")) + " · " +
                      std::to_string(copies) + " kâğıt";
    delivery.Status = ok ? "tamam" : "hata";
    archive->AddDelivery(row, delivery);

    if (ok) {
        // The row is fetched again because the caller's copy may be older than the archive's. If
        // the job is no longer found, the event is left out.
        if (const auto current = archive->Get(row.JobNo)) {
            const std::vector<archive::JobOutput> made = job.Row.Outputs;
            archive->AddEvent(*current, "baskı dosyası: " + JobFiles::Sheet(sheet),
                              [&](archive::JobTarif& record, const fs::path&) {
                                  // The change is applied to the record handed in, not by writing
                                  // job.Row back, so entries made there since Prepare are kept.
                                  ListOutput(record.Outputs, {JobFiles::Sheet(sheet), "baski", std::nullopt, hash});
                                  for (const auto& output : made) {
                                      // The working copy also holds sheets of earlier prints; only
                                      // photos are carried over, among them those cropped in this
                                      // run.
                                      if (output.Kind == "cikti") ListOutput(record.Outputs, output);
                                  }
                              });
        }
        // The mover is woken only after a success, once the record lists the new files.
        services.WakeMover.Request();
    }
    const double ms = watch.ElapsedMs();
    Log::Write("tekrar baskı " + job.No + " " + (asPdf ? "True" : "False") + ": " + message + " (" +
               std::to_string(std::llround(ms)) + " ms)");
    return {ok, message, std::nullopt, ms};
}

// ---- digital delivery ------------------------------------------------------------------

std::vector<ArchiveService::DigitalFile> ArchiveService::PrepareDigital(const archive::JobRow& row,
                                                                        const std::string& specId, int32_t quality,
                                                                        bool withPng, const std::string& subFolder) {
    // Quality 2 delivers the whole master, 1 a 600 dpi crop, and other values the standard crop.
    // Unlike Prepare it needs the recipe in every case, and it does not touch the job's record.
    const JobDetail detail = Detail(row);
    if (!detail.Folder || !detail.Recipe) throw IoError("ana kopya bulunamadı");
    // The name is joined to a path below, so it is checked before any folder is created.
    RequireBareFileName(subFolder, "teslim klasörü");
    const std::string& no = SafeJobNo(row.JobNo);
    const imaging::MasterImage master =
        master::MasterPng::Load(JobService::FileInJob(*detail.Folder, JobFiles::Master));
    const fs::path folder = *detail.Folder / JobFiles::DigitalFolder / subFolder;
    fs::create_directories(folder);
    const PhotoSpec& spec = AppServices::Current().Specs->Get(specId);
    const auto length = [](const fs::path& path) { return static_cast<int64_t>(fs::file_size(path)); };

    if (quality == 2) {
        std::vector<DigitalFile> files;
        // The JPEG needs the flattened picture; the PNG below keeps its transparency.
        const imaging::Bitmap flat = Flattened(master);
        const fs::path jpeg = folder / (no + "_bel-ustu.jpg");
        archive::AtomicFile::WriteVerified(jpeg, AsText(compose::Composer::EncodeJpeg(flat, 300, 98, {}).Bytes));
        files.push_back({"Süper · bel üstü", jpeg, flat.Width, flat.Height, length(jpeg)});
        if (withPng) {
            const fs::path png = folder / (no + "_seffaf.png");
            // The master file is copied as it is rather than encoded again, so the delivered PNG
            // is identical to it.
            archive::AtomicFile::CopyVerified(JobService::FileInJob(*detail.Folder, JobFiles::Master), png);
            files.push_back({"Süper · transparan PNG", png, master.Rgb.Width, master.Rgb.Height, length(png)});
        }
        return files;
    }

    const bool hq = quality == 1;
    std::optional<compose::ComposeOptions> options;
    // Options stay empty only for a standard file whose spec gives its own pixel width. A width of
    // 600 at quality 0 leaves them empty, a missing or zero width gives 300 dpi, and quality 1
    // gives 600 dpi whatever the spec says.
    if (hq || !(spec.Digital && spec.Digital->WPx.value_or(0) > 0)) {
        options = compose::ComposeOptions{};
        options->Dpi = hq ? 600 : 300;
    }
    const compose::ComposeResult composed = compose::Composer::Compose(master, detail.Recipe->Geometry, spec, options);
    // An HQ file ignores the spec's size limit, which could otherwise force its quality down.
    const std::optional<int32_t> limit = !hq && spec.Digital ? spec.Digital->MaxKb : std::nullopt;
    // The name depends only on job, spec and quality, so a second delivery into the same subfolder
    // goes to the same path.
    const fs::path file = folder / (no + "_" + specId + "_" + (hq ? "hq" : "standart") + ".jpg");
    archive::AtomicFile::WriteVerified(
        file, AsText(compose::Composer::EncodeJpeg(composed.Image, composed.Dpi, hq ? 95 : 90, limit).Bytes));
    return {{(hq ? "HQ · " : "Standart · ") + spec.NameTr(), file, composed.Image.Width, composed.Image.Height,
             length(file)}};
}

}  // namespace velmaro::app
