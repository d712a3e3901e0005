/*
 * Runs the file services against real files in a temporary folder that each test makes for itself.
 * The tests follow a file from its exclusive creation through writing and closing to its
 * replacement or removal, and check the state on disk after each outcome as well as the returned
 * value. One test sets a clean-up thread against a writer to look for a gap between creating a
 * file and holding it. The last ones cover narrowing permissions and the form in which failed
 * system calls are reported.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <functional>
#include <system_error>
#include <thread>

#include "base/Errors.h"
#include "platform/FileMoves.h"
#include "platform/FileOps.h"
#include "platform/SystemError.h"
#include "support/TempDir.h"

namespace velmaro::platform {
namespace {

namespace fs = std::filesystem;

// Only a view: the text must outlive the call that uses it, as the string literals here do.
std::span<const std::byte> Bytes(std::string_view text) {
    return std::as_bytes(std::span<const char>(text.data(), text.size()));
}

std::string ReadAll(FileOps& ops, const fs::path& path) {
    FileHandle file = ops.OpenRead(path);
    std::string text;
    // The tiny buffer forces several reads even for short files: the 4 bytes of "eski" need at
    // least two. A read of 0 bytes ends the loop.
    std::byte chunk[3];
    while (std::size_t got = ops.Read(file, chunk)) {
        text.append(reinterpret_cast<const char*>(chunk), got);
    }
    ops.Close(file);
    return text;
}

TEST(FileOpsTest, CreateNewIsExclusiveAndReplaceSwapsTheWholeFile) {
    testing::TempDir dir;
    FileOps& ops = SystemFileOps();
    { std::ofstream(dir / "hedef") << "eski"; }
    try {
        ops.CreateNew(dir / "hedef");
        FAIL();
    } catch (const IoError& error) {
        EXPECT_EQ(error.Code(), std::errc::file_exists);
    }
    // The refused creation must not have emptied the existing file either.
    EXPECT_EQ(ReadAll(ops, dir / "hedef"), "eski");

    FileHandle file = ops.CreateNew(dir / "gecici");
    ops.Write(file, Bytes("yeni içerik"));
    // Contents are synced before the rename, so the final name does not come to lead to data that
    // is still only in memory. The cache is dropped after the sync because Linux cannot discard
    // pages that are not yet written back.
    ops.Sync(file);
    ops.DropCache(file);
    ops.Close(file);
    ops.Replace(dir / "gecici", dir / "hedef");
    EXPECT_EQ(ReadAll(ops, dir / "hedef"), "yeni içerik");
    EXPECT_FALSE(fs::exists(dir / "gecici"));
    // The first replacement used up the source name, so repeating it reports a missing file.
    EXPECT_THROW(ops.Replace(dir / "gecici", dir / "hedef"), FileNotFoundError);
    EXPECT_THROW(ops.OpenRead(dir / "yok"), FileNotFoundError);
}

// A file that a writer holds open is in use; once closed it may be removed.
TEST(FileOpsTest, RemoveIfUnusedSkipsFilesThatAreBeingWritten) {
    testing::TempDir dir;
    FileOps& ops = SystemFileOps();
    FileHandle file = ops.CreateNew(dir / "a.~vl");
    EXPECT_FALSE(ops.RemoveIfUnused(dir / "a.~vl"));
    EXPECT_TRUE(fs::exists(dir / "a.~vl"));
    ops.Close(file);
    EXPECT_TRUE(ops.RemoveIfUnused(dir / "a.~vl"));
    EXPECT_FALSE(fs::exists(dir / "a.~vl"));
    // A file that is already gone gives false from both calls, not an exception.
    EXPECT_FALSE(ops.RemoveIfUnused(dir / "a.~vl"));
    EXPECT_FALSE(ops.Remove(dir / "a.~vl"));
}

// Another process's clean-up may try a temporary file at the very moment a writer
// creates it: the writer must still end up holding the file that its name leads to.
TEST(FileOpsTest, AFileJustCreatedIsNeverTakenByAConcurrentCleanUp) {
    testing::TempDir dir;
    FileOps& ops = SystemFileOps();
    std::atomic<bool> done = false;
    // The folder changes while it is being listed, so errors here are expected and ignored. One
    // that left the thread function would end the whole test program.
    std::thread cleanUp([&] {
        while (!done) {
            try {
                for (const fs::directory_entry& entry : fs::directory_iterator(dir.Path()))
                    ops.RemoveIfUnused(entry.path());
            } catch (const std::exception&) {
            }
        }
    });
    // The loop stops at the first loss, since one is enough to fail the test.
    int lost = 0;
    for (int i = 0; i < 10000 && lost == 0; ++i) {
        // Writers take a new random name for each file; so does this one.
        const fs::path path = dir / ("b" + std::to_string(i) + ".~vl");
        try {
            FileHandle file = ops.CreateNew(path);
            ops.Write(file, Bytes("yazılıyor"));
            // Reads through the name, not the open handle: a handle would still work after its
            // name was removed. A vanished name makes the open throw, which the catch below counts
            // as lost.
            if (ReadAll(ops, path) != "yazılıyor") ++lost;
            ops.Close(file);
        } catch (const IoError& error) {
            ADD_FAILURE() << "attempt " << i << ": " << error.what();
            ++lost;
        }
        ops.Remove(path);
    }
    // Set before the join, or the clean-up loop would never end.
    done = true;
    cleanUp.join();
    EXPECT_EQ(lost, 0);
}

TEST(FileOpsTest, CreateFoldersMakesTheChainAndFailsOnAFile) {
    testing::TempDir dir;
    FileOps& ops = SystemFileOps();
    ops.CreateFolders(dir / "a/b/c");
    EXPECT_TRUE(fs::is_directory(dir / "a/b/c"));
    { std::ofstream(dir / "dosya") << "x"; }
    // A regular file cannot be a parent folder, so the chain fails at "dosya".
    EXPECT_THROW(ops.CreateFolders(dir / "dosya/alt"), IoError);
}

// Every failed system call leaves the platform layer as one of the system's error
// kinds, with the code and one message form, whichever service raised it.
fs::perms Mode(const fs::path& path) {
    // symlink_status looks at a link itself instead of following it, and the mask keeps only the
    // read, write and execute bits.
    return fs::symlink_status(path).permissions() & fs::perms::all;
}

// Files and folders of the user lose every access of others; what is already
// private, and a link (whose target may be anyone's), stay as they are.
TEST(FileOpsTest, RestrictToOwnerTakesOthersAccessAway) {
    testing::TempDir dir;
    { std::ofstream(dir / "acik") << "x"; }
    { std::ofstream(dir / "ozel") << "x"; }
    fs::create_directory(dir / "klasor");
    fs::create_symlink(dir / "acik", dir / "bag");
    // Modes are set explicitly so that the umask of the test run does not matter. Here 0646 should
    // become 0600, and the folder's 0755 should become 0700.
    fs::permissions(dir / "acik", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                      fs::perms::others_read | fs::perms::others_write);
    fs::permissions(dir / "ozel", fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(dir / "klasor", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
    const fs::perms linkTarget = Mode(dir / "acik");

    // The link is tried before the loop, while its target still has the wide mode. Once "acik" is
    // narrowed, a change made through the link would go unnoticed.
    EXPECT_FALSE(RestrictToOwner(dir / "bag"));
    EXPECT_EQ(Mode(dir / "acik"), linkTarget);
    struct Case {
        const char* Name;
        bool Narrowed;
        fs::perms After;
    };
    // The result tells whether anything was taken away, so an already private file gives false. A
    // missing path also gives false without throwing, and its After value is not compared.
    for (const Case& c : {Case{"acik", true, fs::perms::owner_read | fs::perms::owner_write},
                          Case{"ozel", false, fs::perms::owner_read | fs::perms::owner_write},
                          Case{"klasor", true, fs::perms::owner_all}, Case{"yok", false, fs::perms::none}}) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(RestrictToOwner(dir / c.Name), c.Narrowed);
        if (fs::exists(dir / c.Name)) {
            EXPECT_EQ(Mode(dir / c.Name), c.After);
        }
    }
}

TEST(SystemErrorTest, FailedCallsBecomeTheSystemsErrorKinds) {
    testing::TempDir dir;
    { std::ofstream(dir / "var") << "x"; }
    struct Case {
        const char* Name;
        std::function<void()> Call;
        std::errc Code;
        std::string Message;
        // A plain function pointer is enough because the kind checks below capture nothing, while
        // Call needs std::function for the lambdas that capture dir.
        bool (*IsKind)(const IoError&);
    };
    const auto notFound = [](const IoError& e) { return dynamic_cast<const FileNotFoundError*>(&e) != nullptr; };
    const auto denied = [](const IoError& e) { return dynamic_cast<const AccessDeniedError*>(&e) != nullptr; };
    // Plain means an IoError that is neither of the two special kinds.
    const auto plain = [](const IoError& e) {
        return dynamic_cast<const FileNotFoundError*>(&e) == nullptr &&
               dynamic_cast<const AccessDeniedError*>(&e) == nullptr;
    };
    // Messages hold the operation, the error number with the system's text, and the path if there
    // is one. Moving "var" onto itself must be refused, although an ordinary rename of a file to
    // its own name succeeds and does nothing. The last two rows raise the error directly, as such
    // failures are hard to provoke on demand.
    const Case cases[] = {
        {"open a missing file", [&] { SystemFileOps().OpenRead(dir / "yok"); }, std::errc::no_such_file_or_directory,
         "open başarısız (2, No such file or directory): " + (dir / "yok").string(), notFound},
        {"create over a file", [&] { SystemFileOps().CreateNew(dir / "var"); }, std::errc::file_exists,
         "create başarısız (17, File exists): " + (dir / "var").string(), plain},
        {"move onto a file", [&] { MoveNoReplace(dir / "var", dir / "var"); }, std::errc::file_exists,
         "rename başarısız (17, File exists): " + (dir / "var").string(), plain},
        {"refused call", [] { ThrowSystemError(EACCES, "open", "/kilitli"); }, std::errc::permission_denied,
         "open başarısız (13, Permission denied): /kilitli", denied},
        {"call without a path", [] { ThrowSystemError(EIO, "read"); }, std::errc::io_error,
         "read başarısız (5, Input/output error)", plain},
    };
    for (const Case& c : cases) {
        try {
            c.Call();
            // Reached only when the call returns normally, which would otherwise pass unnoticed.
            ADD_FAILURE() << c.Name << ": no error";
        } catch (const IoError& error) {
            EXPECT_EQ(error.Code(), c.Code) << c.Name;
            EXPECT_EQ(error.what(), c.Message) << c.Name;
            EXPECT_TRUE(c.IsKind(error)) << c.Name;
        }
    }
}

}  // namespace
}  // namespace velmaro::platform
