// Runs, end to end, what the system can do so far, on real files:
//   1. the compiled-in photo specifications with their print sizes;
//   2. the import of photos (a still image and, when present, a camera RAW file);
//   3. a job in a fresh archive: a reserved number, its folder and record in the
//      local buffer, the source copied in, and the job found again by search.
// Face analysis, processing, printing, the mover, the LAN and the desktop program
// are not built yet, so the demo stops there.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "archive/AtomicFile.h"
#include "archive/JobArchive.h"
#include "archive/JobFolderFiles.h"
#include "archive/JobState.h"
#include "base/Errors.h"
#include "core/import/Importer.h"
#include "core/specs/SpecDb.h"

namespace fs = std::filesystem;
using namespace velmaro;

namespace {

void ShowSpecifications() {
    const SpecDb db = SpecDb::LoadEmbedded();
    std::printf("== Fotoğraf ölçüleri (%zu)\n", db.File().Specs.size());
    for (const PhotoSpec& spec : db.File().Specs) {
        const PixelSize pixels = spec.PixelSize();
        std::printf("  %-22s %5.1f x %5.1f mm  %4d x %4d px  baş %.1f mm  %s\n", spec.Id.c_str(), spec.Size.W,
                    spec.Size.H, pixels.Width, pixels.Height, spec.TargetHeadMm(), spec.NameTr().c_str());
    }
}

imports::ImportResult ShowImport(const fs::path& photo) {
    const imports::ImportResult result = imports::Importer::Load(photo);
    std::printf("  %s: %d x %d, %lld bayt, %.0f ms, sha256 %s\n", photo.filename().c_str(), result.Image.Width(),
                result.Image.Height(), static_cast<long long>(result.FileSize), result.DecodeMs,
                result.Sha256.substr(0, 16).c_str());
    if (result.Raw) {
        std::printf("    RAW: %s %s, ISO %.0f, tam boyut %d x %d%s\n", result.Raw->Make.c_str(),
                    result.Raw->Model.c_str(), result.Raw->Iso, result.OriginalWidth, result.OriginalHeight,
                    result.HalfSize ? " (yarım boyut çözüldü)" : "");
    }
    return result;
}  // namespace

void ShowArchive(const fs::path& home, const fs::path& source, const std::string& sha256) {
    std::printf("== Arşiv (%s)\n", home.c_str());
    archive::ArchiveOptions options;
    options.IndexDir = (home / "dizin").string();
    options.BufferDir = (home / "tampon").string();
    options.Studio = "K7M";
    auto jobs = archive::JobArchive::Open(options, /*dailyBackup=*/true, /*rescan=*/false);
    std::printf("  dizin denetimi: %s\n", jobs->Report().QuickCheck.c_str());

    const archive::JobNumber number = jobs->Reserve();
    auto created = jobs->CreateJob(number.ToString(), std::nullopt, std::nullopt);
    created.Tarif.Customer = "Ayşe Yılmaz";
    created.Tarif.Phone = "0532 111 22 33";
    const fs::path copied = created.Folder / archive::JobFolderFiles::SourceFolder / source.filename();
    const std::string copiedHash = archive::AtomicFile::CopyVerified(source, copied);
    jobs->Update(created.Tarif, created.Folder, archive::JobState::Processed, "kaynak kopyalandı");
    std::printf("  iş %s: %s\n", created.Tarif.JobNo.c_str(), created.Folder.c_str());
    std::printf("  kaynak doğrulandı: %s\n", copiedHash == sha256 ? "evet" : "HAYIR");

    const std::string jobNo = number.ToString();
    for (const std::string& text : {std::string("ayse yilmaz"), std::string("0532 111"), jobNo}) {
        archive::ArchiveQuery query;
        query.Text = text;
        const auto rows = jobs->Search(query);
        std::printf("  arama \"%s\": %zu iş%s%s\n", text.c_str(), rows.size(),
                    rows.empty() ? "" : ", ilk: ", rows.empty() ? "" : rows.front().JobNo.c_str());
    }
    jobs->Dispose();
}

std::vector<fs::path> DefaultPhotos() {
    std::vector<fs::path> photos;
    for (const char* candidate :
         {"/usr/lib/python3/dist-packages/skimage/data/astronaut.png", "/usr/share/doc/rawtran/IMG_5952.CR2"}) {
        if (fs::exists(candidate)) photos.emplace_back(candidate);
    }
    return photos;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: velmaro-demo DATA_FOLDER [PHOTO...]\n");
        return 2;
    }
    try {
        const fs::path home = fs::absolute(argv[1]);
        std::vector<fs::path> photos(argv + 2, argv + argc);
        if (photos.empty()) photos = DefaultPhotos();
        if (photos.empty()) {
            std::fprintf(stderr, "velmaro-demo: no photo given and none of the sample photos is installed\n");
            return 2;
        }

        ShowSpecifications();
        std::printf("== İçe aktarma\n");
        // A photo that cannot be imported is reported and the others go on; the
        // exit code tells at the end that something failed.
        std::vector<std::pair<fs::path, imports::ImportResult>> imported;
        size_t failed = 0;
        for (const fs::path& photo : photos) {
            try {
                imported.emplace_back(photo, ShowImport(photo));
            } catch (const Error& e) {
                std::printf("  %s: İÇE AKTARILAMADI: %s\n", photo.filename().c_str(), e.what());
                ++failed;
            }
        }
        if (!imported.empty()) {
            ShowArchive(home, imported.front().first, imported.front().second.Sha256);
        }
        if (failed > 0) {
            std::fprintf(stderr, "velmaro-demo: %zu of %zu photos could not be imported\n", failed, photos.size());
            return 1;
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velmaro-demo: %s\n", e.what());
        return 1;
    }
}
