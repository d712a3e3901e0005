/*
 * Takes one job from opening through two processing runs and compares its folder with its record
 * along the way. Open files the source frame and the recipe, Process adds its results to the same
 * job object, and the second run starts from what the first left there.
 */
#include <gtest/gtest.h>

#include "app/JobFixture.h"
#include "app/services/Log.h"
#include "archive/JobNumber.h"
#include "base/Errors.h"

namespace velmaro::app {
namespace {

namespace fs = std::filesystem;
using testing::FilesBelow;

class JobServiceTest : public testing::JobFixture {};

TEST_F(JobServiceTest, AProcessedJobFolderHoldsTheFilesOnceAndNoWorkFolder) {
    const fs::path frame = Portrait();
    JobContext job = JobService::Open(Package("biyo4"), 2, frame.string(), std::nullopt, std::nullopt);
    EXPECT_TRUE(archive::JobNumber::ParseExact(job.No)) << job.No;
    EXPECT_EQ(job.Row.State, "taslak");
    EXPECT_EQ(FilesBelow(job.Folder), (std::set<std::string>{"kaynak/IMG_0001.png", "tarif.json", "tarif.json.sha256"}));
    ASSERT_EQ(job.Row.Frames.size(), 1u);
    EXPECT_EQ(job.Row.Frames[0].SourceSha256, archive::AtomicFile::Sha256File(frame));

    JobService::Process(job, nullptr);
    // A failed run shows in job.Error; the test stops on it because the checks below need the
    // produced files.
    ASSERT_FALSE(job.Error) << *job.Error;
    EXPECT_EQ(job.Row.State, "islendi");
    const std::set<std::string> files = FilesBelow(job.Folder);
    // The photo may be filed under either name. If both were present, the exact comparison below
    // would fail on the extra one.
    const std::string photo = files.contains("cikti/tr-biometric.jpg") ? "cikti/tr-biometric.jpg"
                                                                       : "cikti/tr-biometric_ONIZLEME.jpg";
    EXPECT_EQ(files, (std::set<std::string>{"kaynak/IMG_0001.png", "ana.png", "ana.tarif.json", photo,
                                            "cikti/tr-biometric_uyum.json", "cikti/tr-biometric_uyum.txt",
                                            "tarif.json", "tarif.json.sha256"}));
    EXPECT_FALSE(fs::exists(WorkFolders() / job.No));
    ExpectRecordMatchesFolder(job);
    EXPECT_EQ(job.Row.Frames[0].RecipeFile, std::optional<std::string>("ana.tarif.json"));
    EXPECT_TRUE(job.Outputs.Contains("tr-biometric"));
    EXPECT_EQ(job.Row.Compliance, std::optional<std::string>(job.Worst()));

    // Processing again replaces what the first run filed.
    const size_t listed = job.Row.Outputs.size();
    JobService::Process(job, nullptr);
    // Entries that were appended by the second run instead of replaced would raise this count.
    EXPECT_EQ(job.Row.Outputs.size(), listed);
    ExpectRecordMatchesFolder(job);
}

}  // namespace
}  // namespace velmaro::app
