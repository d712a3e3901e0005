/*
 * Exercises the local socket between the mover's StatusServer and the client loop MoverIpc::Watch:
 * status lines travel to the client and wake requests travel back. A test sets up a folder for the
 * socket, then starts either the real server or a bare listener that misbehaves. Watch runs on a
 * thread of its own and hands what it sees to Reports, on which the test thread waits. Watch
 * returns only after a stop request, so the stop comes before the join, and the objects it refers
 * to must outlive that join.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "archive/MoverIpc.h"
#include "mover/StatusServer.h"
#include "support/TempDir.h"

namespace velmaro::testing {
namespace {

namespace fs = std::filesystem;
using archive::MoverIpc;
using archive::MoverStatus;

constexpr int GuardMs = 20'000;  // only a hung test ever waits this long
const archive::MoverIpcTimings Quick{500, 3000, 50};

// The count serves as a tag by which tests tell lines apart. The text has no line feed; tests that
// write to a raw socket add it themselves.
std::string ValidLine(int verified) {
    MoverStatus status;
    status.VerifiedJobs = verified;
    return MoverStatus::ToJsonLine(status);
}

// A private runtime folder for the socket, as a login session has.
class RuntimeFolder {
public:
    // The variable holds for the whole process, so this object must exist before a test asks for
    // SocketPath or starts a thread.
    RuntimeFolder() {
        fs::permissions(temp_.Path(), fs::perms::owner_all);
        setenv("XDG_RUNTIME_DIR", temp_.Path().c_str(), 1);
    }
    // The body runs before temp_ is destroyed, so the variable never names a folder that is
    // already deleted.
    ~RuntimeFolder() { unsetenv("XDG_RUNTIME_DIR"); }
    const fs::path& Path() const { return temp_.Path(); }

private:
    TempDir temp_;
};

// What a watch reported, in order.
class Reports {
public:
    // Runs on the Watch thread. An empty optional is stored too, because "no status" is itself a
    // report whose position matters.
    void Add(std::optional<MoverStatus> status) {
        std::lock_guard lock(mutex_);
        items_.push_back(std::move(status));
        changed_.notify_all();
    }
    // Waits until the reports satisfy the check; false after the guard time.
    template <typename Check>
    bool WaitFor(Check check) {
        std::unique_lock lock(mutex_);
        // The check runs with the mutex held and also sees reports that came before the call. It
        // must not call Add or Items, which would lock the same mutex again.
        return changed_.wait_for(lock, std::chrono::milliseconds(GuardMs), [&] { return check(items_); });
    }
    std::deque<std::optional<MoverStatus>> Items() {
        std::lock_guard lock(mutex_);
        // Returns a copy, so a test can inspect it while Watch keeps adding.
        return items_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::optional<MoverStatus>> items_;
};

int CountStatuses(const std::deque<std::optional<MoverStatus>>& items) {
    return static_cast<int>(std::count_if(items.begin(), items.end(), [](const auto& s) { return s.has_value(); }));
}

// A bare listening socket, for servers that misbehave on purpose.
int Listen(const fs::path& path) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address is zeroed and the copy stops one byte short, so the path stays terminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 4) != 0) {
        throw std::runtime_error("listen " + path.string());
    }
    return fd;
}

void SendText(int fd, const std::string& text) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that would
    // end the test program. A failed ASSERT leaves only this helper, not the calling test.
    ASSERT_EQ(send(fd, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
}

// Reads until a line feed or the end; the text read.
std::string ReadLineRaw(int fd) {
    std::string text;
    char c = 0;
    // One byte at a time, so nothing behind the line feed is taken from the socket. A read error
    // or an expired receive timeout also ends the loop, with whatever had arrived.
    while (read(fd, &c, 1) == 1) {
        text += c;
        if (c == '\n') {
            break;
        }
    }
    return text;
}

std::optional<uid_t> NobodyId() {
    // Only root may switch to another user, so without root there is no id and the tests that need
    // one are skipped.
    if (geteuid() != 0) {
        return std::nullopt;
    }
    passwd* nobody = getpwnam("nobody");
    return nobody == nullptr ? std::nullopt : std::optional<uid_t>(nobody->pw_uid);
}

TEST(MoverSocketTest, ClientFollowsTheServerAndItsWakeArrives) {
    RuntimeFolder runtime;
    std::atomic<int> wakes{0};
    std::atomic<int> verified{0};
    mover::StatusServer server(
        MoverIpc::SocketPath(), [&] { return ValidLine(verified.load()); }, [&] { ++wakes; }, 100);
    // Checked as soon as the constructor returns: by then the socket must already be limited to
    // reading and writing by its owner.
    EXPECT_EQ(fs::status(MoverIpc::SocketPath()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    Reports reports;
    archive::MoverWake wake;
    std::stop_source stop;
    std::thread watch([&] { MoverIpc::Watch([&](auto s) { reports.Add(s); }, wake, stop.get_token(), Quick); });
    // The first status proves that the link is up before the wake and the new count are tried.
    ASSERT_TRUE(reports.WaitFor([](const auto& items) { return CountStatuses(items) >= 1; }));
    wake.Request();
    // The server's callback reads this value for each line it builds, so a later line carries 7
    // over the same link.
    verified = 7;
    ASSERT_TRUE(reports.WaitFor(
        [](const auto& items) { return !items.empty() && items.back() && items.back()->VerifiedJobs == 7; }));
    // The wake went out after a line; it is no longer pending. The client
    // clears it once written, so the server may count it a moment before.
    for (int i = 0; i < 100 && (wakes.load() == 0 || wake.Pending()); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(wakes.load(), 1);
    EXPECT_FALSE(wake.Pending());
    stop.request_stop();
    watch.join();
    auto items = reports.Items();
    EXPECT_FALSE(items.back()) << "a stop reports no status once more";
    // Leaves out the last report, which is the empty one caused by the stop. An empty report
    // before it would mean that the link broke or a line was rejected.
    EXPECT_TRUE(std::all_of(items.begin(), items.end() - 1, [](const auto& s) { return s.has_value(); }));
}

TEST(MoverSocketTest, AnInvalidLineReportsNothingAndTheLinkStays) {
    RuntimeFolder runtime;
    int listener = Listen(MoverIpc::SocketPath());
    Reports reports;
    archive::MoverWake wake;
    std::stop_source stop;
    std::thread watch([&] { MoverIpc::Watch([&](auto s) { reports.Add(s); }, wake, stop.get_token(), Quick); });
    int client = accept(listener, nullptr, nullptr);
    // Three lines in one write: the first with a byte order mark and CR LF, the second no JSON,
    // the third valid. The reports must read 1, nothing, 2. As accept is called once, the third
    // can only have come over the same link.
    SendText(client, "\xEF\xBB\xBF" + ValidLine(1) + "\r\nbozuk\n" + ValidLine(2) + "\n");
    ASSERT_TRUE(reports.WaitFor([](const auto& items) { return items.size() >= 3; }));
    auto items = reports.Items();
    ASSERT_TRUE(items[0] && !items[1] && items[2]);
    EXPECT_EQ(items[0]->VerifiedJobs, 1);
    EXPECT_EQ(items[2]->VerifiedJobs, 2);
    // The peer's socket is still open here, so Watch has to leave a live link on request and not
    // wait for its end.
    stop.request_stop();
    watch.join();
    close(client);
    close(listener);
}

TEST(MoverSocketTest, AWakeThatCouldNotBeSentIsSentOnTheNextLink) {
    RuntimeFolder runtime;
    int listener = Listen(MoverIpc::SocketPath());
    Reports reports;
    archive::MoverWake wake;
    // Requested before a link exists; it has to stay pending until it has really been written.
    wake.Request();
    std::stop_source stop;
    std::thread watch([&] { MoverIpc::Watch([&](auto s) { reports.Add(s); }, wake, stop.get_token(), Quick); });
    // The first link takes no more bytes: the wake after its line fails.
    int first = accept(listener, nullptr, nullptr);
    // Closing the reading side makes the client's writes fail, while the status line sent below
    // still reaches it.
    shutdown(first, SHUT_RD);
    SendText(first, ValidLine(1) + "\n");
    // Blocks until Watch has given up the first link and connected again.
    int second = accept(listener, nullptr, nullptr);
    SendText(second, ValidLine(2) + "\n");
    timeval limit{GuardMs / 1000, 0};
    // Limits the read to 20 seconds, so a lost wake ends in a failed comparison instead of a hang.
    setsockopt(second, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    EXPECT_EQ(ReadLineRaw(second), "simdi\n");
    // The flag is cleared after the write, so the line can be read here a moment before Pending
    // turns false.
    for (int i = 0; i < 100 && wake.Pending(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_FALSE(wake.Pending());
    stop.request_stop();
    watch.join();
    close(first);
    close(second);
    close(listener);
}

TEST(MoverSocketTest, AClientWithAnOverlongLineIsDropped) {
    RuntimeFolder runtime;
    std::atomic<int> wakes{0};
    mover::StatusServer server(
        MoverIpc::SocketPath(), [] { return ValidLine(0); }, [&] { ++wakes; }, 100);
    auto client = platform::ConnectLocal(MoverIpc::SocketPath(), 1000);
    ASSERT_TRUE(client);
    std::string received;
    // Waiting for a first status makes sure the server has taken this client in before the flood
    // begins.
    ASSERT_EQ(client->Receive(received, GuardMs), platform::LocalStream::ReadResult::Data);
    // One MiB without a line feed. The result is ignored because the server may hang up anywhere
    // in the middle.
    client->SendAll(std::string(1 << 20, 's'));  // fails part-way: the server hangs up
    // The link ends, although the client never closed it.
    auto result = platform::LocalStream::ReadResult::Data;
    // Status lines that were already under way are read off first. A timeout would also end the
    // loop, which is why the result must be exactly Closed.
    while (result == platform::LocalStream::ReadResult::Data) {
        result = client->Receive(received, GuardMs);
    }
    EXPECT_EQ(result, platform::LocalStream::ReadResult::Closed);
    EXPECT_EQ(wakes.load(), 0);
    // Other clients are still served.
    auto other = platform::ConnectLocal(MoverIpc::SocketPath(), 1000);
    ASSERT_TRUE(other);
    // Only the first of the three lines is a wake: surrounding space is trimmed, but capitals and
    // a second word do not match. The count must therefore end at one.
    ASSERT_TRUE(other->SendAll("  simdi  \r\nSIMDI\nsimdi now\n"));
    std::string line;
    ASSERT_EQ(other->Receive(line, GuardMs), platform::LocalStream::ReadResult::Data);
    for (int i = 0; i < 100 && wakes.load() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(wakes.load(), 1);
}

// A process of another user connects to a server whose socket it may reach:
// the server closes it without a line. Exit code of the child: 0 when closed
// unread, 1 when it received bytes, 2 when it could not connect.
TEST(MoverSocketTest, TheServerClosesAClientOfAnotherUser) {
    auto nobody = NobodyId();
    if (!nobody) {
        GTEST_SKIP() << "needs root and a user nobody";
    }
    TempDir open;
    // The private runtime folder would keep the other user out, so this test uses a folder open to
    // all.
    fs::permissions(open.Path(), fs::perms::all);
    fs::path socket = open.Path() / "sock";
    mover::StatusServer server(
        socket, [] { return ValidLine(0); }, [] {}, 100);
    // Widens the mode set by the server, so that the connect succeeds and the refusal has to come
    // from the server's look at who is calling.
    fs::permissions(socket, fs::perms::all);
    pid_t child = fork();
    if (child == 0) {
        // The child leaves through _exit on each path, so it runs no destructors and cannot delete
        // the parent's folder or socket.
        if (setuid(*nobody) != 0) {
            _exit(3);
        }
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            _exit(2);
        }
        char byte = 0;
        // Zero means end of stream and a negative result a broken link; both count as closed
        // without a line.
        _exit(read(fd, &byte, 1) > 0 ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A socket planted by another user where the mover's would be: the client
// never believes it.
TEST(MoverSocketTest, TheClientIgnoresAServerOfAnotherUser) {
    auto nobody = NobodyId();
    if (!nobody) {
        GTEST_SKIP() << "needs root and a user nobody";
    }
    RuntimeFolder runtime;
    TempDir open;
    fs::permissions(open.Path(), fs::perms::all);
    fs::path planted = open.Path() / "sock";
    // The child writes one byte once it is listening, so the parent does not start the client
    // before the socket is there.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    if (child == 0) {
        if (setuid(*nobody) != 0) {
            _exit(3);
        }
        int listener = Listen(planted);
        chmod(planted.c_str(), 0777);
        (void)!write(ready[1], "r", 1);
        std::string line = ValidLine(9) + "\n";
        for (;;) {
            int client = accept(listener, nullptr, nullptr);
            (void)!send(client, line.data(), line.size(), MSG_NOSIGNAL);
            close(client);
        }
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    // The link puts the foreign socket under the expected name. Connecting follows it, so a
    // process of the other user answers.
    fs::create_symlink(planted, MoverIpc::SocketPath());
    Reports reports;
    archive::MoverWake wake;
    std::stop_source stop;
    std::thread watch([&] { MoverIpc::Watch([&](auto s) { reports.Add(s); }, wake, stop.get_token(), Quick); });
    // Three reports show that Watch kept trying and reporting, so the zero statuses below do not
    // come from a client that did nothing.
    EXPECT_TRUE(reports.WaitFor([](const auto& items) { return items.size() >= 3; }));
    stop.request_stop();
    watch.join();
    // The child accepts in an endless loop, so it has to be killed before it can be waited for.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_EQ(CountStatuses(reports.Items()), 0);
}

}  // namespace
}  // namespace velmaro::testing
