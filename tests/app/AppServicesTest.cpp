#include <gtest/gtest.h>

#include <fstream>

#include "app/SettingsFixture.h"
#include "app/services/AppServices.h"
#include "tests/support/ModelFolders.h"

namespace velmaro::app {
namespace {

TEST(AppServicesTest, TheProcessorGetsTwoToFourThreads) {
    const std::vector<std::pair<int32_t, int32_t>> cases = {{1, 2}, {2, 2}, {3, 3}, {4, 4}, {16, 4}};
    for (const auto& [logical, threads] : cases)
        EXPECT_EQ(AppServices::ProcessorThreads(logical), threads) << logical;
}

// The status bar's model line: required models that are missing, named with the
// folder they were looked for in, and models that are there but refused.
TEST(AppServicesTest, AModelProblemNamesWhatIsMissingWhereAndWhatWasRefused) {
    velmaro::testing::ModelFolder standins;
    standins.PutStandins();
    velmaro::testing::ModelFolder partial;
    partial.Put("yunet", velmaro::testing::StandinModels() / "yunet/face_detection_yunet_2023mar.onnx");
    velmaro::testing::ModelFolder empty;
    const std::string folder = empty.Path().string();
    const struct {
        const velmaro::testing::ModelFolder& Folder;
        ModelManifest Manifest;
        std::optional<std::string> Problem;  // the start of it
    } cases[] = {
        {standins, standins.Manifest(), std::nullopt},
        {empty, empty.Manifest(),
         "modeller eksik: yunet, face-landmarker, modnet-int8 (aranan klasör: " + folder + ")"},
        {partial, partial.Manifest(), "modeller eksik: face-landmarker, modnet-int8 (aranan klasör: "},
        // The stand-ins are not the files the compiled-in digests pin.
        {standins, ModelManifest::LoadEmbedded(), "yunet açılamadı: model dosyası bozuk ya da değişmiş: yunet"},
    };
    for (const auto& c : cases) {
        models::OrtPool pool(models::ModelStore(c.Folder.Path(), c.Manifest));
        const std::optional<std::string> problem = AppServices::ModelProblem(pool);
        ASSERT_EQ(problem.has_value(), c.Problem.has_value()) << problem.value_or("");
        if (problem) {
            EXPECT_TRUE(problem->starts_with(*c.Problem)) << *problem;
        }
    }
}

// Two refused models make one line of clauses: a refusal that ends its own
// sentence does not leave a full stop before the next clause.
TEST(AppServicesTest, RefusedModelsReadAsOneLineOfClauses) {
    velmaro::testing::TempDir scratch;
    const std::filesystem::path garbage = scratch / "bozuk.onnx";
    std::ofstream(garbage, std::ios::binary) << "bu bir ağ değil";
    velmaro::testing::ModelFolder broken;
    broken.PutStandins();
    for (const char* id : {"yunet", "face-landmarker"})
        broken.Put(id, garbage);
    models::OrtPool pool(models::ModelStore(broken.Path(), broken.Manifest()));
    const std::optional<std::string> problem = AppServices::ModelProblem(pool);
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->find("; face-landmarker açılamadı: "), std::string::npos) << *problem;
    for (const char* flaw : {".;", "..", ". ;", ";;"})
        EXPECT_EQ(problem->find(flaw), std::string::npos) << flaw << " in " << *problem;
}

class AppServicesRunTest : public testing::UserFolders {
protected:
    testing::ScopedEnv models_{"VELMARO_MODELS", (dir_ / "modeller").string()};
};

TEST_F(AppServicesRunTest, TheArchiveOptionReplacesTheArchiveRootForThisRun) {
    testing::WriteFile(Data() / "ayarlar.json", R"({"archive_root":"/mnt/eski","studio_code":"IST"})");
    AppArgs args;
    args.Archive = "/mnt/yeni";
    {
        AppServices services(args);
        EXPECT_EQ(services.Settings.ArchiveRoot, "/mnt/yeni");
        EXPECT_EQ(services.Settings.StudioCode, "IST");
        EXPECT_EQ(services.Packages.Packages().size(), 7u);
        EXPECT_NE(services.Processor.get(), nullptr);
        services.Printers.get();  // listed or empty, never a failure
        EXPECT_TRUE(services.Settings.Save());
    }
    EXPECT_EQ(AppSettings::Load().ArchiveRoot, "/mnt/yeni");
}

}  // namespace
}  // namespace velmaro::app
