/*
 * Runs AtomicFile against real temporary folders: whole-file writes, verified writes, copies,
 * hashing and the removal of leftovers. A write fills a temporary file beside the target, flushes
 * it and then renames it over the target, so the tests mostly ask which bytes the target holds
 * afterwards and whether a temporary file remains. Failures are provoked by passing a
 * FaultyFileOps as the last argument; it records calls by name, fails the call whose 1-based
 * number is in FailAt, and can alter bytes on their way. Two tests use the system itself instead,
 * with a small mount that fills up and a forked writer that is killed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <regex>

#include <sys/wait.h>
#include <unistd.h>

#include "FileHelpers.h"
#include "ScopedMount.h"
#include "archive/AtomicFile.h"
#include "archive/FileErrors.h"
#include "base/Errors.h"
#include "platform/Digest.h"
#include "support/FaultyFileOps.h"
#include "support/TempDir.h"

namespace velmaro::archive {
namespace {

using testing::FaultyFileOps;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::TempLeftovers;
using testing::WriteFileBytes;

// Lower-case hex SHA-256 of zero bytes, the result WriteVerified must return when it is given no
// content.
constexpr const char* EmptySha = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

TEST(AtomicFileTest, WritesCreateTheFolderChainAndReplaceExactly) {
    TempDir dir;
    std::filesystem::path target = dir / "a/b/c/tarif.json";
    // None of a, b and c exists yet, so the write itself has to create the whole chain.
    AtomicFile::WriteAllBytes(target, "old content that is longer");
    EXPECT_EQ(ReadFileBytes(target), "old content that is longer");
    // The new text is 9 bytes in UTF-8 and the old one 26, so writing into the old file without
    // cutting it would leave a visible tail.
    AtomicFile::WriteAllText(target, "yeni şü");
    EXPECT_EQ(ReadFileBytes(target), "yeni şü");
    // Empty content is a valid write: the target must stay as a file of size 0, not vanish or keep
    // its old bytes.
    EXPECT_EQ(AtomicFile::WriteVerified(target, ""), EmptySha);
    EXPECT_TRUE(std::filesystem::exists(target));
    EXPECT_EQ(std::filesystem::file_size(target), 0u);
    EXPECT_THAT(TempLeftovers(dir.Path()), ::testing::IsEmpty());
}

TEST(AtomicFileTest, TemporaryFileSitsBesideTheTargetWithEightHexDigits) {
    TempDir dir;
    FaultyFileOps ops;
    AtomicFile::WriteAllBytes(dir / "tarif.json", "x", ops);
    // Exactly one file is created per write. It has to sit in the target's folder because a rename
    // only works within one file system.
    ASSERT_EQ(ops.Created.size(), 1u);
    std::string temp = ops.Created[0].string();
    std::string prefix = (dir / "tarif.json").string() + ".";
    ASSERT_TRUE(temp.starts_with(prefix)) << temp;
    // An accepted name is tarif.json.3f9c01ab.~vl; the ending is what CleanTemps later recognises
    // leftovers by.
    EXPECT_TRUE(std::regex_match(temp.substr(prefix.size()), std::regex("[0-9a-f]{8}\\.~vl"))) << temp;
    // Flushed to the disk before the rename, and held open (locked) until it is done.
    EXPECT_THAT(ops.Calls, ::testing::ElementsAre("CreateFolders", "CreateNew", "Write", "Sync", "Replace", "Close"));
}

TEST(AtomicFileTest, WriterExceptionLeavesTheTargetAsItWas) {
    // Unrelated to IoError and std::exception, so catching it below proves that Write passes the
    // callback's own exception through unchanged.
    struct Boom {};
    TempDir dir;
    // Covers both starting points: a target that must keep its old bytes, and one that must still
    // be absent afterwards.
    for (bool existed : {true, false}) {
        std::filesystem::path target = dir / (existed ? "var.json" : "yok.json");
        if (existed) {
            WriteFileBytes(target, "eski");
        }
        EXPECT_THROW(AtomicFile::Write(target,
                                       [](AtomicFile::Stream& stream) {
                                           // Some text is handed over before the throw, so the
                                           // abandoned write is a partial one and not merely an
                                           // empty one.
                                           stream.Write("yarım");
                                           throw Boom{};
                                       }),
                     Boom);
        EXPECT_EQ(std::filesystem::exists(target), existed);
        if (existed) {
            EXPECT_EQ(ReadFileBytes(target), "eski");
        }
    }
    EXPECT_THAT(TempLeftovers(dir.Path()), ::testing::IsEmpty());
}

// Fails every file operation of one write in turn: whichever call fails, the
// target holds exactly the old or (after a late failure) the new bytes, and
// no temporary file remains.
TEST(AtomicFileTest, FailingAnySingleFileOperationNeverDamagesTheTarget) {
    using Operation =
        std::function<void(const std::filesystem::path& target, const std::string& bytes, platform::FileOps& ops)>;
    // One way of writing, behind a common signature, so the failure loop below can treat all of
    // them alike.
    struct Case {
        const char* Name;
        Operation Run;
    };
    const std::vector<Case> cases{
        {"WriteAllBytes", [](auto& target, auto& bytes, auto& ops) { AtomicFile::WriteAllBytes(target, bytes, ops); }},
        {"WriteVerified", [](auto& target, auto& bytes, auto& ops) { AtomicFile::WriteVerified(target, bytes, ops); }},
        {"CopyVerified",
         [](auto& target, auto& bytes, auto& ops) {
             // The source is written by the test helper and not through ops, so making it does not
             // use up call numbers. It can sit beside the target because the folder exists by the
             // time Run is called.
             std::filesystem::path source = target.parent_path() / "source.bin";
             WriteFileBytes(source, bytes);
             AtomicFile::CopyVerified(source, target, ops);
         }},
    };
    const std::string oldBytes = testing::PatternBytes(3000, 1);
    // Longer than one read chunk, so copying and reading back need several reads and a failure can
    // also strike a later one.
    const std::string newBytes = testing::PatternBytes(AtomicFile::ReadChunkSize + 70000, 2);
    for (const Case& c : cases) {
        // The loop has no fixed end, since each way of writing makes its own number of calls. If a
        // run makes six calls, numbers 1 to 5 must raise, 6 is the final Close and must not, and 7
        // strikes nothing and ends the loop.
        for (int failAt = 1;; ++failAt) {
            // Folder and ops are new for each number, so neither the bytes nor the call count of
            // an earlier failure leak into this one.
            TempDir dir;
            std::filesystem::path target = dir / "job/tarif.json";
            WriteFileBytes(target, oldBytes);
            FaultyFileOps ops;
            ops.FailAt = failAt;
            bool failed = false;
            try {
                c.Run(target, newBytes, ops);
            } catch (const IoError&) {
                failed = true;
            }
            SCOPED_TRACE(std::string(c.Name) + " failing call " + std::to_string(failAt));
            EXPECT_THAT(TempLeftovers(dir.Path()), ::testing::IsEmpty());
            std::string now = ReadFileBytes(target);
            EXPECT_TRUE(now == oldBytes || now == newBytes);
            // The written file is closed after the rename; its bytes were flushed before.
            bool lastClose = failAt == static_cast<int>(ops.Calls.size()) && ops.Calls.back() == "Close";
            // A number beyond the recorded calls means that nothing was made to fail. A failing
            // final Close counts as success as well, because the new bytes are already in place
            // under the target's name.
            if (failAt > static_cast<int>(ops.Calls.size()) || lastClose) {
                EXPECT_FALSE(failed);
                EXPECT_EQ(now, newBytes);
                // Goes on instead of stopping, so that the next number also checks a run without
                // any failure.
                if (lastClose) continue;
                break;
            }
            // Reached only when a call before the final Close failed, and the caller must hear of
            // each of those as an IoError.
            EXPECT_TRUE(failed);
            // Only a failure after the rename (syncing the folder) may already show the new bytes.
            if (ops.Calls[static_cast<std::size_t>(failAt - 1)] != "Replace") {
                EXPECT_EQ(now, oldBytes);
            }
        }
    }
}

TEST(AtomicFileTest, ReplaceFailureNamesTheCallAndTheAbsoluteTarget) {
    TempDir dir;
    FaultyFileOps ops;
    ops.FailAt = 5;  // CreateFolders, CreateNew, Write, Sync, Replace
    try {
        AtomicFile::WriteAllBytes(dir / "x.json", "x", ops);
        FAIL();
    } catch (const IoError& error) {
        // A rename involves two paths; the message has to give the target the caller asked for,
        // not the temporary name.
        EXPECT_EQ(std::string(error.what()), "rename başarısız (5): " + (dir / "x.json").string());
    }
}

// The read-back check runs on the flushed temporary file, so bytes damaged on
// their way to the disk (or on the way back) never replace a good file.
TEST(AtomicFileTest, VerifiedWriteKeepsTheOldFileWhenTheReadBackDiffers) {
    // Flips the lowest bit of the first byte, so 'y' (0x79) becomes 'x' (0x78). The length stays
    // the same, which means only a comparison of content can notice it.
    auto flipFirstByte = [](std::span<std::byte> bytes) { bytes[0] ^= std::byte{0x01}; };
    // With true the temporary file itself is wrong; with false it is right but reads back wrong.
    // The check cannot tell these apart and must refuse both.
    for (bool damageOnWrite : {true, false}) {
        TempDir dir;
        std::filesystem::path target = dir / "tarif.json";
        std::filesystem::path source = dir / "kaynak.png";
        WriteFileBytes(target, "iyi eski içerik");
        WriteFileBytes(source, "yeni içerik");
        // Pass 0 writes from memory and pass 1 copies from the source file. Pass 1 needs no fresh
        // target, because pass 0 must have left the old one in place.
        for (int copy = 0; copy < 2; ++copy) {
            FaultyFileOps ops;
            (damageOnWrite ? ops.DamageWritten : ops.DamageRead) = flipFirstByte;
            try {
                if (copy == 1) {
                    AtomicFile::CopyVerified(source, target, ops);
                } else {
                    AtomicFile::WriteVerified(target, "yeni içerik", ops);
                }
                FAIL() << "no error, copy=" << copy << " damageOnWrite=" << damageOnWrite;
            } catch (const IoError& error) {
                // The target is named even for a copy, since the check concerns what was written
                // and not the source.
                EXPECT_EQ(std::string(error.what()), "geri okuma doğrulaması başarısız: " + target.string());
            }
            EXPECT_EQ(ReadFileBytes(target), "iyi eski içerik");
            EXPECT_THAT(TempLeftovers(dir.Path()), ::testing::IsEmpty());
        }
    }
}

// A copy that cannot write its target (a full disk) says so; only a failing read
// of the source is "kaynak okunamadı".
TEST(AtomicFileTest, ACopysWriteFailureIsNotBlamedOnTheSource) {
    TempDir dir;
    // Larger than the copy's buffers, so the target is written while the source is read.
    WriteFileBytes(dir / "kaynak.png", testing::PatternBytes(8 * 1024 * 1024, 3));
    // A run without failures, used only for its list of calls, from which the numbers to fail are
    // taken.
    FaultyFileOps dry;
    AtomicFile::CopyVerified(dir / "kaynak.png", dir / "a.png", dry);
    // Turns a call name into the number FailAt expects: a name found at index 2 gives 3. A name
    // that never occurs gives one more than the number of calls, so nothing fails and the
    // ADD_FAILURE below reports it.
    const auto first = [&](const char* name) {
        return static_cast<int>(std::find(dry.Calls.begin(), dry.Calls.end(), name) - dry.Calls.begin()) + 1;
    };
    for (const auto& [call, blamesSource] : {std::pair{"Write", false}, std::pair{"Read", true}}) {
        FaultyFileOps ops;
        ops.FailAt = first(call);
        // The same error code is used for both calls, so the message can only pick its side by
        // which call failed, not by the code.
        ops.Error = ENOSPC;
        try {
            AtomicFile::CopyVerified(dir / "kaynak.png", dir / "b.png", ops);
            // ADD_FAILURE does not leave the test, so the other call is still tried.
            ADD_FAILURE() << call;
        } catch (const IoError& error) {
            EXPECT_EQ(std::string(error.what()).starts_with("kaynak okunamadı"), blamesSource) << error.what();
        }
    }
}

TEST(AtomicFileTest, CopyHashesTheSourceWhileWriting) {
    TempDir dir;
    // Three full chunks and a rest of 7 bytes: a hash or a copy that dropped the short last read
    // would be caught.
    std::string bytes = testing::PatternBytes(3 * AtomicFile::ReadChunkSize + 7, 3);
    WriteFileBytes(dir / "src.bin", bytes);
    // The returned hash is compared with one computed from the bytes in memory, and the missing
    // folder "out" is created by the copy.
    EXPECT_EQ(AtomicFile::Copy(dir / "src.bin", dir / "out/a.bin"), platform::Digest::Sha256Hex(bytes));
    EXPECT_EQ(AtomicFile::CopyVerified(dir / "src.bin", dir / "out/b.bin"), platform::Digest::Sha256Hex(bytes));
    EXPECT_EQ(ReadFileBytes(dir / "out/a.bin"), bytes);
    EXPECT_EQ(ReadFileBytes(dir / "out/b.bin"), bytes);
    // Hashes the finished file from the disk again, independently of the hash that CopyVerified
    // returned.
    EXPECT_EQ(AtomicFile::Sha256File(dir / "out/b.bin"), platform::Digest::Sha256Hex(bytes));
}

TEST(AtomicFileTest, MissingFilesAreReportedAsNotFound) {
    TempDir dir;
    WriteFileBytes(dir / "hedef.bin", "eski");
    // A missing source must be noticed without harm to a target that already exists.
    EXPECT_THROW(AtomicFile::Copy(dir / "yok.bin", dir / "hedef.bin"), FileNotFoundError);
    EXPECT_EQ(ReadFileBytes(dir / "hedef.bin"), "eski");
    EXPECT_THROW(AtomicFile::Sha256File(dir / "yok.bin"), FileNotFoundError);
    // The same missing file that makes Sha256File throw is an ordinary empty result here.
    EXPECT_EQ(AtomicFile::Sha256FileOrNull(dir / "yok.bin"), std::nullopt);
    EXPECT_EQ(AtomicFile::Sha256FileOrNull(dir / "hedef.bin"), platform::Digest::Sha256Hex("eski"));
    EXPECT_THAT(TempLeftovers(dir.Path()), ::testing::IsEmpty());
}

// Hashing for a status display: a file that cannot be read is "no hash",
// but a permission problem is reported, since it needs the operator.
TEST(AtomicFileTest, HashOrNullTellsPermissionErrorsFromOtherReadErrors) {
    TempDir dir;
    WriteFileBytes(dir / "tarif.json", "x");
    struct Case {
        // The errno value the failing call reports.
        int Error;
        bool Raised;
    };
    for (const Case& c : {Case{EIO, false}, Case{ENOENT, false}, Case{EACCES, true}, Case{EPERM, true}}) {
        FaultyFileOps ops;
        // Strikes the very first file call of the hashing. The file itself exists and is readable,
        // so the result depends only on the error code.
        ops.FailAt = 1;
        ops.Error = c.Error;
        if (c.Raised) {
            EXPECT_THROW(AtomicFile::Sha256FileOrNull(dir / "tarif.json", ops), AccessDeniedError) << c.Error;
        } else {
            EXPECT_EQ(AtomicFile::Sha256FileOrNull(dir / "tarif.json", ops), std::nullopt) << c.Error;
        }
    }
}

TEST(AtomicFileTest, TargetThatIsAFolderFailsWithoutLeftovers) {
    TempDir dir;
    // The folder is given something inside, so the test can also see that its content survives.
    std::filesystem::create_directories(dir / "klasor/icinde");
    // A file cannot be renamed over a folder, so the write has to fail and take its temporary file
    // with it.
    EXPECT_THROW(AtomicFile::WriteVerified(dir / "klasor", "x"), IoError);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "klasor/icinde"));
    EXPECT_THAT(TempLeftovers(dir.Path()), ::testing::IsEmpty());
}

TEST(AtomicFileTest, CleanTempsRemovesOnlyLeftovers) {
    TempDir dir;
    // A folder that does not exist counts as nothing to clean and is not an error.
    EXPECT_EQ(AtomicFile::CleanTemps(dir / "yok"), 0);
    // The leftovers lie four levels down, one level down and at the top, so the search has to go
    // through subfolders. Two of them have no finished file beside them and must still go.
    for (const char* leftover :
         {"2024/W18/K7M-2418-0A/tarif.json.3f9c01ab.~vl", "2024/a.bin.00000000.~vl", "gonderim.json.deadbeef.~vl"}) {
        WriteFileBytes(dir / leftover, "yarım");
    }
    // The ending has to close the name and follow something: it is in the middle of a.~vl.bak,
    // runs on in b.~vlx and is the whole name in .~vl.
    for (const char* kept : {"2024/W18/K7M-2418-0A/tarif.json", "a.~vl.bak", "b.~vlx", ".~vl"}) {
        WriteFileBytes(dir / kept, "kalır");
    }
    // Neither a folder nor a link may be removed for its ending, and the file the link points to
    // must stay too.
    std::filesystem::create_directories(dir / "klasor.~vl");
    std::filesystem::create_symlink(dir / "2024/W18/K7M-2418-0A/tarif.json", dir / "link.~vl");

    EXPECT_EQ(AtomicFile::CleanTemps(dir.Path()), 3);
    EXPECT_TRUE(std::filesystem::exists(dir / "2024/W18/K7M-2418-0A/tarif.json"));
    EXPECT_TRUE(std::filesystem::exists(dir / "a.~vl.bak"));
    EXPECT_TRUE(std::filesystem::exists(dir / "b.~vlx"));
    EXPECT_TRUE(std::filesystem::exists(dir / ".~vl"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "klasor.~vl"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.~vl"));
}

// A clean-up that runs while another writer is in the middle of its write
// (the other program, or another thread) must not delete that writer's file.
TEST(AtomicFileTest, CleanTempsLeavesAFileThatIsBeingWritten) {
    TempDir dir;
    std::filesystem::path target = dir / "job/.arsivde.json";
    // Starts at a value CleanTemps does not return here, so a callback that never ran would fail
    // the check for 0.
    int cleanedDuringWrite = -1;
    AtomicFile::Write(target, [&](AtomicFile::Stream& stream) {
        stream.Write("{}");
        // Runs inside the callback, while the temporary file is open and carries a leftover's
        // name. Only its being in use tells it from a real leftover.
        cleanedDuringWrite = AtomicFile::CleanTemps(dir.Path());
    });
    EXPECT_EQ(cleanedDuringWrite, 0);
    EXPECT_EQ(ReadFileBytes(target), "{}");
    // Also while the written file is read back, between its last write and the rename.
    FaultyFileOps ops;
    // The damage hook serves only as a way in during a read; it leaves the bytes alone, so the
    // verification still passes.
    ops.DamageRead = [&](std::span<std::byte>) { cleanedDuringWrite = AtomicFile::CleanTemps(dir.Path()); };
    // If the clean-up took the temporary file away, the rename would have nothing to move and the
    // write would throw.
    EXPECT_NO_THROW(AtomicFile::WriteVerified(target, "{\"x\": 1}", ops));
    EXPECT_EQ(cleanedDuringWrite, 0);
    EXPECT_EQ(ReadFileBytes(target), "{\"x\": 1}");
}

// Returns the message of a failed CopyVerified, or an empty string when the copy succeeds.
// Exceptions other than IoError pass through to the test. Without an ops argument the copy uses
// the real file system.
std::string CopyFailure(const std::filesystem::path& source, const std::filesystem::path& target,
                        platform::FileOps& ops = platform::SystemFileOps()) {
    try {
        AtomicFile::CopyVerified(source, target, ops);
    } catch (const IoError& error) {
        return error.what();
    }
    return "";
}

// A failing copy names the side that failed: a source that cannot be read, or
// a target that cannot be written (a full archive disk is not the local file's fault).
TEST(AtomicFileTest, AFailedCopyNamesTheSideThatFailed) {
    TempDir dir;
    WriteFileBytes(dir / "kaynak.bin", testing::PatternBytes(2 * AtomicFile::ReadChunkSize, 4));
    // Records a successful copy; the failing runs below take their call numbers from its list.
    FaultyFileOps probe;
    AtomicFile::CopyVerified(dir / "kaynak.bin", dir / "hedef.bin", probe);
    struct Case {
        const char* Call;
        std::string Expected;
    };
    for (const Case& c : {Case{"Read", "kaynak okunamadı: " + (dir / "kaynak.bin").string()},
                          Case{"Write", "dosya yazılamadı: " + (dir / "hedef.bin").string()}}) {
        SCOPED_TRACE(c.Call);
        FaultyFileOps ops;
        ops.Error = ENOSPC;
        // Position in the recorded list plus one, because FailAt counts from 1.
        ops.FailAt =
            static_cast<int>(std::find(probe.Calls.begin(), probe.Calls.end(), c.Call) - probe.Calls.begin()) + 1;
        std::string message = CopyFailure(dir / "kaynak.bin", dir / "hedef.bin", ops);
        EXPECT_THAT(message, ::testing::StartsWith(c.Expected));
        // The system's own error text has to be part of the message as well, so the operator sees
        // the reason and not just the file.
        EXPECT_THAT(message, ::testing::HasSubstr(std::strerror(ENOSPC)));
    }
}

// A disk that fills up in the middle of a write.
TEST(AtomicFileTest, FullDiskKeepsTheOldFileAndLeavesNoTemporaryFile) {
    TempDir dir;
    // A separate file system limited to 1 MiB, so running out of space is real and not simulated.
    testing::ScopedMount small(dir / "kucuk", "size=1m");
    if (!small.Mounted()) {
        GTEST_SKIP() << "mounting needs root";
    }
    std::filesystem::path target = dir / "kucuk/tarif.json";
    AtomicFile::WriteVerified(target, "eski");
    // 2 MiB cannot fit into the 1 MiB mount, so this write runs out of space before the rename.
    EXPECT_THROW(AtomicFile::WriteVerified(target, testing::PatternBytes(2 * 1024 * 1024, 5)), IoError);
    // The source lies outside the small mount, where there is room for it; only the target side
    // can run full.
    WriteFileBytes(dir / "buyuk.bin", testing::PatternBytes(2 * 1024 * 1024, 6));
    EXPECT_THAT(CopyFailure(dir / "buyuk.bin", target),
                ::testing::AllOf(::testing::StartsWith("dosya yazılamadı: " + target.string()),
                                 ::testing::HasSubstr(std::strerror(ENOSPC))));
    EXPECT_EQ(ReadFileBytes(target), "eski");
    // Matters more here than elsewhere: a partial file left behind would keep the small disk full.
    EXPECT_THAT(TempLeftovers(dir / "kucuk"), ::testing::IsEmpty());
}

// Kills a child process at different moments while it rewrites one target
// over and over: the target always holds one complete version, and the
// clean-up afterwards removes every leftover.
TEST(AtomicFileTest, KilledWriterLeavesOldOrNewContent) {
    TempDir dir;
    std::filesystem::path target = dir / "job/tarif.json";
    // The versions differ in content and by 13 bytes in length, so a mixture or a cut-off file
    // matches neither hash.
    const std::vector<std::string> versions{testing::PatternBytes(2 * 1024 * 1024, 11),
                                            testing::PatternBytes(2 * 1024 * 1024 + 13, 12)};
    // Gives the target a complete version before the first child starts, so even a child killed
    // before its first rename leaves something to check.
    AtomicFile::WriteVerified(target, versions[0]);
    const std::vector<std::string> hashes{platform::Digest::Sha256Hex(versions[0]),
                                          platform::Digest::Sha256Hex(versions[1])};
    // The pause before the kill grows by 1.7 ms a round, from 1 ms in round 0 to 40.1 ms in round
    // 23, so the signal lands in different phases of the write.
    for (int round = 0; round < 24; ++round) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Has no exit, so the child never returns into the test framework. Starting at 1 makes
            // its first write the version that differs from the initial one.
            for (std::size_t i = 1;; ++i) {
                AtomicFile::WriteVerified(target, versions[i % 2]);
            }
        }
        ::usleep(static_cast<useconds_t>(1000 + round * 1700));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        // Confirms that the signal ended the child. Having waited for it also means that nobody is
        // writing when the target is hashed.
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_THAT(hashes, ::testing::Contains(AtomicFile::Sha256File(target))) << "round " << round;
        // A killed process cannot tidy up after itself, but the system has closed its files, so
        // its leftover no longer counts as in use. The number removed depends on the moment of the
        // kill and is not checked.
        AtomicFile::CleanTemps(dir.Path());
        EXPECT_THAT(TempLeftovers(dir.Path()), ::testing::IsEmpty());
    }
}

}  // namespace
}  // namespace velmaro::archive
