// The LAN service's handling of announced jobs, on real archives: PCs of one
// studio share an archive root, each with its own data folder, index and
// buffer. Announcements travel over real sockets only inside network
// namespaces that the tests make (the test runs itself again under `unshare
// -rn`); the tests without a namespace hand announcements to the service as the
// node would and start no socket.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/SettingsFixture.h"
#include "app/common/Log.h"
#include "app/services/LanKey.h"
#include "app/services/LanService.h"
#include "archive/ArchiveRoot.h"
#include "network/FileJobNumberStore.h"
#include "network/StateFile.h"
#include "support/Eventually.h"
#include "support/NetworkNamespace.h"
#include "support/TempDir.h"

namespace velmaro::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char kLanServiceNamespace[] = "VELMARO_LAN_SERVICE_NETNS";
constexpr char kStudio[] = "K7M";

using velmaro::testing::Eventually;

// Holds whoever asks for the archive while it is closed, as a share that
// stopped answering would.
class ArchiveGate {
public:
    void Close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    void Open() {
        {
            std::lock_guard lock(mutex_);
            closed_ = false;
        }
        changed_.notify_all();
    }
    void PassThrough() {
        std::unique_lock lock(mutex_);
        if (closed_) ++waiting_;
        changed_.wait(lock, [&] { return !closed_; });
    }
    int Waiting() const {
        std::lock_guard lock(mutex_);
        return waiting_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool closed_ = false;
    int waiting_ = 0;
};

// One PC of the studio.
struct Pc {
    fs::path Data;
    std::shared_ptr<archive::JobArchive> Archive;
    ArchiveGate Gate;
    std::unique_ptr<LanService> Lan;

    LanService::Environment Environment(LanRetryTiming retry) {
        return {Data,
                [this] {
                    Gate.PassThrough();
                    return Archive;
                },
                retry};
    }
    // A job of this PC, in its buffer.
    archive::JobArchive::CreatedJob CreateJob(const std::string& jobNo) {
        return Archive->CreateJob(jobNo, std::nullopt, std::nullopt);
    }
    int Indexed() const { return Lan->IndexedCount(); }
};

// A studio whose PCs share one archive root with its identity.
class LanServiceTest : public ::testing::Test {
protected:
    LanServiceTest() { Log::Open(dir_ / "log.txt"); }
    ~LanServiceTest() override {
        for (auto* pc : {&pc1_, &pc2_}) {
            pc->Gate.Open();
            if (pc->Lan) pc->Lan->Dispose();
        }
        Log::Close();
    }

    fs::path Root() const { return dir_ / "kok"; }
    fs::path ArchiveBase() const { return Root() / archive::ArchiveRoot::BaseName; }
    std::string LogText() const { return testing::ReadFile(dir_ / "log.txt"); }

    void OpenArchives() {
        archiveId_ = *archive::ArchiveRoot::Init(Root(), kStudio).Id;
        for (auto [pc, name] : {std::pair{&pc1_, "pc1"}, std::pair{&pc2_, "pc2"}}) {
            pc->Data = dir_ / name;
            pc->Archive = archive::JobArchive::Open({.IndexDir = (pc->Data / "dizin").string(),
                                                     .BufferDir = (pc->Data / "tampon").string(),
                                                     .Root = Root().string(),
                                                     .ArchiveId = archiveId_,
                                                     .Studio = kStudio,
                                                     .BackupDir = std::nullopt},
                                                    false, false);
        }
    }

    // The PC's service with a node that never starts: no socket is opened, and
    // the test hands it announcements as the node would.
    void StartOffline(Pc& pc, LanRetryTiming retry) {
        network::JobNumberNodeOptions options;
        options.StudioCode = kStudio;
        options.Key = *LanKey::Decode(LanKey::NewText());
        options.PcId = network::Guid::NewRandom();
        auto transport = std::make_shared<network::UdpMulticastTransport>();
        auto store = std::make_shared<network::FileJobNumberStore>(pc.Data / "dizin" / "is-no-ag.json");
        auto node = std::make_shared<network::JobNumberNode>(options, transport, store);
        auto environment = pc.Environment(retry);
        pc.Lan = std::make_unique<LanService>(node, transport, environment.Archive, kStudio, retry);
    }

