// Job folders reach the file system through index rows, records and links in
// the trees. Each case leads one of the archive's deleting or moving
// operations towards a folder outside the trees, and checks that nothing
// there changed.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ArchiveFixture.h"
#include "archive/JobArchive.h"

namespace velmaro::archive {
namespace {

// Every file below a folder with its bytes.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) files[entry.path().lexically_relative(folder).string()] = ReadFile(entry.path());
    }
    return files;
}

// A job of this archive (with its row) and, outside every tree, a week folder
// holding another job, which must survive whatever the archive is told.
struct TwoTrees {
    ArchiveFixture Fixture{true};
    std::unique_ptr<JobArchive> Archive;
    fs::path Outside;

    TwoTrees() {
        Archive = Fixture.Open();
        EXPECT_TRUE(Archive->ArchiveAvailable());
        Outside = Fixture.Dir / "baska-disk" / "W18";
        WriteFile(Outside / "K7M-2418-0B" / "tarif.json", "başka bir işin kaydı");
        WriteFile(Outside / "notlar.txt", "dokunulmaz");
    }

    JobRow Job(const std::string& no) {
        Archive->CreateJob(no, std::nullopt, std::nullopt);
        return *Archive->Get(no);
    }
};

using Operation = std::function<void(JobArchive&, const JobRow&, const fs::path& folder)>;

struct Named {
    const char* Name;
    Operation Run;
};

// The operations that delete or move a job folder, each given the row and the
// folder the caller found for it.
const std::vector<Named>& Operations() {
    static const std::vector<Named> operations = {
        {"cancel",
         [](JobArchive& archive, const JobRow& row, const fs::path& folder) {
             JobTarif tarif;
             tarif.JobNo = row.JobNo;
             archive.Cancel(tarif, folder, "vazgeçti");
         }},
        {"delete", [](JobArchive& archive, const JobRow& row, const fs::path&) { archive.DeleteJob(row, "KVKK"); }},
        {"renumber", [](JobArchive& archive, const JobRow& row,
                        const fs::path&) { archive.Renumber(row.JobNo, "K7M-2418-0F", "çakışma"); }},
    };
    return operations;
}

void RunIgnoringRefusal(const Named& operation, JobArchive& archive, const JobRow& row, const fs::path& folder) {
    try {
        operation.Run(archive, row, folder);
    } catch (const Error&) {
        // a refusal is one of the right answers; what matters is the disk
    }
}

TEST(JobArchivePathSafetyTest, DotDotInAnIndexRowNeverReachesTheWeekOrYear) {
    for (const auto& operation : Operations()) {
        SCOPED_TRACE(operation.Name);
        TwoTrees s;
        s.Job("K7M-2418-0A");
        auto neighbour = s.Job("K7M-2418-0C");
        const fs::path year = s.Fixture.Buffer() / "2024";
        const auto before = Snapshot(year);
        // The row is tampered with, as a foreign tool or a damaged file could do.
        SqliteCli(s.Fixture.Db(), "UPDATE jobs SET folder='2024/W18/..' WHERE job_no='K7M-2418-0A'");
        auto row = *s.Archive->Get("K7M-2418-0A");
        RunIgnoringRefusal(operation, *s.Archive, row, s.Fixture.Buffer() / row.Folder);
        EXPECT_EQ(Snapshot(year), before);
        EXPECT_TRUE(s.Archive->FolderPath(neighbour));
    }
}

TEST(JobArchivePathSafetyTest, LinkedWeekFolderOutsideTheBufferIsNeverTouched) {
    for (const auto& operation : Operations()) {
        SCOPED_TRACE(operation.Name);
        TwoTrees s;
        auto row = s.Job("K7M-2418-0A");
        // The job's folder is moved away and its week folder replaced by a link to it.
        const fs::path week = s.Fixture.Buffer() / "2024" / "W18";
        fs::rename(week / "K7M-2418-0A", s.Outside / "K7M-2418-0A");
        fs::remove(week);
        fs::create_directory_symlink(s.Outside, week);
        const auto before = Snapshot(s.Outside);
        RunIgnoringRefusal(operation, *s.Archive, row, week / "K7M-2418-0A");
        auto after = Snapshot(s.Outside);
        // Cancelling may mark the job's own record as cancelled; nothing else may change.
        if (std::string(operation.Name) == "cancel") {
            EXPECT_EQ(JobTarif::Load(s.Outside / "K7M-2418-0A").Record.State, "iptal");
            after.erase("K7M-2418-0A/tarif.json");
            after.erase("K7M-2418-0A/tarif.json.sha256");
            auto unchanged = before;
            unchanged.erase("K7M-2418-0A/tarif.json");
            unchanged.erase("K7M-2418-0A/tarif.json.sha256");
            EXPECT_EQ(after, unchanged);
        } else {
            EXPECT_EQ(after, before);
        }
    }
}

