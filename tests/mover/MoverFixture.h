/*
 * Supplies the tests of the mover with a throwaway buffer and archive, file operations that can be
 * watched, and real child processes. A test creates the folders first, takes its options and jobs
 * from them, and afterwards compares buffer and archive as maps of relative path to hash. The
 * watched operations pass each call on to the system ones and add hooks around two of them. A
 * started program is read line by line through pipes, and its end is collected once and
 * remembered. The folders must outlive whatever still works in them, because their destructor
 * removes the whole tree.
 */
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "../archive/FileHelpers.h"
#include "archive/AtomicFile.h"
#include "archive/JobTarif.h"
#include "archive/MoverSettings.h"
#include "platform/FileOps.h"
#include "support/TempDir.h"

// POSIX leaves this declaration to the program; ChildProcess reads it to hand the current
// variables on.
extern char** environ;

namespace velmaro::testing {

namespace fs = std::filesystem;

// A local buffer with jobs and an archive root, in one temporary folder; in
// memory (/dev/shm) where there is one, because every pass flushes each file.
class MoverFolders {
public:
    // mkdtemp overwrites the six X in the string's own buffer, so the pattern holds the final
    // unique path afterwards. The error code keeps a missing /dev/shm from throwing.
    MoverFolders() {
        std::error_code error;
        fs::path base = fs::is_directory("/dev/shm", error) ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (base / "velmaro-mover-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        root_ = pattern;
    }
    ~MoverFolders() {
        // The overload with an error code does not report a failed removal by throwing, which
        // would end the program from a destructor.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    // A copy would remove the same folder a second time, under the feet of the other object.
    MoverFolders(const MoverFolders&) = delete;
    MoverFolders& operator=(const MoverFolders&) = delete;

    const fs::path& Root() const { return root_; }
    fs::path Home() const { return Root() / "home"; }
    fs::path Buffer() const { return Home() / "tampon"; }
    fs::path Tree() const { return Buffer() / "Velmaro"; }
    fs::path ArchiveRoot() const { return Root() / "arsiv"; }
    fs::path ArchiveTree() const { return ArchiveRoot() / "Velmaro"; }
    // A job and its archive copy have the same path below their trees: "K7M241801" lies in
    // 2024/W18 under both Tree() and ArchiveTree().
    fs::path JobFolder(const std::string& folder) const { return Tree() / "2024" / "W18" / folder; }
    fs::path ArchiveJob(const std::string& folder) const { return ArchiveTree() / "2024" / "W18" / folder; }

    // Also creates the archive root on disk, although it only seems to build a value. A test that
    // needs a missing root has to change the returned options.
    archive::MoverOptions Options() const {
        archive::MoverOptions options = archive::MoverSettings::Defaults(Home());
        fs::create_directories(ArchiveRoot());
        options.Root = ArchiveRoot().string();
        return options;
    }

    // A job folder "K7M24180<n>" with a record in this state created at minute n,
    // and its files: relative name → bytes.
    fs::path AddJob(int n, const std::string& state, const std::map<std::string, std::string>& files) const {
        // 1 gives "1" and 10 gives "A"; n and n + 36 would share one folder, so a test has to stay
        // within 36 jobs.
        std::string seq = std::string(1, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[n % 36]);
        fs::path folder = JobFolder("K7M24180" + seq);
        archive::JobTarif record;
        record.JobNo = "K7M-2418-0" + seq;
        record.State = state;
        // The minute equals n below 60, so a job with a larger n is younger. The deletion order of
        // the fifo policy rests on this.
        record.Created = DateTimeOffset::FromParts({2024, 5, 2}, 10, n % 60, 0, 0, 180);
        fs::create_directories(folder);
        archive::JobTarif::Save(record, folder);
        for (const auto& [name, bytes] : files) {
            WriteFileBytes(folder / name, bytes);
        }
        return folder;
    }

    // Every file below a folder with its bytes' hash, by relative path.
    static std::map<std::string, std::string> Hashes(const fs::path& folder) {
        std::map<std::string, std::string> hashes;
        // A missing folder gives an empty map, so a test can look at a deleted job without asking
        // first. An empty folder looks the same.
        if (!fs::exists(folder)) {
            return hashes;
        }
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (entry.is_regular_file()) {
                // The key uses forward slashes and is relative, which makes maps of two different
                // roots directly comparable.
                hashes[entry.path().lexically_relative(folder).generic_string()] =
                    archive::AtomicFile::Sha256File(entry.path());
            }
        }
        return hashes;
    }

private:
    fs::path root_;
};

// The real file operations, with a look at every replacing move.
class WatchedFileOps final : public platform::FileOps {
public:
    // Both hooks are empty at first and are then skipped; a test sets only the one it needs.
    std::function<void(const fs::path& target)> AfterReplace;
    std::function<void(const fs::path& file)> BeforeOpenRead;
    platform::FileHandle CreateNew(const fs::path& path) override { return real_.CreateNew(path); }
    platform::FileHandle OpenRead(const fs::path& path) override {
        if (BeforeOpenRead) {
            BeforeOpenRead(path);
        }
        return real_.OpenRead(path);
    }
    void Write(platform::FileHandle file, std::span<const std::byte> bytes) override { real_.Write(file, bytes); }
    std::size_t Read(platform::FileHandle file, std::span<std::byte> bytes) override { return real_.Read(file, bytes); }
    void Sync(platform::FileHandle file) override { real_.Sync(file); }
    void DropCache(platform::FileHandle file) override { real_.DropCache(file); }
    void Close(platform::FileHandle file) override { real_.Close(file); }
    void Replace(const fs::path& from, const fs::path& to) override {
        // The real move comes first, so the hook already finds the new content under the target
        // name. If the move throws, the hook is not called.
        real_.Replace(from, to);
        if (AfterReplace) {
            AfterReplace(to);
        }
    }
    bool Remove(const fs::path& path) override { return real_.Remove(path); }
    bool RemoveIfUnused(const fs::path& path) override { return real_.RemoveIfUnused(path); }
    void CreateFolders(const fs::path& path) override { real_.CreateFolders(path); }

private:
    platform::FileOps& real_ = platform::SystemFileOps();
};

// A started program with its standard output and error on pipes.
class ChildProcess {
public:
    // Starts the program with its output on two new pipes and with this process's environment, in
    // which the given variables replace those of the same name.
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const std::map<std::string, std::string>& environment) {
        int out[2];
        int err[2];
        // The close-on-exec flag keeps the pipe ends out of every started program; the adddup2
        // copies on 1 and 2 do not carry the flag and stay open in the child.
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        std::vector<std::string> texts{program};
        texts.insert(texts.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        // Pointers are taken only once the vector is complete, because a later insertion could
        // move the strings and leave argv dangling. The same holds for envTexts below.
        for (auto& text : texts) {
            argv.push_back(text.data());
        }
        argv.push_back(nullptr);
        std::map<std::string, std::string> merged;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            std::string text(*entry);
            auto equals = text.find('=');
            // With no '=' the position is npos, and substr(0, npos) takes the whole entry as the
            // name.
            merged[text.substr(0, equals)] = equals == std::string::npos ? "" : text.substr(equals + 1);
        }
        for (const auto& [name, value] : environment) {
            merged[name] = value;
        }
        std::vector<std::string> envTexts;
        for (const auto& [name, value] : merged) {
            envTexts.push_back(name + "=" + value);
        }
        std::vector<char*> envp;
        for (auto& text : envTexts) {
            envp.push_back(text.data());
        }
        envp.push_back(nullptr);
        // No search through PATH takes place, so the program must be given as a path. The null
        // entries pushed last end both arrays.
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) {
            throw std::runtime_error("spawn " + program);
        }
        posix_spawn_file_actions_destroy(&actions);
        // The parent must give up its write ends; while it held them, a read would never see the
        // end of the stream after the child's exit.
        close(out[1]);
        close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }
    ~ChildProcess() {
        // Only a child that was not yet waited for is killed. Once it is collected, its pid may
        // belong to another process.
        if (pid_ > 0 && !exit_) {
            kill(pid_, SIGKILL);
            Wait();
        }
        close(out_);
        close(err_);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return pid_; }

