// The node writes its state file off its lock: packets keep being handled while
// the disk works, yet a change is confirmed to its caller only once it is on
// the disk. Old weeks leave the table and the file.

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include "base/WholeFile.h"
#include "network/FileJobNumberStore.h"
#include "network/support/HubCluster.h"
#include "platform/FileOps.h"

namespace velmaro::network {
namespace {

using test::HubCluster;
using test::kStartMs;
using test::PcA;
using test::PcB;
using test::Row;

// The system's file calls, with every flush to the disk held at a gate while
// the gate is closed.
class GatedFileOps : public platform::FileOps {
public:
    platform::FileHandle CreateNew(const std::filesystem::path& path) override { return system_.CreateNew(path); }
    platform::FileHandle OpenRead(const std::filesystem::path& path) override { return system_.OpenRead(path); }
    void Write(platform::FileHandle file, std::span<const std::byte> bytes) override { system_.Write(file, bytes); }
    std::size_t Read(platform::FileHandle file, std::span<std::byte> bytes) override {
        return system_.Read(file, bytes);
    }
    void Sync(platform::FileHandle file) override {
        std::unique_lock lock(mutex_);
        ++waiting_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return open_; });
        --waiting_;
        lock.unlock();
        system_.Sync(file);
    }
    void DropCache(platform::FileHandle file) override { system_.DropCache(file); }
    void Close(platform::FileHandle file) override { system_.Close(file); }
    void Replace(const std::filesystem::path& from, const std::filesystem::path& to) override {
        system_.Replace(from, to);
    }
    bool Remove(const std::filesystem::path& path) override { return system_.Remove(path); }
    bool RemoveIfUnused(const std::filesystem::path& path) override { return system_.RemoveIfUnused(path); }
    void CreateFolders(const std::filesystem::path& path) override { system_.CreateFolders(path); }

    void SetOpen(bool open) {
        std::lock_guard lock(mutex_);
        open_ = open;
        changed_.notify_all();
    }
    // Waits, with a generous limit, until a flush is held at the closed gate.
    bool AwaitHeld() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return waiting_ > 0; });
    }

private:
    platform::FileOps& system_ = platform::SystemFileOps();
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = true;
    int waiting_ = 0;
};

class StateFileWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ =
            std::filesystem::temp_directory_path() / ("velmaro-lan-writer-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::filesystem::path folder_;
};

TEST_F(StateFileWriterTest, PacketsAreHandledWhileTheFileIsWrittenAndACommitWaitsForTheDisk) {
    GatedFileOps files;
    const auto path = folder_ / "is-no-ag.json";
    auto store = std::make_shared<FileJobNumberStore>(path, files);
    HubCluster cluster;
    auto& a = cluster.Add(PcA(), store);
    auto& b = cluster.Add(PcB());
    cluster.StartAll();
    const AllocatedNumber number = cluster.Allocate(a);
    store->WaitUntilSaved();

    files.SetOpen(false);
    std::promise<std::string> fileAfterCommit;
    std::thread committer([&] {
        a.Node->Commit(number.Week, number.Seq);
        fileAfterCommit.set_value(WholeFile::TryRead(path).value_or(""));
    });
    ASSERT_TRUE(files.AwaitHeld());

    // The commit's write is held at the disk: B's number still reaches A's table.
    auto handled = std::async(std::launch::async, [&] {
        cluster.Allocate(b);
        return a.Node->Rows().size();
    });
    ASSERT_EQ(handled.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "A's lock is held by the write";
    EXPECT_EQ(handled.get(), 2u);

    files.SetOpen(true);
    committer.join();
    EXPECT_NE(fileAfterCommit.get_future().get().find("Kaydedildi"), std::string::npos)
        << "the commit returned before it was on the disk";
}

TEST(JobNumberPruneTest, OldSettledWeeksLeaveTheTableButOpenOnesStay) {
    const std::int64_t day = 24 * 3'600'000LL;
    const std::int64_t old = kStartMs - 200 * day;
    auto store = std::make_shared<InMemoryJobNumberStore>();
    JobNumberRow owed = Row("2310", 1, 0, JobState::Kaydedildi, PcB(), old);
    owed.OwedRenumber = JobState::Kaydedildi;
    store->Save({Row("2301", 1, 0, JobState::Kaydedildi, PcA(), old), Row("2301", 2, 1, JobState::Bosaldi, PcB(), old),
                 Row("2302", 1, 0, JobState::Ayrildi, PcB(), old), owed,
                 Row("2303", 1, 0, JobState::Kaydedildi, PcA(), old),
                 Row("2303", 2, 0, JobState::Kaydedildi, PcA(), kStartMs - 10 * day)});
    HubCluster cluster;
    auto& a = cluster.Add(PcA(), store);
    a.Node->Start();
    cluster.clock->Advance(11'000);

    std::set<std::string> weeks;
    for (const JobNumberRow& row : a.Node->Rows())
        weeks.insert(row.Week);
    // 2301: settled long ago; 2302: someone's open reservation; 2310: a
    // renumbering owed; 2303: changed ten days ago.
    EXPECT_EQ(weeks, (std::set<std::string>{"2302", "2303", "2310"}));
    std::set<std::string> stored;
    for (const JobNumberRow& row : store->Load())
        stored.insert(row.Week);
    EXPECT_EQ(stored, weeks);
}

}  // namespace
}  // namespace velmaro::network
