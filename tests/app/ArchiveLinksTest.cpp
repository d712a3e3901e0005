// The service container's archive, job-number and job-mover links, on a
// temporary data folder. The mover is a stand-in program that serves the
// status socket as the real one does; LAN numbering runs only inside network
// namespaces that the test makes (the test runs itself again under `unshare
// -rn`), never on the machine's own interfaces.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <sstream>
#include <thread>

#include "app/SettingsFixture.h"
#include "app/common/Log.h"
#include "app/services/AppServices.h"
#include "app/services/LanKey.h"
#include "app/services/SystemTexts.h"
#include "archive/AtomicFile.h"
#include "archive/LocalDates.h"
#include "archive/MoverStatus.h"
#include "platform/ToolProcess.h"
#include "support/Eventually.h"
#include "support/NetworkNamespace.h"

namespace velmaro::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using velmaro::testing::Eventually;

std::vector<std::string> Lines(const fs::path& file) {
    std::vector<std::string> lines;
    std::istringstream in(testing::ReadFile(file));
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

class ArchiveLinksTest : public testing::UserFolders {
protected:
    ArchiveLinksTest() {
        fs::create_directories(dir_ / "modeller");
        Log::Open(LogFile());
    }
    ~ArchiveLinksTest() override { Log::Close(); }

    fs::path LogFile() const { return dir_ / "log.txt"; }
    // Opens the archive expecting a failure that is no archive-location
    // error; the failure's text as ArchiveError holds it: the logged text, with
    // the system's common causes in Turkish.
    std::string OpenFails(AppServices& services) const {
        EXPECT_FALSE(services.OpenArchive());
        EXPECT_EQ(services.Archive(), nullptr);
        const std::string error = services.ArchiveError().value_or("");
        EXPECT_TRUE(error.starts_with("Arşiv açılamadı: ")) << error;
        const std::string log = testing::ReadFile(LogFile());
        const std::size_t logged = log.rfind("arşiv hatası: ");
        EXPECT_NE(logged, std::string::npos) << log;
        if (logged != std::string::npos) {
            const std::size_t start = logged + std::string_view("arşiv hatası: ").size();
            EXPECT_EQ(SystemTexts::InTurkish(log.substr(start, log.find('\r', start) - start)), error);
        }
        return error;
    }
    bool Logged(std::string_view text) const { return testing::ReadFile(LogFile()).find(text) != std::string::npos; }

    std::unique_ptr<AppServices> Services(bool noLan = true) {
        testing::WriteFile(Data() / "ayarlar.json",
                           R"({"studio_code":"K7M","archive_root":")" + (dir_ / "kok").string() + R"("})");
        AppArgs args;
        args.NoLan = noLan;
        return std::make_unique<AppServices>(args);
    }

    testing::ScopedEnv models_{"VELMARO_MODELS", (dir_ / "modeller").string()};
};

TEST_F(ArchiveLinksTest, NumbersComeFromTheOpenedIndexWhenTheLanIsOff) {
    auto services = Services();
    EXPECT_THROW(
        {
            try {
                services->ReserveNumber();
            } catch (const InvalidOperationError& error) {
                EXPECT_STREQ(error.what(), "arşiv açık değil");
                throw;
            }
        },
        InvalidOperationError);

    services->StartLan();
    EXPECT_EQ(services->LanText(), "İç ağ kapalı (--no-lan).");
    EXPECT_EQ(services->Lan(), nullptr);

    const auto report = services->OpenArchive();
    ASSERT_TRUE(report);
    ASSERT_NE(services->Archive(), nullptr);
    EXPECT_FALSE(services->ArchiveError());
    EXPECT_EQ(report->QuickCheck, "ok");
    // Logged once the background rescan has counted its jobs.
    EXPECT_TRUE(Eventually([&] {
        return Logged("arşiv: dizin " + (Data() / "dizin" / "velmaro.db").string() + " quick_check=ok; kök " +
                      (dir_ / "kok" / "Velmaro").string());
    })) << testing::ReadFile(LogFile());

    const auto first = services->ReserveNumber();
    const auto second = services->ReserveNumber();
    EXPECT_EQ(first.Studio, "K7M");
    EXPECT_EQ(second.Week, first.Week);
    EXPECT_EQ(second.Seq, first.Seq + 1);

    // Opening again keeps the sequence of the same index.
    ASSERT_TRUE(services->OpenArchive());
    EXPECT_EQ(services->ReserveNumber().Seq, second.Seq + 1);
}

// The open returns before the rescan: a job folder that only the archive tree
// holds is indexed in the background, and the start-up line then counts it.
TEST_F(ArchiveLinksTest, TheRescanAddsTheArchivesUnindexedJobsAfterTheOpen) {
    auto services = Services();
    ASSERT_TRUE(services->OpenArchive());
    // The first open's rescan ends before the folder appears; otherwise it could
    // index the job itself and be stopped by the second open before its line.
    ASSERT_TRUE(Eventually([&] { return Logged("taramayla eklenen 0,"); })) << testing::ReadFile(LogFile());
    archive::JobTarif tarif;
    tarif.JobNo = "K7M-2418-0B";
    tarif.Customer = "Müşteri";
    tarif.AddEvent("taslak", "iş açıldı");
    const fs::path folder = dir_ / "kok" / "Velmaro" / archive::JobArchive::RelFolder(tarif);
    fs::create_directories(folder);
    archive::JobTarif::Save(tarif, folder);

    ASSERT_TRUE(services->OpenArchive());
    EXPECT_TRUE(Eventually([&] { return Logged("taramayla eklenen 1,"); })) << testing::ReadFile(LogFile());
    const auto row = services->Archive()->Get("K7M-2418-0B");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->Location, "arsiv");
}

