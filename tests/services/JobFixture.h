#pragma once

// A studio PC in a temporary folder: data folder, settings, the stand-in
// networks as the model folder, the service container with its archive open,
// and generated frames on a "card".

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/SettingsFixture.h"
#include "app/services/AppServices.h"
#include "app/services/JobService.h"
#include "archive/AtomicFile.h"
#include "core/master/MasterPng.h"
#include "tests/pipeline/PipelinePortrait.h"
#include "tests/support/ModelFolders.h"

namespace velmaro::app::testing {

namespace fs = std::filesystem;

// The files below a folder as relative paths with '/'.
inline std::set<std::string> FilesBelow(const fs::path& folder) {
    std::set<std::string> files;
    if (!fs::exists(folder)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), folder).generic_string());
    }
    return files;
}

inline void SavePng(const imaging::SourceImage& image, const fs::path& path) {
    imaging::Rgb rgb(image.Width(), image.Height());
    const std::vector<uint8_t>& px = *image.Rgba8();
    for (size_t i = 0; i < rgb.R.size(); ++i) {
        rgb.R[i] = px[i * 4] / 255.0f;
        rgb.G[i] = px[i * 4 + 1] / 255.0f;
        rgb.B[i] = px[i * 4 + 2] / 255.0f;
    }
    fs::create_directories(path.parent_path());
    const size_t count = rgb.R.size();
    master::MasterPng::Save(imaging::MasterImage(std::move(rgb), imaging::Plane(count, 1.0f)), path);
}

class JobFixture : public UserFolders {
protected:
    // The stand-in networks, or the given model folder.
    explicit JobFixture(const std::optional<fs::path>& models = std::nullopt)
        : modelsEnv_("VELMARO_MODELS", models ? models->string() : models_.PutStandins().Path().string()),
          manifest_(models ? ModelManifest::LoadEmbedded() : models_.Manifest()) {
        AppServices::SetCurrent(std::make_unique<AppServices>(AppArgs{}, manifest_));
        Restart(false);
    }
    ~JobFixture() override { AppServices::Shutdown(); }

    // The model folder of this machine when it holds the real networks a job needs.
    static std::optional<fs::path> RealModels() {
        const fs::path folder = models::ModelStore::DefaultDirectory();
        const ModelManifest manifest = ModelManifest::LoadEmbedded();
        for (const char* id : {"yunet", "face-landmarker", "modnet-int8"}) {
            if (!fs::exists(folder / static_cast<const std::string&>(manifest.Get(id).File))) return std::nullopt;
        }
        return folder;
    }

    AppServices& Services() { return AppServices::Current(); }
    // The job service over the current service container (Restart makes a new one).
    JobService Jobs() { return JobService(Services()); }

    // A new service container over the same data folder, as after a crash of
    // the program; the archive is opened again.
    void Restart(bool again = true) {
        if (again) {
            AppServices::Shutdown();
            AppServices::SetCurrent(std::make_unique<AppServices>(AppArgs{}, manifest_));
        }
        ASSERT_TRUE(Services().OpenArchive()) << Services().ArchiveError().value_or("");
    }

    const PackageDef& Package(const std::string& id) {
        for (const PackageDef& package : Services().Packages.Packages()) {
            if (package.Id == id) return package;
        }
        throw std::runtime_error("no package " + id);
    }

    // A portrait the stand-in networks find a face in, as a frame on the card.
    fs::path Portrait(const std::string& name = "IMG_0001.png") {
        // Half the usual size: the smaller master keeps the processing short.
        velmaro::testing::PipelinePortrait portrait{0.5f, 450, 550, 65, 75};
        const fs::path path = dir_ / "kart" / "DCIM" / name;
        SavePng(portrait.Make(Services().Processor.get()->Pool()), path);
        return path;
    }

    // A frame of backdrop only.
    fs::path Faceless(const std::string& name = "IMG_0002.png") {
        const fs::path path = dir_ / "kart" / "DCIM" / name;
        SavePng(velmaro::testing::Canvas(600, 800, velmaro::testing::Backdrop).ToSource(), path);
        return path;
    }

    fs::path WorkFolders() const { return Data() / "calisma"; }

    // Every file the record lists is there with the listed hash, and listed once.
    static void ExpectRecordMatchesFolder(const JobContext& job) {
        std::set<std::string> listed;
        for (const archive::JobOutput& output : job.Row.Outputs) {
            EXPECT_TRUE(listed.insert(output.File).second) << output.File << " listed twice";
            EXPECT_EQ(archive::AtomicFile::Sha256File(job.Folder / output.File), output.Sha256) << output.File;
        }
        const archive::JobTarif saved = archive::JobTarif::Load(job.Folder).Record;
        EXPECT_EQ(saved.Outputs, job.Row.Outputs);
    }

    velmaro::testing::ModelFolder models_;
    ScopedEnv modelsEnv_;
    ModelManifest manifest_;
};

}  // namespace velmaro::app::testing