    // The PC's service as the program starts it, on the namespace's network.
    void StartOnLan(Pc& pc, LanRetryTiming retry) {
        AppSettings settings;
        settings.StudioCode = kStudio;
        settings.LanKey = key_;
        std::string message;
        pc.Lan = LanService::TryStart(settings, pc.Environment(retry), message);
        ASSERT_NE(pc.Lan, nullptr) << message;
    }

    // Copies a job folder from the PC's buffer into the archive root, as the
    // job mover does.
    void Move(const archive::JobArchive::CreatedJob& job) {
        const fs::path target = ArchiveBase() / archive::JobArchive::RelFolder(job.Tarif);
        fs::create_directories(target.parent_path());
        fs::copy(job.Folder, target, fs::copy_options::recursive);
    }

    network::JobSavedAnnouncement Announcement(const archive::JobArchive::CreatedJob& job) const {
        return {.JobNo = job.Tarif.JobNo,
                .RelativePath = archive::JobArchive::RelFolder(job.Tarif),
                .ArchiveId = archiveId_,
                .UpdatedAtMs = 1'700'000'000'000,
                .SenderPc = {}};
    }

    // A job the first PC numbered over the LAN and saved in its buffer.
    archive::JobArchive::CreatedJob NumberedJob() {
        return pc1_.CreateJob(pc1_.Lan->Reserve(*pc1_.Archive).ToString());
    }

    // The first PC's announcement of a saved job, as its output makes it.
    void Committed(const archive::JobArchive::CreatedJob& job, const std::string& archiveId) {
        pc1_.Lan->Committed(job.Tarif.JobNo, archive::JobArchive::RelFolder(job.Tarif), archiveId);
    }

