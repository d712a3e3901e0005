/*
 * Starts other programs in two ways and looks for running ones. RunTool ties a child's output to
 * two pipes, reads them until they end, then waits for the exit, all under one deadline; past it
 * the child's process group is killed and the child reaped. SpawnDetached gives the child its own
 * session and null streams, and leaves the reaping to a background thread. ProcessRunning searches
 * /proc instead and shares nothing with the other two.
 */
#include "platform/ToolProcess.h"

#include "platform/ProgramSpawnPosix.h"
#include "platform/SystemError.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <optional>
#include <thread>

// POSIX leaves this declaration to the program. Passing it on gives the children this process's
// environment.
extern char** environ;

namespace velmaro::platform {
namespace {

// Owns both ends of a pipe. An end is set to -1 once closed, so closing it early and again in the
// destructor closes the descriptor once.
class Pipe {
public:
    Pipe() {
        // Close-on-exec keeps these descriptors out of started programs; a child gets only the
        // copies made onto its streams.
        if (::pipe2(ends_.data(), O_CLOEXEC) != 0) {
            ends_ = {-1, -1};
        }
    }
    ~Pipe() {
        CloseRead();
        CloseWrite();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    bool Ok() const { return ends_[0] >= 0; }
    int Read() const { return ends_[0]; }
    int Write() const { return ends_[1]; }
    void CloseRead() { CloseEnd(0); }
    void CloseWrite() { CloseEnd(1); }

private:
    void CloseEnd(int index) {
        if (ends_[static_cast<std::size_t>(index)] >= 0) {
            ::close(ends_[static_cast<std::size_t>(index)]);
            ends_[static_cast<std::size_t>(index)] = -1;
        }
    }
    std::array<int, 2> ends_{-1, -1};
};

// The pointers borrow from the given strings, which must stay alive and unchanged until the spawn
// call returns. The closing null marks the end of the list.
std::vector<char*> ArgumentVector(const std::string& tool, const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(tool.c_str()));
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    return argv;
}

// Reads both pipes until they end or the deadline passes; false at the deadline.
bool Drain(Pipe& out, Pipe& err, std::string& outText, std::string& errText,
           std::chrono::steady_clock::time_point deadline) {
    // Both pipes are watched together: if one were read to its end first, a tool that filled the
    // other would block and never finish.
    std::array<pollfd, 2> entries{pollfd{out.Read(), POLLIN, 0}, pollfd{err.Read(), POLLIN, 0}};
    std::array<std::string*, 2> texts{&outText, &errText};
    while (entries[0].fd >= 0 || entries[1].fd >= 0) {
        // The time left is cut to whole milliseconds, so less than one counts as passed.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        int ready = ::poll(entries.data(), entries.size(), static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready < 0) {
            return false;
        }
        for (std::size_t i = 0; i < entries.size(); ++i) {
            // A closed pipe reports a hang-up and not always readable data, so any event leads to
            // a read, which then sees the end.
            if (entries[i].fd < 0 || entries[i].revents == 0) {
                continue;
            }
            char buffer[4096];
            ssize_t got = ::read(entries[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                texts[i]->append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                // poll ignores negative descriptors, so the finished pipe drops out while the
                // other goes on. The loop ends when both are -1.
                entries[i].fd = -1;
            }
        }
    }
    return true;
}

// Waits for the child's end until the deadline; nothing when it did not end.
std::optional<int> WaitExit(pid_t pid, std::chrono::steady_clock::time_point deadline) {
    while (true) {
        int status = 0;
        // waitpid has no time limit of its own, so the state is asked for without blocking every 5
        // ms. Asking before looking at the clock still reports a child that ended right at the
        // deadline.
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            // A child ended by SIGKILL, signal 9, gives 128 + 9 = 137.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (done < 0 && errno != EINTR) {
            return -2;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

ToolResult RunTool(const std::string& tool, const std::vector<std::string>& arguments, int limitMs) {
    Pipe out;
    Pipe err;
    if (!out.Ok() || !err.Ok()) {
        return {std::strerror(errno), -2};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out.Write(), 1);
    posix_spawn_file_actions_adddup2(&actions, err.Write(), 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 means a new group with the child's own id, which is what lets the kill below reach
    // the tool's children too.
    posix_spawnattr_setpgroup(&attributes, 0);
    std::vector<char*> argv = ArgumentVector(tool, arguments);
    pid_t pid = 0;
    int started = ::posix_spawnp(&pid, tool.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The parent's write ends must be closed before reading; while one is open the pipes never end
    // and each run would last until the deadline.
    out.CloseWrite();
    err.CloseWrite();
    // posix_spawnp returns the error number itself, so errno is not consulted.
    if (started != 0) {
        return {std::strerror(started), -2};
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    std::string outText;
    std::string errText;
    std::optional<int> code;
    // The output is read before the exit is awaited, since a tool blocked on a full pipe cannot
    // exit. A process that inherited the pipes and still holds them keeps the reading going after
    // the tool itself has ended.
    if (Drain(out, err, outText, errText, deadline)) {
        code = WaitExit(pid, deadline);
    }
    // No code means that the reading or the waiting ran out of time. The child has not been reaped
    // yet, so its id still belongs to it.
    if (!code) {
        ::kill(-pid, SIGKILL);
        int status = 0;
        // SIGKILL cannot be caught, so this wait has no limit; it is repeated only when a signal
        // interrupts it.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return {"zaman aşımı", -1};
    }
    return {outText + errText, *code};
}

int StartProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
    const std::string path = program.string();
    // By convention the first argument is the program itself.
    std::vector<std::string> argv{path};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return posix::SpawnDetached(path, std::move(argv), program.parent_path());
}

namespace posix {

int SpawnDetached(const std::string& path, std::vector<std::string> argv, const std::filesystem::path& workingFolder,
                  int keepOpen) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // A descriptor duplicated onto itself loses its close-on-exec flag in the
    // child only.
    if (keepOpen >= 0) posix_spawn_file_actions_adddup2(&actions, keepOpen, keepOpen);
    const std::string folder = workingFolder.string();
    // The folder changes in the child only; this process keeps its own.
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    std::vector<char*> pointers;
    // The pointers lead into this function's own copy of the arguments, which must not be changed
    // before the spawn.
    for (auto& text : argv)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    pid_t pid = 0;
    const int started = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // Thrown before the reaping thread is made, since a failed start leaves no child to wait for.
    if (started != 0) ThrowSystemError(started, "start", path);
    // Reaped in the background so that the program leaves no zombie behind.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return pid;
}

}  // namespace posix

void StartDetached(const std::filesystem::path& program) {
    try {
        StartProgram(program, {});
    } catch (const std::exception&) {
        // The caller looks for the program later; a failed start shows there.
    }
}

bool ProcessRunning(std::string_view name) {
    // With an error code, a /proc that cannot be opened gives an empty loop and the answer false,
    // not an exception.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string pid = entry.path().filename().string();
        // Only the all-digit names in /proc are processes.
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        struct stat info {};
        // The owner of the folder is the process's effective user. A failing stat usually means
        // that the process ended after it was listed.
        if (::stat(entry.path().c_str(), &info) != 0 || info.st_uid != ::geteuid()) {
            continue;
        }
        std::ifstream comm(entry.path() / "comm");
        std::string command;
        // Linux cuts a program's name in comm to 15 characters, so a longer name finds no match.
        if (std::getline(comm, command) && command == name) {
            return true;
        }
    }
    return false;
}

}  // namespace velmaro::platform