// The day's index backup is made after the open, beside the rescan, and the
// start-up line names it; a second open on the same day makes none.
TEST_F(ArchiveLinksTest, TheDaysIndexBackupFollowsTheOpenAndTheStartupLineNamesIt) {
    auto services = Services();
    ASSERT_TRUE(services->OpenArchive());
    const fs::path backup =
        Data() / "dizin" / "yedek" / ("velmaro-" + archive::LocalDates::Compact(archive::LocalDates::Today()) + ".db");
    ASSERT_TRUE(Eventually([&] { return Logged(", yedek " + backup.string()); })) << testing::ReadFile(LogFile());
    EXPECT_TRUE(fs::exists(backup));

    ASSERT_TRUE(services->OpenArchive());
    EXPECT_TRUE(Eventually([&] { return Logged(", yedek -"); })) << testing::ReadFile(LogFile());
}

TEST_F(ArchiveLinksTest, AFailedOpenLeavesNoArchiveAndSaysWhy) {
    auto services = Services();
    ASSERT_TRUE(services->OpenArchive());
    auto held = services->Archive();
    testing::WriteFile(Data() / "dizin-engel", "");
    fs::rename(Data() / "dizin", Data() / "dizin-eski");
    fs::rename(Data() / "dizin-engel", Data() / "dizin");  // a file where the index folder belongs

    const std::string error = OpenFails(*services);
    try {
        services->ReserveNumber();
        ADD_FAILURE() << "a number without an archive";
    } catch (const InvalidOperationError& failure) {
        EXPECT_EQ(failure.what(), error);
    }
    // A worker that took the archive before the re-open still finishes with it.
    EXPECT_NO_THROW(held->Reserve());
}

TEST_F(ArchiveLinksTest, AnIndexFolderOnANetworkShareIsRefusedWithTheLocationMessage) {
    // The data folder named as a share ("//server/..."); on this machine the
    // same folder, so only the name makes it a share.
    const std::string share = "/" + Data().string();
    testing::ScopedEnv onShare("VELMARO_HOME", share);
    auto services = Services();

    EXPECT_FALSE(services->OpenArchive());
    EXPECT_EQ(services->Archive(), nullptr);
    const std::string message = "Dizin veritabanı ağ paylaşımında (UNC): " + share +
                                "/dizin. SQLite yalnız bu bilgisayarın yerel diskinde tutulur (ağ paylaşımında "
                                "kilit/fsync güvenilmez, elektrik kesintisinde bozulur). Fotoğraf arşivi NAS'ta "
                                "olabilir; dizin olamaz.";
    EXPECT_EQ(services->ArchiveError(), message);
    EXPECT_TRUE(Logged("arşiv hatası: " + message)) << testing::ReadFile(LogFile());
    EXPECT_FALSE(fs::exists(Data() / "dizin"));
}

constexpr char kWithoutRoot[] = "VELMARO_APP_NOT_ROOT";