    velmaro::testing::TempDir dir_;
    std::string key_ = LanKey::NewText();
    std::string archiveId_;
    Pc pc1_;
    Pc pc2_;
};

TEST_F(LanServiceTest, AnnouncedJobsAreIndexedOnTheOtherPcOnceTheirFolderIsInTheArchive) {
    if (!velmaro::testing::InsideNetworkNamespaceOrDelegate(kLanServiceNamespace)) return;
    velmaro::testing::PrepareLoopbackMulticast();
    OpenArchives();
    const LanRetryTiming retry{.RetryEveryMs = 200, .PendingLifeMs = 60'000};
    StartOnLan(pc1_, retry);
    StartOnLan(pc2_, retry);

    // Already in the archive root: indexed as it arrives.
    const auto inRoot = NumberedJob();
    Move(inRoot);
    Committed(inRoot, archiveId_);
    ASSERT_TRUE(Eventually([&] { return pc2_.Indexed() == 1; })) << LogText();
    EXPECT_EQ(pc2_.Archive->Get(inRoot.Tarif.JobNo)->Location, "arsiv");
    // The count goes up just before the log line is written.
    EXPECT_TRUE(Eventually([&] {
        return LogText().find("iç ağ duyurusu dizine eklendi: " + inRoot.Tarif.JobNo) != std::string::npos;
    })) << LogText();

    // Still in the first PC's buffer: waits until the mover has copied it.
    const auto inBuffer = NumberedJob();
    Committed(inBuffer, archiveId_);
    ASSERT_TRUE(Eventually([&] { return pc2_.Lan->PendingCount() == 1; }));
    EXPECT_FALSE(pc2_.Archive->Get(inBuffer.Tarif.JobNo));
    Move(inBuffer);
    ASSERT_TRUE(Eventually([&] { return pc2_.Indexed() == 2 && pc2_.Lan->PendingCount() == 0; }));
    EXPECT_EQ(pc2_.Archive->Get(inBuffer.Tarif.JobNo)->Location, "arsiv");

    // A job of another archive root is dropped; the one after it shows that
    // the worker has dealt with it.
    const auto foreign = NumberedJob();
    Move(foreign);
    Committed(foreign, "00000000-0000-4000-8000-000000000001");
    const auto next = NumberedJob();
    Move(next);
    Committed(next, "");  // an announcement without archive id counts for any archive
    ASSERT_TRUE(Eventually([&] { return pc2_.Indexed() == 3; }));
    EXPECT_TRUE(pc2_.Archive->Get(next.Tarif.JobNo));
    EXPECT_FALSE(pc2_.Archive->Get(foreign.Tarif.JobNo));
    EXPECT_EQ(pc2_.Lan->PendingCount(), 0u);

    // A PC never indexes its own announcements.
    EXPECT_EQ(pc1_.Indexed(), 0);
    EXPECT_NE(pc2_.Lan->Describe().find("duyurudan dizine eklenen 3 iş"), std::string::npos) << pc2_.Lan->Describe();
}

TEST_F(LanServiceTest, ABlockedArchiveHoldsOnlyTheWorkerNotTheReceiveThread) {
    if (!velmaro::testing::InsideNetworkNamespaceOrDelegate(kLanServiceNamespace)) return;
    velmaro::testing::PrepareLoopbackMulticast();
    OpenArchives();
    StartOnLan(pc1_, {});
    StartOnLan(pc2_, {});

    std::vector<archive::JobArchive::CreatedJob> jobs;
    for (int i = 0; i < 4; ++i) {
        jobs.push_back(NumberedJob());
        Move(jobs.back());
    }
    pc2_.Gate.Close();
    Committed(jobs[0], archiveId_);
    ASSERT_TRUE(Eventually([&] { return pc2_.Gate.Waiting() == 1; }));

    // The first announcement's archive work hangs; the packets after it are
    // still taken off the network.
    const auto accepted = pc2_.Lan->Snapshot().Stats.Accepted;
    for (std::size_t i = 1; i < jobs.size(); ++i)
        Committed(jobs[i], archiveId_);
    EXPECT_TRUE(Eventually([&] { return pc2_.Lan->Snapshot().Stats.Accepted >= accepted + 3; }))
        << "accepted " << pc2_.Lan->Snapshot().Stats.Accepted << ", before " << accepted;
    EXPECT_EQ(pc2_.Indexed(), 0);

    pc2_.Gate.Open();
    ASSERT_TRUE(Eventually([&] { return pc2_.Indexed() == 4; }));
    for (const auto& job : jobs)
        EXPECT_TRUE(pc2_.Archive->Get(job.Tarif.JobNo)) << job.Tarif.JobNo;
}

TEST_F(LanServiceTest, PendingAnnouncementsAreRetriedUntilTheirFolderArrivesAndExpireAfterTheirLife) {
    EXPECT_EQ(LanRetryTiming{}, (LanRetryTiming{.RetryEveryMs = 10'000, .PendingLifeMs = 30 * 60'000}));
    OpenArchives();
    const LanRetryTiming retry{.RetryEveryMs = 50, .PendingLifeMs = 1'500};
    StartOffline(pc2_, retry);

    const auto late = pc1_.CreateJob("K7M-2418-0A");
    const auto never = pc1_.CreateJob("K7M-2418-0B");
    pc2_.Lan->OnAnnounce(Announcement(late));
    pc2_.Lan->OnAnnounce(Announcement(never));
    ASSERT_TRUE(Eventually([&] { return pc2_.Lan->PendingCount() == 2; }));

    // Arrives within the life: a retry indexes it, and counts it once.
    Move(late);
    ASSERT_TRUE(Eventually([&] { return pc2_.Indexed() == 1 && pc2_.Lan->PendingCount() == 1; }));
    EXPECT_EQ(pc2_.Archive->Get(late.Tarif.JobNo)->Location, "arsiv");
    EXPECT_EQ(pc2_.Archive->Events(late.Tarif.JobNo, 1)[0].Detail, "iç ağ duyurusuyla dizine eklendi");

    // Never arrives within the life: dropped, and not indexed when it comes later.
    ASSERT_TRUE(Eventually([&] { return pc2_.Lan->PendingCount() == 0; }));
    Move(never);
    std::this_thread::sleep_for(10 * std::chrono::milliseconds(retry.RetryEveryMs));
    EXPECT_EQ(pc2_.Indexed(), 1);
    EXPECT_FALSE(pc2_.Archive->Get(never.Tarif.JobNo));
}

TEST_F(LanServiceTest, AJobThisPcHoldsLocallyWaitsForItsArchiveFolderAndIsNotCounted) {
    OpenArchives();
    StartOffline(pc2_, {.RetryEveryMs = 50, .PendingLifeMs = 60'000});

    // Another PC announces a job of which this PC has its own buffer copy.
    const auto local = pc2_.CreateJob("K7M-2418-0C");
    pc2_.Lan->OnAnnounce(Announcement(local));
    ASSERT_TRUE(Eventually([&] { return pc2_.Lan->PendingCount() == 1; }));
    EXPECT_EQ(pc2_.Indexed(), 0);

    // Once this PC's mover copied it, the announcement is settled; the index
    // keeps the local copy and nothing was added from the announcement.
    Move(local);
    ASSERT_TRUE(Eventually([&] { return pc2_.Lan->PendingCount() == 0; }));
    EXPECT_EQ(pc2_.Indexed(), 0);
    EXPECT_EQ(pc2_.Archive->Get(local.Tarif.JobNo)->Location, "yerel");
    EXPECT_EQ(LogText().find("iç ağ duyurusu dizine eklendi"), std::string::npos) << LogText();
}

// A crash after the node replaced a lost number but before the job moved (or
// before the replacement was even found) leaves the job under a number that
// another PC holds; the next start finishes both.
TEST_F(LanServiceTest, RenumberingsLostToACrashAreFinishedAtTheNextStart) {
    if (!velmaro::testing::InsideNetworkNamespaceOrDelegate(kLanServiceNamespace)) return;
    velmaro::testing::PrepareLoopbackMulticast();
    OpenArchives();
    const network::Guid self = network::Guid::NewRandom();
    const network::Guid other = network::Guid::NewRandom();
    testing::WriteFile(pc1_.Data / "pc-kimligi.txt", self.ToString());
    auto number = [](std::int32_t seq) { return archive::JobNumber{kStudio, "2451", seq}.ToString(); };
    const auto moved = pc1_.CreateJob(number(1));  // replaced by 2, the job not moved yet
    const auto owed = pc1_.CreateJob(number(3));   // lost, no replacement found yet
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    auto row = [&](std::int32_t seq, network::Guid owner) {
        network::JobNumberRow r;
        r.Week = "2451";
        r.Seq = seq;
        r.State = network::JobState::Kaydedildi;
        r.Owner = owner;
        r.StampMs = now;
        return r;
    };
    network::JobNumberRow replacement = row(2, self);
    replacement.OldSeq = 1;
    network::JobNumberRow lost = row(3, other);
    lost.OwedRenumber = network::JobState::Kaydedildi;
    testing::WriteFile(pc1_.Data / "dizin" / "is-no-ag.json",
                       network::StateFile::Write({row(1, other), replacement, lost}));

    StartOnLan(pc1_, {.RetryEveryMs = 200, .PendingLifeMs = 60'000});
    ASSERT_TRUE(Eventually([&] { return pc1_.Archive->Get(number(2)) && pc1_.Archive->Get(number(4)); })) << LogText();
    EXPECT_FALSE(pc1_.Archive->Get(number(1)));
    EXPECT_FALSE(pc1_.Archive->Get(number(3)));
    EXPECT_EQ(pc1_.Archive->Get(number(2))->Location, "yerel");
    EXPECT_TRUE(fs::exists(pc1_.Archive->BufferBase() / "2024" / "W51" / number(4) / "tarif.json"));
    EXPECT_NE(LogText().find("İş numarası değişti: " + number(1) + " → " + number(2)), std::string::npos);
}

}  // namespace
}  // namespace velmaro::app
