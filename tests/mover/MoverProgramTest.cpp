/*
 * Starts the real mover program and checks what can be seen from outside: exit codes, output, the
 * served status, its lock and the files it leaves. Each test first creates an environment object,
 * which sets the variables that both the started programs and the status client in this process
 * depend on. Short runs go through a helper that returns output and exit code, while services and
 * passes to be killed run as child processes. The last test kills passes at random moments and
 * checks that every job is still whole in one of the two places.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>
#include <random>
#include <thread>

#include "MoverFixture.h"
#include "archive/MoverIpc.h"
#include "archive/MoverMarker.h"
#include "platform/ToolProcess.h"

namespace velmaro::testing {
namespace {

using archive::MoverStatus;

// The mover's data folder and runtime folder for one test, in the environment
// of this process and so of every program it starts.
class MoverEnvironment {
public:
    // The variables are set in this process as well, because RunMover() passes no environment of
    // its own and the status client runs here.
    MoverEnvironment() {
        fs::create_directories(folders.Home());
        fs::create_directories(runtime_);
        // Only the owner may enter the runtime folder, so another user cannot reach a socket
        // inside it.
        fs::permissions(runtime_, fs::perms::owner_all);
        setenv("VELMARO_HOME", folders.Home().c_str(), 1);
        setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    }
    ~MoverEnvironment() {
        // The variables are removed, not set back to earlier values. This happens before the
        // folders they point to are deleted, since members are destroyed after the destructor
        // body.
        unsetenv("VELMARO_HOME");
        unsetenv("XDG_RUNTIME_DIR");
    }
    void WriteSettings(const std::string& json) const { WriteFileBytes(folders.Home() / "ayarlar.json", json); }
    std::map<std::string, std::string> Environment() const {
        return {{"VELMARO_HOME", folders.Home().string()}, {"XDG_RUNTIME_DIR", runtime_.string()}};
    }

    // Must stay declared above runtime_, whose initializer calls folders.Root(); members are
    // initialized in the order of declaration.
    MoverFolders folders;

private:
    fs::path runtime_ = folders.Root() / "run";
};

// Needs a living MoverEnvironment; without one the program would start with whatever folders the
// user's own variables name.
platform::ToolResult RunMover(const std::vector<std::string>& arguments) {
    return platform::RunTool(MOVER_BINARY, arguments, 120'000);
}

// The first status that the running mover publishes and that passes the check.
std::optional<MoverStatus> WaitForStatus(const std::function<bool(const MoverStatus&)>& check,
                                         archive::MoverWake& wake) {
    std::optional<MoverStatus> found;
    std::stop_source stop;
    // Watchdog for the blocking Watch() below: after 60 seconds it requests the stop, and the
    // caller gets an empty result. When the function returns earlier, the jthread's destructor
    // asks it to stop, which ends wait_for at once, so a quick answer does not cost the full
    // minute.
    std::jthread guard([&stop](std::stop_token done) {
        std::mutex mutex;
        std::condition_variable_any never;
        std::unique_lock lock(mutex);
        never.wait_for(lock, done, std::chrono::seconds(60), [] { return false; });
        stop.request_stop();
    });
    archive::MoverIpc::Watch(
        [&](std::optional<MoverStatus> status) {
            // Another status may still come in after the stop request; testing found keeps the
            // first match.
            if (status && !found && check(*status)) {
                found = status;
                stop.request_stop();
            }
        },
        wake, stop.get_token(), {1000, 3000, 100});
    return found;
}

TEST(MoverProgramTest, OnceWithoutARootAndAStatusQueryWithoutAMover) {
    MoverEnvironment env;
    env.folders.AddJob(1, "basildi", {{"ana.png", "x"}});
    auto once = RunMover({"--once"});
    EXPECT_EQ(once.ExitCode, 0);
    // Without a root the run is not an error: no job is verified, one is queued and the exit code
    // is 0.
    EXPECT_TRUE(once.Output.starts_with("0 iş doğrulandı · {\"target_online\":false,\"queued_jobs\":1,"))
        << once.Output;
    EXPECT_TRUE(once.Output.ends_with("\"level\":\"red\"}\n")) << once.Output;

    // The closing brace is missing, so the settings cannot be parsed. The program reports this and
    // still runs to the end with code 0.
    env.WriteSettings("{\"archive_root\": 5");
    auto broken = RunMover({"--once", "--başka"});
    EXPECT_EQ(broken.ExitCode, 0);
    EXPECT_NE(broken.Output.find("ayarlar okunamadı: "), std::string::npos) << broken.Output;

    // The query wins over "--once": with no service to answer, the program ends with 1 and runs no
    // pass.
    auto status = RunMover({"--once", "--status"});
    EXPECT_EQ(status.ExitCode, 1);
    EXPECT_EQ(status.Output, "mostrelya ulaşılamadı\n");
}

TEST(MoverProgramTest, OnceCopiesAndExitsWithTwoWhenAJobFails) {
    MoverEnvironment env;
    fs::path good = env.folders.AddJob(1, "basildi", {{"ana.png", PatternBytes(5000, 1)}});
    // The two names differ only in case, which makes this job fail while the other one is copied.
    env.folders.AddJob(2, "basildi", {{"a.png", "1"}, {"A.png", "2"}});
    fs::create_directories(env.folders.ArchiveRoot());
    env.WriteSettings("{\"archive_root\": \"" + env.folders.ArchiveRoot().string() + "\"}");
    auto once = RunMover({"--once"});
    // The -1 from the pass appears in the output, and the exit code becomes 2.
    EXPECT_EQ(once.ExitCode, 2);
    EXPECT_TRUE(once.Output.starts_with("-1 iş doğrulandı · {\"target_online\":true,")) << once.Output;
    EXPECT_TRUE(archive::Mover::ReadMarker(good));
}

TEST(MoverProgramTest, ServiceServesItsStatusWakesOnRequestAndHoldsItsLock) {
    MoverEnvironment env;
    fs::create_directories(env.folders.ArchiveRoot());
    env.WriteSettings("{\"archive_root\": \"" + env.folders.ArchiveRoot().string() + "\"}");
    ChildProcess service(MOVER_BINARY, {}, env.Environment());
    // Waiting for the banner makes sure that the service is up before its status is asked for.
    auto banner = service.ReadLine();
    ASSERT_TRUE(banner);
    EXPECT_EQ(*banner, "velmaro-mostrel başladı (pid " + std::to_string(service.Pid()) + "); tampon " +
                           env.folders.Tree().string());
    archive::MoverWake noWake;
    ASSERT_TRUE(WaitForStatus([](const MoverStatus& s) { return s.TargetOnline; }, noWake));

    // The running service holds the lock, so a second start must end at once with its own code, 3,
    // and not work on the same buffer.
    auto second = RunMover({});
    EXPECT_EQ(second.ExitCode, 3);
    EXPECT_EQ(second.Output, "mostrel zaten çalışıyor\n");
    auto query = RunMover({"--status"});
    EXPECT_EQ(query.ExitCode, 0);
    EXPECT_TRUE(query.Output.starts_with("{\"target_online\":true,")) << query.Output;

    // A job that arrives is moved at once on a wake, not at the next turn.
    fs::path job = env.folders.AddJob(1, "dosyalandi", {{"ana.png", PatternBytes(4000, 3)}});
    archive::MoverWake wake;
    // The request is made before the watcher connects, so it has to stay pending until there is a
    // connection to send it on.
    wake.Request();
    auto moved = WaitForStatus([](const MoverStatus& s) { return s.VerifiedJobs == 1; }, wake);
    ASSERT_TRUE(moved);
    EXPECT_TRUE(archive::Mover::ReadMarker(job));
    auto line = service.ReadLine();
    ASSERT_TRUE(line);
    // The line carries eight characters, then a space and the JSON text. The size check keeps
    // substr from throwing on a shorter line.
    EXPECT_EQ(line->size() > 9 ? line->substr(8, 2) : "", " {") << *line;

    // Code 0 shows that the service handled the signal and ended by itself; death by SIGTERM would
    // give 128 + 15 = 143.
    kill(service.Pid(), SIGTERM);
    EXPECT_EQ(service.Wait(), 0);
}

TEST(MoverProgramTest, AKilledMoverLeavesItsLockAndAClientOfAnotherUserOut) {
    MoverEnvironment env;
    {
        ChildProcess first(MOVER_BINARY, {}, env.Environment());
        ASSERT_TRUE(first.ReadLine());
        // SIGKILL leaves the program no chance to clean up, so the next start has to cope with
        // whatever the first one left behind.
        kill(first.Pid(), SIGKILL);
        EXPECT_EQ(first.Wait(), 128 + SIGKILL);
    }
    ChildProcess again(MOVER_BINARY, {}, env.Environment());
    ASSERT_TRUE(again.ReadLine());
    archive::MoverWake noWake;
    // Any status will do: it proves that the new service got the lock and answers on the socket.
    ASSERT_TRUE(WaitForStatus([](const MoverStatus&) { return true; }, noWake));

    passwd* nobody = getpwnam("nobody");
    // Changing to another user takes root. The first half of the test has already been checked
    // when the rest is skipped here.
    if (geteuid() != 0 || nobody == nullptr) {
        GTEST_SKIP() << "a client of another user needs root and a user nobody";
    }
    fs::path socket = archive::MoverIpc::SocketPath();
    pid_t child = fork();
    // The child leaves only through _exit. A normal return would run the destructors of the copied
    // objects, which would kill the service and delete the folders the parent still uses. Code 0
    // means kept out, 1 data received, 2 another connection error, 3 no change of user.
    if (child == 0) {
        if (setuid(nobody->pw_uid) != 0) {
            _exit(3);
        }
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            // Refused by the folder's permissions, which is one of the two good outcomes.
            _exit(errno == EACCES ? 0 : 2);
        }
        char byte = 0;
        // The other good outcome is a connection that the service closes without sending a byte;
        // even one byte would be a status given to a stranger.
        _exit(read(fd, &byte, 1) > 0 ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The mover killed at random points of a pass that copies jobs and deletes
// the verified ones: afterwards every job is complete in the buffer or complete
// in the archive, never lost and never half-deleted, and a new pass finishes.
TEST(MoverProgramTest, KillNineAtRandomPointsOfAPassLosesNoJob) {
    // The fixed seed repeats the same sizes and random numbers in each run, though the moment a
    // kill hits still depends on the scheduler.
    std::mt19937 random(22);
    auto makeJobs = [&](MoverEnvironment& env) {
        std::vector<std::pair<fs::path, std::map<std::string, std::string>>> jobs;
        for (int n = 1; n <= 3; ++n) {
            std::map<std::string, std::string> files;
            for (int f = 0; f < 2; ++f) {
                // Sizes run from 10,000 to 39,999 bytes, and the seed n * 10 + f gives each file
                // its own content.
                files["kaynak/IMG_" + std::to_string(f) + ".jpg"] =
                    PatternBytes(10'000 + random() % 30'000, static_cast<unsigned>(n * 10 + f));
            }
            fs::path folder = env.folders.AddJob(n, "basildi", files);
            // The hashes are taken before any pass and include the record, so they describe the
            // complete job.
            jobs.emplace_back(folder, MoverFolders::Hashes(folder));
        }
        fs::create_directories(env.folders.ArchiveRoot());
        env.WriteSettings("{\"archive_root\": \"" + env.folders.ArchiveRoot().string() +
                          "\", \"buffer_policy\": \"kopyalaninca-sil\"}");
        return jobs;
    };
    // Times one undisturbed pass, once, as the measure for all rounds.
    auto passMicroseconds = [&] {
        MoverEnvironment env;
        makeJobs(env);
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(RunMover({"--once"}).ExitCode, 0);
        return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
    }();
    for (int round = 0; round < 50; ++round) {
        MoverEnvironment env;
        auto jobs = makeJobs(env);
        {
            ChildProcess pass(MOVER_BINARY, {"--once"}, env.Environment());
            // The delay lies between 0 and just under the measured time, so kills can fall
            // anywhere from program start to the last steps.
            std::this_thread::sleep_for(std::chrono::microseconds(random() % passMicroseconds));
            // The pass may have ended already; its pid stays reserved until Wait(), so the signal
            // cannot hit another process.
            kill(pass.Pid(), SIGKILL);
            // The files may be examined only after the process is gone, since it could still be
            // writing just after the signal was sent.
            pass.Wait();
        }
        for (const auto& [folder, hashes] : jobs) {
            fs::path copy = env.folders.ArchiveJob(folder.filename().string());
            auto local = MoverFolders::Hashes(folder);
            local.erase(archive::Mover::MarkerFileName);
            // Marker and temporary files are no part of the job. What remains has to be either
            // nothing or the full set; a partial set matches neither branch and fails as a
            // half-deleted job.
            std::erase_if(local, [](const auto& entry) { return entry.first.ends_with(".~vl"); });
            if (local.empty()) {
                EXPECT_EQ(MoverFolders::Hashes(copy), hashes) << "round " << round << " " << folder;
            } else {
                EXPECT_EQ(local, hashes) << "round " << round << " " << folder;
            }
        }
        // The next pass starts from whatever the kill left behind and must finish without help.
        auto rerun = RunMover({"--once"});
        EXPECT_EQ(rerun.ExitCode, 0) << rerun.Output;
        for (const auto& [folder, hashes] : jobs) {
            EXPECT_FALSE(fs::exists(folder)) << "round " << round;
            EXPECT_EQ(MoverFolders::Hashes(env.folders.ArchiveJob(folder.filename().string())), hashes);
        }
        // Temporary files of the killed pass must be gone from the archive too, not just the job
        // folders from the buffer.
        EXPECT_TRUE(TempLeftovers(env.folders.ArchiveTree()).empty()) << "round " << round;
    }
}

}  // namespace
}  // namespace velmaro::testing