TEST_F(ArchiveLinksTest, AnUnreadableIndexIsAnOpenErrorNotADamagedIndex) {
    // Root reads every file: the test runs itself again as an ordinary user of
    // a user namespace of its own.
    if (::geteuid() == 0 && !std::getenv(kWithoutRoot)) {
        EXPECT_EQ(velmaro::testing::RunProgram({"unshare", "--user", "--map-user=1000", "--map-group=1000",
                                                velmaro::testing::SelfProgram(), velmaro::testing::CurrentTestFilter()},
                                               {std::string(kWithoutRoot) + "=1"}),
                  0);
        return;
    }
    auto services = Services();
    ASSERT_TRUE(services->OpenArchive());
    const auto reserved = services->ReserveNumber();
    const fs::path db = Data() / "dizin" / "velmaro.db";
    fs::permissions(db, fs::perms::none);
    ASSERT_TRUE(testing::ReadFile(db).empty()) << "the index is still readable";

    const std::string error = OpenFails(*services);
    // The windows name SQLite's cause in Turkish; the log keeps its own words.
    EXPECT_EQ(error, "Arşiv açılamadı: veritabanı dosyası açılamadı");
    EXPECT_TRUE(Logged("arşiv hatası: Arşiv açılamadı: unable to open database file"));
    // Nothing was set aside or marked for a rebuild: the index is whole once
    // it can be read again.
    for (const auto& entry : fs::directory_iterator(Data() / "dizin"))
        EXPECT_FALSE(entry.path().filename().string().starts_with("bozuk-")) << entry.path();
    EXPECT_FALSE(fs::exists(Data() / "dizin" / archive::JobArchive::RebuildMarkName));
    fs::permissions(db, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(services->OpenArchive());
    EXPECT_FALSE(services->Archive()->NeedsRepair());
    EXPECT_EQ(services->ReserveNumber().Seq, reserved.Seq + 1);
}

// ---- the job mover ------------------------------------------------------------

// Serves status lines on the mover's socket as the job mover does, records the
// lines clients send, and notes every start, all in its own folder. Started
// without arguments, like the real program. Ends by itself after a minute.
constexpr char kStandInMover[] = R"(#!/usr/bin/python3
import os, socket, threading, time
here = os.getcwd()
line = open(os.path.join(here, 'durum.txt'), 'rb').read().strip() + b'\n'
path = os.path.join(os.environ['XDG_RUNTIME_DIR'], 'velmaro-mostrel.sock')
try:
    os.unlink(path)
except FileNotFoundError:
    pass
server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
server.bind(path)
server.listen(4)
with open(os.path.join(here, 'baslatmalar.txt'), 'a') as f:
    f.write(str(os.getpid()) + '\n')
def serve(conn):
    conn.settimeout(0.2)
    pending = b''
    try:
        while True:
            conn.sendall(line)
            try:
                data = conn.recv(256)
            except socket.timeout:
                continue
            if not data:
                return
            pending += data
            while b'\n' in pending:
                got, pending = pending.split(b'\n', 1)
                with open(os.path.join(here, 'gelen.txt'), 'ab') as f:
                    f.write(got.strip() + b'\n')
    except OSError:
        return
server.settimeout(0.5)
end = time.time() + 60
while time.time() < end:
    try:
        conn, _ = server.accept()
    except socket.timeout:
        continue
    threading.Thread(target=serve, args=(conn,), daemon=True).start()
)";

class MoverLinkTest : public ArchiveLinksTest {
protected:
    MoverLinkTest() {
        fs::create_directories(Runtime());
        fs::permissions(Runtime(), fs::perms::owner_all);
        fs::create_directories(Programs());
    }
    ~MoverLinkTest() override {
        services_.reset();
        for (const auto& pid : Starts())
            ::kill(std::stoi(pid), SIGTERM);
    }

    fs::path Runtime() const { return dir_ / "run"; }
    fs::path Programs() const { return dir_ / "program"; }
    std::vector<std::string> Starts() const { return Lines(Programs() / "baslatmalar.txt"); }

    void InstallStandIn() {
        testing::WriteFile(Programs() / "velmaro-mostrel", kStandInMover);
        fs::permissions(Programs() / "velmaro-mostrel", fs::perms::owner_all);
        testing::WriteFile(Programs() / "durum.txt", archive::MoverStatus::ToJsonLine(archive::MoverStatus{}));
    }

    void Watch() {
        services_ = Services();
        services_->MoverChanged = [this] { ++changes_; };
        services_->StartMoverWatch(Programs());
    }

    testing::ScopedEnv runtime_{"XDG_RUNTIME_DIR", (dir_ / "run").string()};
    std::unique_ptr<AppServices> services_;
    std::atomic<int> changes_{0};
};