TEST(JobArchivePathSafetyTest, LinkedJobFolderOutsideTheTreesIsNeverTouched) {
    for (const auto& operation : Operations()) {
        SCOPED_TRACE(operation.Name);
        TwoTrees s;
        auto row = s.Job("K7M-2418-0A");
        // The job folder itself becomes a link to another job's folder outside.
        const fs::path folder = s.Fixture.Buffer() / row.Folder;
        fs::remove_all(folder);
        fs::create_directory_symlink(s.Outside / "K7M-2418-0B", folder);
        const auto before = Snapshot(s.Outside);
        RunIgnoringRefusal(operation, *s.Archive, row, folder);
        EXPECT_EQ(Snapshot(s.Outside), before);
    }
}

// Job 0A is led to job 0B's folder: by its row naming that folder, or by that
// folder's content standing under 0A's name. Whatever is done to 0A, no folder
// holding 0B's record changes, and 0B keeps its row and folder.
TEST(JobArchivePathSafetyTest, AnotherJobsFolderIsNeverTheTarget) {
    std::vector<Named> operations = Operations();
    operations.push_back(
        {"add-event", [](JobArchive& archive, const JobRow& row, const fs::path&) { archive.AddEvent(row, "not"); }});
    struct Tampering {
        const char* Name;
        std::function<void(TwoTrees&)> Apply;
    };
    const Tampering tamperings[] = {
        {"row names 0B's folder",
         [](TwoTrees& s) {
             SqliteCli(s.Fixture.Db(), "UPDATE jobs SET folder='2024/W18/K7M-2418-0B' WHERE job_no='K7M-2418-0A'");
         }},
        {"0B's record under 0A's name",
         [](TwoTrees& s) {
             const fs::path week = s.Fixture.Buffer() / "2024" / "W18";
             fs::remove_all(week / "K7M-2418-0A");
             fs::copy(week / "K7M-2418-0B", week / "K7M-2418-0A", fs::copy_options::recursive);
         }},
    };
    for (const auto& tampering : tamperings) {
        for (const auto& operation : operations) {
            SCOPED_TRACE(std::string(tampering.Name) + ", " + operation.Name);
            TwoTrees s;
            s.Job("K7M-2418-0A");
            const JobRow other = s.Job("K7M-2418-0B");
            const fs::path otherFolder = s.Fixture.Buffer() / other.Folder;
            tampering.Apply(s);
            const fs::path week = otherFolder.parent_path();
            const auto before = Snapshot(week);
            const JobRow row = *s.Archive->Get("K7M-2418-0A");
            RunIgnoringRefusal(operation, *s.Archive, row, s.Fixture.Buffer() / row.Folder);
            EXPECT_EQ(Snapshot(week), before);
            ASSERT_TRUE(s.Archive->Get("K7M-2418-0B"));
            EXPECT_EQ(s.Archive->FolderPath(*s.Archive->Get("K7M-2418-0B")), otherFolder);
        }
    }
}

TEST(JobArchivePathSafetyTest, LinkedWeekInTheArchiveTreeIsNeverDeleted) {
    TwoTrees s;
    auto row = s.Job("K7M-2418-0A");
    const fs::path week = s.Fixture.ArchiveBase() / "2024" / "W18";
    fs::create_directories(week.parent_path());
    fs::copy(s.Fixture.Buffer() / row.Folder, s.Outside / "K7M-2418-0A", fs::copy_options::recursive);
    fs::create_directory_symlink(s.Outside, week);
    const auto before = Snapshot(s.Outside);
    // The local copy goes; the archive copy resolves outside and stays, so the
    // row is kept for a later delete.
    EXPECT_FALSE(s.Archive->DeleteJob(row, "KVKK"));
    EXPECT_EQ(Snapshot(s.Outside), before);
    EXPECT_EQ(s.Archive->Get("K7M-2418-0A")->State, "silinecek");
}

}  // namespace
}  // namespace velmaro::archive