    // The next line of standard output; nothing when the stream ends first or
    // nothing comes for a long time (a hung program fails its test, not the run).
    std::optional<std::string> ReadLine(int limitMs = 60'000) {
        // One deadline covers the whole line, so output that trickles in without a newline cannot
        // extend the wait.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        while (true) {
            auto end = outText_.find('\n');
            if (end != std::string::npos) {
                // From "a\nb" this returns "a" without its newline and keeps "b" for the next
                // call.
                std::string line = outText_.substr(0, end);
                outText_.erase(0, end + 1);
                return line;
            }
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd entry{out_, POLLIN, 0};
            // A closed stream also wakes poll; the read below then returns 0 and the result is
            // empty. An unfinished last line stays in outText_ for RestOfOutput().
            if (left.count() <= 0 || poll(&entry, 1, static_cast<int>(left.count())) <= 0) {
                return std::nullopt;
            }
            char buffer[4096];
            ssize_t got = read(out_, buffer, sizeof buffer);
            if (got <= 0) {
                return std::nullopt;
            }
            outText_.append(buffer, static_cast<std::size_t>(got));
        }
    }

    // Waits for the end; the exit code, or 128 + signal.
    int Wait() {
        // The result is kept because a pid can be collected only once; later calls and the
        // destructor use the stored value.
        if (!exit_) {
            int status = 0;
            while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
            // A child ended by SIGKILL, signal 9, gives 128 + 9 = 137.
            exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return *exit_;
    }

    // The rest of standard error (after the program ended).
    std::string Errors() {
        // Reads up to the end of the stream, so it blocks as long as a process still holds the
        // write end.
        std::string text;
        char buffer[4096];
        ssize_t got = 0;
        while ((got = read(err_, buffer, sizeof buffer)) > 0) {
            text.append(buffer, static_cast<std::size_t>(got));
        }
        return text;
    }

    std::string RestOfOutput() {
        // Starts with what ReadLine() had already taken from the pipe but not returned; without it
        // those bytes would be missing from the result.
        std::string text = outText_;
        char buffer[4096];
        ssize_t got = 0;
        while ((got = read(out_, buffer, sizeof buffer)) > 0) {
            text.append(buffer, static_cast<std::size_t>(got));
        }
        outText_.clear();
        return text;
    }

private:
    pid_t pid_ = 0;
    int out_ = -1;
    int err_ = -1;
    std::string outText_;
    // Empty until Wait() has collected the child.
    std::optional<int> exit_;
};

}  // namespace velmaro::testing