TEST_F(MoverLinkTest, ARunningMoverIsFollowedAndWokenNotStartedTwice) {
    InstallStandIn();
    platform::StartProgram(Programs() / "velmaro-mostrel", {});
    ASSERT_TRUE(Eventually([&] { return Starts().size() == 1; }));

    Watch();
    ASSERT_TRUE(Eventually([&] { return !services_->MoverLaunch().empty(); }));
    EXPECT_EQ(services_->MoverLaunch(), "çalışıyordu");
    ASSERT_TRUE(services_->MoverStatus());
    // The change is announced after the new status is in place.
    EXPECT_TRUE(Eventually([&] { return changes_.load() >= 1; }));

    services_->WakeMover.Request();
    // The link marks the wake sent once its line has gone out, so the mover
    // may well have the line before the mark is made.
    ASSERT_TRUE(Eventually([&] { return !Lines(Programs() / "gelen.txt").empty(); }));
    EXPECT_TRUE(Eventually([&] { return !services_->WakeMover.Pending(); }));
    EXPECT_EQ(Lines(Programs() / "gelen.txt"), std::vector<std::string>{"simdi"});
    EXPECT_EQ(Starts().size(), 1u);
}

TEST_F(MoverLinkTest, ASilentMoverIsStartedFromTheProgramFolder) {
    InstallStandIn();
    Watch();
    ASSERT_TRUE(Eventually([&] { return !services_->MoverLaunch().empty(); }));
    EXPECT_EQ(services_->MoverLaunch(), "başlatıldı");
    ASSERT_TRUE(Eventually([&] { return Starts().size() == 1; }));
    EXPECT_TRUE(Logged("velmaro-mostrel başlatıldı (pid " + Starts()[0] + ")")) << testing::ReadFile(LogFile());
    // The started mover is then followed like any other.
    EXPECT_TRUE(Eventually([&] { return services_->MoverStatus().has_value(); }));
}

TEST_F(MoverLinkTest, AMissingMoverProgramIsReportedOnce) {
    Watch();
    ASSERT_TRUE(Eventually([&] { return !services_->MoverLaunch().empty(); }));
    EXPECT_EQ(services_->MoverLaunch(), "Mostrel bulunamadı");
    EXPECT_TRUE(Logged("velmaro-mostrel yok: " + (Programs() / "velmaro-mostrel").string()));
    // The link keeps trying and keeps finding nothing: that is no change.
    std::this_thread::sleep_for(4s);
    EXPECT_EQ(changes_.load(), 1);
    EXPECT_FALSE(services_->MoverStatus());
}

// ---- LAN numbering between two programs ----------------------------------------

constexpr char kArchiveLinksNamespace[] = "VELMARO_APP_NETNS";
constexpr char kNumberingProgram[] = "VELMARO_APP_LAN_PROGRAM";
constexpr int kNumbersEach = 8;

// One main program: its own data folder and index, the studio's shared key,
// numbers reserved as the job service does and a job saved under each. Until
// told to stop (the file "<out>.dur" appears) it writes the numbers its jobs
// hold now, one per line, then the LAN's description: when answers come late
// (a busy machine) two PCs can confirm one number, and the job of the PC that
// loses it is moved to a new number once the tables meet.
TEST(LanNumberingProgram, ReservesNumbers) {
    const char* out = std::getenv(kNumberingProgram);
    if (!out) GTEST_SKIP() << "run only as a program of the LAN numbering test";
    Log::Open(fs::path(out).replace_extension(".log"));
    AppServices services{AppArgs{}};
    services.StartLan();
    ASSERT_NE(services.Lan(), nullptr) << services.LanText();
    ASSERT_TRUE(services.OpenArchive());
    auto archive = services.Archive();
    for (int i = 0; i < kNumbersEach; ++i)
        archive->CreateJob(services.ReserveNumber().ToString(), std::nullopt, std::nullopt);

    // After an output or a cancel the work is done: what the LAN refuses then is
    // logged, never thrown back at the finished job.
    auto& lan = *services.Lan();
    const std::string family = services.ReserveNumber().ToString();
    EXPECT_NO_THROW(lan.Committed(family + "-2", std::string(450, 'a'), std::nullopt));   // too long to announce
    EXPECT_NO_THROW(lan.Committed("K7M-2601-ZZ", "2026/W01/K7M-2601-ZZ", std::nullopt));  // never reserved here
    const std::string open = services.ReserveNumber().ToString();
    EXPECT_FALSE(lan.Released(open + "-1"));    // a person's number is never given back
    EXPECT_FALSE(lan.Released("K7M-2601-ZZ"));  // not an open reservation of this PC

    const fs::path stop = std::string(out) + ".dur";
    do {
        std::string numbers;
        for (const auto& job : archive->PendingJobs())
            numbers += job.JobNo + "\n";
        archive::AtomicFile::WriteAllText(out, numbers + services.Lan()->Describe() + "\n");
        std::this_thread::sleep_for(100ms);
    } while (!fs::exists(stop));
    Log::Close();
}

