#include <gtest/gtest.h>

#include "app/SettingsFixture.h"
#include "app/services/AppServices.h"

namespace velmaro::app {
namespace {

TEST(AppServicesTest, TheProcessorGetsTwoToFourThreads) {
    const std::vector<std::pair<int32_t, int32_t>> cases = {{1, 2}, {2, 2}, {3, 3}, {4, 4}, {16, 4}};
    for (const auto& [logical, threads] : cases)
        EXPECT_EQ(AppServices::ProcessorThreads(logical), threads) << logical;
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
