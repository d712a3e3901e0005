/*
 * Runs a real cupsd as a child process for as long as one object lives. The constructor builds the
 * folder tree, sets its permissions, writes the configuration, cleans the environment, starts the
 * scheduler and returns only once the port answers. Queues are then set up through the CUPS
 * command line tools, which are pointed at that port, and printed data ends up in a file that a
 * test can read back. A tool that fails raises an exception, so a test does not go on with a
 * half-made queue.
 */
#pragma once

// A CUPS scheduler of the test's own on 127.0.0.1: its own configuration, spool,
// log and output folders in a temporary tree, a free port, file: queues with the
// fixture PPD. Stopped by its process id when the object goes.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// POSIX leaves this declaration to the program. Passing it to the spawn call hands children the
// variables as changed in the constructor.
extern char** environ;

namespace velmaro::print::sheets {

class PrivateCupsd {
public:
    PrivateCupsd() : root_(MakeRoot()), port_(FreePort()) {
        namespace fs = std::filesystem;
        for (const char* folder : {"etc", "spool/tmp", "cache", "state", "log", "out", "home"}) {
            fs::create_directories(root_ / folder);
        }
        // The scheduler drops to user lp for filters and file: output.
        Spawn({"chown", "-R", "root:lp", (root_ / "spool").string(), (root_ / "cache").string(),
               (root_ / "state").string()});
        fs::permissions(root_ / "spool", fs::perms::owner_all | fs::perms::group_all);
        fs::permissions(root_ / "spool/tmp", fs::perms::owner_all | fs::perms::group_all);
        // This folder is not in the chown above, so it is opened to everyone for the lp user to
        // create output files in.
        fs::permissions(root_ / "out", fs::perms::all);
        // mkdtemp makes the folder with access for its owner alone. Without read and search rights
        // for others, lp could not reach the spool and output folders beneath it.
        fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
        WriteConfiguration();
        // libcups reads the user's default printer from ~/.cups and these variables.
        setenv("HOME", (root_ / "home").c_str(), 1);
        unsetenv("LPDEST");
        unsetenv("PRINTER");
        unsetenv("CUPS_SERVER");
        // With -f the scheduler stays in the foreground, so this id belongs to the scheduler
        // itself and not to a parent that forks and exits. The later waits and the final signal
        // depend on that.
        pid_ = Start(
            {"cupsd", "-f", "-c", (root_ / "etc/cupsd.conf").string(), "-s", (root_ / "etc/cups-files.conf").string()});
        WaitUntilListening();
    }

    ~PrivateCupsd() {
        // The guard matters because kill with -1 would signal every process the caller may signal.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            // Waiting reaps the child and makes sure it has stopped writing before its folders are
            // removed.
            waitpid(pid_, &status, 0);
        }
        // The overload with an error code keeps a failed removal from throwing out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    // A copy would stop the same process and delete the same tree a second time.
    PrivateCupsd(const PrivateCupsd&) = delete;
    PrivateCupsd& operator=(const PrivateCupsd&) = delete;

    std::string Server() const { return "127.0.0.1:" + std::to_string(port_); }
    std::filesystem::path Output(const std::string& queue) const { return root_ / "out" / (queue + ".prn"); }
    std::filesystem::path Root() const { return root_; }

    // A file: queue with the fixture PPD, enabled and accepting jobs.
    void AddQueue(const std::string& name, const std::string& ppd) {
        // The -E has to follow -p, where it enables the queue and lets it accept jobs; ahead of -p
        // it would ask for encryption instead.
        Spawn({"lpadmin", "-h", Server(), "-p", name, "-E", "-v", "file://" + Output(name).string(), "-P",
               std::string(VELMARO_SOURCE_DIR) + "/tests/print/fixtures/" + ppd});
    }
    void SetDefault(const std::string& name) { Spawn({"lpadmin", "-h", Server(), "-d", name}); }
    // A disabled queue still takes jobs but does not print them, while a rejecting queue turns new
    // jobs away.
    void Stop(const std::string& name) { Spawn({"cupsdisable", "-h", Server(), name}); }
    void Reject(const std::string& name) { Spawn({"cupsreject", "-h", Server(), name}); }

private:
    static std::filesystem::path MakeRoot() {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmaro-cupsd-XXXXXX").string();
        // mkdtemp writes the chosen name over the six X characters, so it needs the string's own
        // writable buffer.
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        return pattern;
    }

    // Binding to port 0 lets the kernel pick an unused port, getsockname reads the choice back,
    // and closing the socket frees the port for the scheduler.
    static int FreePort() {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        close(fd);
        return ntohs(address.sin_port);
    }

    void WriteConfiguration() const {
        const std::string r = root_.string();
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the scheduler reads it.
        std::ofstream(root_ / "etc/cups-files.conf")
            << "FileDevice Yes\nServerRoot " << r << "/etc\nRequestRoot " << r << "/spool\nTempDir " << r
            << "/spool/tmp\nCacheDir " << r << "/cache\nStateDir " << r << "/state\nErrorLog " << r
            << "/log/error_log\nAccessLog " << r << "/log/access_log\nPageLog " << r
            << "/log/page_log\nDataDir /usr/share/cups\nServerBin /usr/lib/cups\nUser lp\nGroup lp\n"
               "SystemGroup root\nSandboxing Relaxed\n";
        std::ofstream(root_ / "etc/cupsd.conf")
            << "Listen 127.0.0.1:" << port_ << "\nBrowsing Off\nWebInterface No\nLogLevel info\n"
            << "DefaultAuthType None\n"
               "<Location />\n  Order allow,deny\n  Allow from 127.0.0.1\n</Location>\n"
               "<Location /admin>\n  Order allow,deny\n  Allow from 127.0.0.1\n</Location>\n"
               "<Policy default>\n  JobPrivateValues none\n  <Limit All>\n    Order deny,allow\n  </Limit>\n"
               "</Policy>\n";
    }

    // Returns without waiting, so the caller has to reap the process. The argument pointers borrow
    // from args, and the null at the end marks where the list stops.
    static pid_t Start(const std::vector<std::string>& args) {
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // The tools' chatter (such as lpadmin's notes on PPD drivers) stays out of
        // the test output.
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        // The spawn call returns its error number directly and does not report through errno.
        const int failed = posix_spawnp(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&quiet);
        if (failed != 0) throw std::runtime_error("cannot start " + args[0]);
        return pid;
    }

public:
    // Runs a program with an argument list (no shell) and waits for it.
    static void Spawn(const std::vector<std::string>& args) {
        const pid_t pid = Start(args);
        int status = 0;
        waitpid(pid, &status, 0);
        // The exit code has meaning only after a normal exit, so that is tested first; death by a
        // signal counts as failure too.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(args[0] + " failed");
    }

private:
    void WaitUntilListening() const {
        // At most 400 tries with pauses of 50 ms, about 20 seconds in total.
        for (int attempt = 0; attempt < 400; ++attempt) {
            const int fd = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<uint16_t>(port_));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            const bool up = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            close(fd);
            if (up) return;
            int status = 0;
            // With WNOHANG the call gives 0 while the scheduler runs and its id once it has
            // exited, so a bad configuration fails at once and not after the full wait.
            if (waitpid(pid_, &status, WNOHANG) == pid_) throw std::runtime_error("cupsd exited at start");
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        throw std::runtime_error("cupsd did not start listening");
    }

    std::filesystem::path root_;
    int port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace velmaro::print::sheets