TEST_F(ArchiveLinksTest, TwoProgramsOnTheLanNeverHandOutTheSameNumber) {
    if (!velmaro::testing::InsideNetworkNamespaceOrDelegate(kArchiveLinksNamespace)) return;
    velmaro::testing::PrepareLoopbackMulticast();

    const std::string key = LanKey::NewText();
    const std::vector<std::string> names = {"pc1", "pc2"};
    std::vector<pid_t> programs;
    for (const std::string& name : names) {
        const fs::path data = dir_ / name;
        testing::WriteFile(data / "ayarlar.json", R"({"studio_code":"K7M","archive_root":")" +
                                                      (dir_ / name / "kok").string() + R"(","lan_key":")" + key +
                                                      R"("})");
        pid_t pid = 0;
        velmaro::testing::RunProgram(
            {velmaro::testing::SelfProgram(), "--gtest_filter=LanNumberingProgram.ReservesNumbers"},
            {std::string(kNumberingProgram) + "=" + (dir_ / (name + ".txt")).string(), "VELMARO_HOME=" + data.string()},
            &pid);
        programs.push_back(pid);
    }
    // The jobs' numbers, once every job of both programs is saved.
    auto jobNumbers = [&] {
        std::vector<std::string> all;
        for (const std::string& name : names) {
            auto lines = Lines(dir_ / (name + ".txt"));
            if (lines.size() != kNumbersEach + 1u) return std::vector<std::string>{};
            lines.pop_back();
            all.insert(all.end(), lines.begin(), lines.end());
        }
        return all;
    };
    // Late packets may give both one number for a moment; the tables settle
    // and the losing PC's job moves.
    const bool distinct = Eventually(
        [&] {
            const auto all = jobNumbers();
            return !all.empty() && std::set<std::string>(all.begin(), all.end()).size() == all.size();
        },
        120s);
    for (const std::string& name : names)
        testing::WriteFile(dir_ / (name + ".txt.dur"), "");
    for (pid_t pid : programs) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << testing::ReadFile(dir_ / "pc1.log") << testing::ReadFile(dir_ / "pc2.log");
    }
    const auto all = jobNumbers();
    EXPECT_TRUE(distinct) << testing::ReadFile(dir_ / "pc1.txt") << testing::ReadFile(dir_ / "pc2.txt")
                          << testing::ReadFile(dir_ / "pc1.log") << testing::ReadFile(dir_ / "pc2.log");
    EXPECT_EQ(all.size(), 2u * kNumbersEach);
    for (const std::string& name : names) {
        const auto lines = Lines(dir_ / (name + ".txt"));
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(lines.back().starts_with("Bu bilgisayar ")) << lines.back();
        EXPECT_EQ(testing::ReadFile(dir_ / name / "pc-kimligi.txt").size(), 36u);
        EXPECT_TRUE(fs::exists(dir_ / name / "dizin" / "is-no-ag.json"));
    }
}

TEST_F(ArchiveLinksTest, LanNumberingSwitchedOffOpensNothingAndWritesNothing) {
    testing::WriteFile(Data() / "ayarlar.json", R"({"lan_job_numbers":false})");
    AppServices services{AppArgs{}};
    const auto before = DataFiles();
    services.StartLan();
    EXPECT_EQ(services.Lan(), nullptr);
    EXPECT_EQ(services.LanText(), "İç ağ numara paylaşımı kapalı (Ayarlar).");
    EXPECT_EQ(DataFiles(), before);
}

TEST(LanKeyTest, KeysAreStandardBase64OfAtLeastSixteenBytes) {
    const std::string made = LanKey::NewText();
    EXPECT_EQ(made.size(), 44u);
    ASSERT_TRUE(LanKey::Decode(made));
    EXPECT_EQ(LanKey::Decode(made)->size(), 32u);
    EXPECT_EQ(LanKey::Encode(*LanKey::Decode(made)), made);

    const std::vector<std::pair<std::string, bool>> cases = {
        {"AAECAwQFBgcICQoLDA0ODw==", true},        // 16 bytes
        {"  AAECAwQFBgcICQoLDA0ODxA=\r\n", true},  // pasted with white space
        {"AAECAwQFBgcICQoLDA0O", false},           // 15 bytes
        {"", false},
        {"AAECAwQFBgcICQoLDA0ODw=A", false},  // data after padding
        {"AAECAwQFBgcICQoLDA0OD-_", false},   // the URL alphabet is another key
        {"AAECAwQFBgcICQoLDA0ODw", false},    // padding missing
    };
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(LanKey::Decode(text).has_value(), valid) << text;
}

}  // namespace
}  // namespace velmaro::app
