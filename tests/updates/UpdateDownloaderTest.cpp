/*
 * Downloads installers from a local HTTPS server into temporary folders and checks that a target
 * file appears only when its size and SHA-256 match the manifest entry. The fixture describes one
 * random payload in an UpdateFile, and each test changes either what the server sends, what the
 * entry claims, what already lies in the folder or which file operation fails. After a failure the
 * tests look for leftover ".part" files and for a target that should not exist. The later tests
 * call the verification, file name and cleanup helpers directly, without a server.
 */
#include "updates/UpdateDownloader.h"

#include "platform/HeldProgram.h"
#include "support/FaultyFileOps.h"
#include "support/TempDir.h"
#include "updates/LocalHttpsServer.h"
#include "updates/TestSigner.h"
#include "updates/UpdateChecker.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace velmaro::updates {
namespace {

namespace fs = std::filesystem;
using testing::LocalHttpsServer;
using testing::Route;
using testing::TempDir;

// Size of the payload and of the manifest entry. The size messages expected below are built around
// it, such as 99999 against 100000.
constexpr std::int64_t kSize = 100000;

// std::mt19937 gives the same sequence for the same seed everywhere, so a failing run can be
// repeated with identical bytes. Another seed gives other content of the same length.
std::string RandomBytes(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(count, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(random() & 0xff);
    }
    return bytes;
}

// Hashes with OpenSSL directly, so the expected digest does not come from the code under test.
std::string Sha256Hex(const std::string& bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    return testing::ToHex(std::span<const std::uint8_t>(digest, sizeof digest));
}

// A file that cannot be opened reads as an empty string, which then fails the comparison with the
// payload.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void WriteAll(const fs::path& path, const std::string& content) {
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the next line runs. Existing content is replaced.
    std::ofstream(path, std::ios::binary) << content;
}

std::string ToUpper(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
    return text;
}

class UpdateDownloaderTest : public ::testing::Test {
protected:
    // The download client's limits, with the overall time limit and the low-speed
    // window chosen by the test.
    UpdateDownloader Downloader(std::chrono::milliseconds timeout = std::chrono::seconds(30),
                                std::chrono::seconds lowSpeedTime = std::chrono::seconds(0)) const {
        HttpClientOptions options = server_.ClientOptions();
        options.Timeout = timeout;
        // The byte rate is taken from the built-in client, so the stall tests use the real
        // threshold and shorten only the window.
        options.LowSpeedBytesPerSecond = UpdateDownloader::SharedClient()->Options().LowSpeedBytesPerSecond;
        options.LowSpeedTime = lowSpeedTime;
        return UpdateDownloader(std::make_shared<const HttpClient>(options), "Velmaro/1.2.3");
    }
    // Size and digest always describe payload_, so whether a download succeeds depends on what the
    // server sends. The address is on the release host and passes the allow-list, while a client
    // with the server's own options still reaches the local server.
    UpdateFile File(const std::string& name = "Kurulum-2.0.0_x64.run") const {
        return UpdateFile{"linux-x64", server_.ReleaseUrl(name), kSize, Sha256Hex(payload_)};
    }
    // The message of the UpdateDownloadException the download ends with, or "ok".
    std::string Outcome(const UpdateDownloader& downloader, const UpdateFile& file, const fs::path& folder) const {
        try {
            const fs::path path = downloader.DownloadAsync(file, folder);
            // Success means more than no exception: the returned path must be the name taken from
            // the address inside the folder, and the file there must hold the payload byte for
            // byte.
            EXPECT_EQ(path, folder / UpdateDownloader::FileName(file.Url));
            EXPECT_EQ(ReadAll(path), payload_);
            return "ok";
        } catch (const UpdateDownloadException& error) {
            return error.what();
        }
    }
    static bool HasPartFiles(const fs::path& folder) {
        // With an error code the iterator does not throw for a folder that was never created; it
        // is empty, and the answer is false.
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(folder, ignored)) {
            if (entry.path().extension() == ".part") {
                return true;
            }
        }
        return false;
    }

    std::string payload_ = RandomBytes(kSize, 7);
    LocalHttpsServer server_;
    TempDir dir_;
};

struct TransferCase {
    std::string Name;
    Route Answer;
    std::string Expected;  // "ok", a message, or a message prefix ending in "*"
};

TEST_F(UpdateDownloaderTest, AcceptsOnlyTheExactBytesOfTheManifest) {
    std::string wrong = payload_;
    // Flipping one bit keeps the length at 100000, so the size check passes and only the digest
    // can refuse these bytes.
    wrong[kSize / 2] = static_cast<char>(wrong[kSize / 2] ^ 1);
    // An empty ContentLength makes the server announce no length, so the downloader has to count
    // for itself. It then reports 99999 bytes when the connection closes one short and stops a
    // body that runs one byte over. An announced 100005 is refused with that number in the
    // message, although the body itself has the right size.
    const std::vector<TransferCase> cases = {
        {"exact bytes", {.Body = payload_}, "ok"},
        {"exact bytes without a length", {.Body = payload_, .ContentLength = std::optional<std::int64_t>()}, "ok"},
        {"one byte too many",
         {.Body = payload_ + "x", .ContentLength = std::optional<std::int64_t>()},
         "dosya beklenenden büyük"},
        {"closes early without a length",
         {.Body = payload_, .ContentLength = std::optional<std::int64_t>(), .SendBytes = kSize - 1},
         "boyut uyuşmuyor (99999 \u2260 100000)"},
        {"closes before the announced length", {.Body = payload_, .SendBytes = kSize - 1}, "*"},
        {"announced length differs",
         {.Body = payload_, .ContentLength = kSize + 5},
         "boyut uyuşmuyor (100005 \u2260 100000)"},
        {"one byte changed", {.Body = wrong}, "SHA-256 uyuşmuyor"},
        {"not found", {.Status = 404}, "HTTP 404"},
        {"server error", {.Status = 500, .Body = payload_}, "HTTP 500"},
        {"redirect is not followed",
         {.Status = 302, .Headers = {{"Location", server_.ReleaseUrl("elsewhere.run")}}},
         "HTTP 302"},
    };
    // The redirect target holds the right bytes, so following the redirect would end as "ok" and
    // be noticed.
    server_.SetRoute("/indir/files/elsewhere.run", {.Body = payload_});
    int index = 0;
    for (const TransferCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case gets its own folder. In a shared one the verified file from the first case
        // would be reused, and later answers would never be requested.
        const fs::path folder = dir_ / ("case" + std::to_string(index++));
        server_.SetRoute("/indir/files/Kurulum-2.0.0_x64.run", c.Answer);
        const std::string outcome = Outcome(Downloader(), File(), folder);
        // When the connection closes before the announced length, the failure text is left open
        // and only success is ruled out.
        if (c.Expected == "*") {
            EXPECT_NE(outcome, "ok");
        } else {
            EXPECT_EQ(outcome, c.Expected);
        }
        EXPECT_FALSE(HasPartFiles(folder));
        // The final name may exist only after full verification, so its mere presence tells a good
        // download from a failed one.
        EXPECT_EQ(fs::exists(folder / "Kurulum-2.0.0_x64.run"), c.Expected == "ok");
    }
    for (const testing::LoggedRequest& request : server_.Requests()) {
        EXPECT_EQ(request.Path, "/indir/files/Kurulum-2.0.0_x64.run");
        EXPECT_EQ(request.UserAgent, "Velmaro/1.2.3");
    }
}

TEST_F(UpdateDownloaderTest, RefusesUnsafeRequestsBeforeAnyTransfer) {
    const std::string host = UpdateChecker::ReleaseHost();
    struct Case {
        std::string Name;
        std::function<void(UpdateFile&)> Change;
        std::string Expected;
    };
    // The messages show which check refused the request. A percent sign already fails the
    // allow-list, while an address ending in "/", a leading dot or a space passes it and is
    // stopped by the file name rule.
    const std::vector<Case> cases = {
        {"foreign host", [](UpdateFile& f) { f.Url = "https://evil.test/indir/files/a.run"; },
         "izin verilmeyen adres: https://evil.test/indir/files/a.run"},
        {"percent in the address", [&](UpdateFile& f) { f.Url = server_.ReleaseUrl("a%2e.run"); },
         "izin verilmeyen adres: " + server_.ReleaseUrl("a%2e.run")},
        {"size 0", [](UpdateFile& f) { f.Size = 0; }, "manifestte boyut/SHA-256 yok"},
        {"63-digit digest", [](UpdateFile& f) { f.Sha256.pop_back(); }, "manifestte boyut/SHA-256 yok"},
        {"address ending in /", [&](UpdateFile& f) { f.Url = server_.ReleaseUrl("sub/"); }, "geçersiz dosya adı"},
        {"hidden name", [&](UpdateFile& f) { f.Url = server_.ReleaseUrl(".profile"); }, "geçersiz dosya adı"},
        {"name with a space", [&](UpdateFile& f) { f.Url = server_.ReleaseUrl("a b.run"); }, "geçersiz dosya adı"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        UpdateFile file = File();
        c.Change(file);
        EXPECT_EQ(Outcome(Downloader(), file, dir_.Path()), c.Expected);
    }
    // No request in the log proves that the refusals happen before a connection is used, not after
    // a wasted transfer.
    EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(UpdateDownloaderTest, ReusesAVerifiedTargetAndReplacesADamagedOne) {
    server_.SetRoute("/indir/files/Kurulum-2.0.0_x64.run", {.Body = payload_});
    WriteAll(dir_ / "Kurulum-2.0.0_x64.run", payload_);
    UpdateFile upper = File();
    // The manifest may write its digest in capitals; the file on disk must still be recognised.
    // The empty log below shows that it was reused without a request.
    upper.Sha256 = ToUpper(upper.Sha256);
    EXPECT_EQ(Outcome(Downloader(), upper, dir_.Path()), "ok");
    EXPECT_TRUE(server_.Requests().empty());

    std::string damaged = payload_;
    // The size stays right, so only hashing the existing file can reveal the damage.
    damaged[0] = static_cast<char>(damaged[0] ^ 0x80);
    WriteAll(dir_ / "Kurulum-2.0.0_x64.run", damaged);
    // A leftover part file must not be continued: its five bytes in front of the payload would
    // spoil both size and digest.
    WriteAll(dir_ / "Kurulum-2.0.0_x64.run.part", "stale");
    std::vector<double> progress;
    const fs::path path = Downloader().DownloadAsync(File(), dir_.Path(), [&](double p) { progress.push_back(p); });
    EXPECT_EQ(ReadAll(path), payload_);
    EXPECT_EQ(server_.Requests().size(), 1u);
    EXPECT_FALSE(HasPartFiles(dir_.Path()));
    ASSERT_FALSE(progress.empty());
    // Progress may repeat a value but never fall, and it has to end at exactly 1.0 so that a
    // progress bar completes.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);
}

TEST_F(UpdateDownloaderTest, StalePartThatCannotBeRemovedFailsWithTheWrappedCause) {
    server_.SetRoute("/indir/files/Kurulum-2.0.0_x64.run", {.Body = payload_});
    // A directory at the part path stands where the downloader needs to write its file. The error
    // has to name that path and carry the original cause in Inner().
    fs::create_directory(dir_ / "Kurulum-2.0.0_x64.run.part");
    try {
        Downloader().DownloadAsync(File(), dir_.Path());
        ADD_FAILURE() << "download succeeded";
    } catch (const UpdateDownloadException& error) {
        EXPECT_NE(error.Inner(), nullptr);
        EXPECT_NE(std::string(error.what()).find("Kurulum-2.0.0_x64.run.part"), std::string::npos) << error.what();
    }
    EXPECT_FALSE(fs::exists(dir_ / "Kurulum-2.0.0_x64.run"));
}

// Every file operation of a real download fails once in turn, as a full disk or a
// failing device would make it: the download fails with the cause wrapped and leaves
// neither a ".part" file nor a target. Only a failed removal of a file that is not
// there anyway goes unnoticed.
TEST_F(UpdateDownloaderTest, EachFailingFileOperationLeavesNothing) {
    server_.SetRoute("/indir/files/Kurulum-2.0.0_x64.run", {.Body = payload_});
    // The file operations are passed in by reference, so after each run the test can read the
    // calls recorded in its own object.
    const auto downloaderWith = [&](platform::FileOps& files) {
        return UpdateDownloader(std::make_shared<const HttpClient>(server_.ClientOptions()), "Velmaro", files);
    };
    // A first run without a set fault records how many file operations a download makes; that
    // count bounds the loop below.
    testing::FaultyFileOps probe;
    downloaderWith(probe).DownloadAsync(File(), dir_ / "probe");
    // Guards the test itself: with hardly any recorded calls the loop would pass while testing
    // almost nothing.
    ASSERT_GT(probe.Calls.size(), 4u);

    // FailAt counts from 1 and Calls from 0, so FailAt 3 belongs to Calls[2].
    for (int failAt = 1; failAt <= static_cast<int>(probe.Calls.size()); ++failAt) {
        const fs::path folder = dir_ / ("fail" + std::to_string(failAt));
        testing::FaultyFileOps files;
        files.FailAt = failAt;
        files.Error = ENOSPC;
        bool succeeded = false;
        try {
            downloaderWith(files).DownloadAsync(File(), folder);
            succeeded = true;
        } catch (const UpdateDownloadException& error) {
            EXPECT_NE(error.Inner(), nullptr);
        } catch (const IoError&) {
            EXPECT_EQ(files.Calls.front(), "CreateFolders");  // before the transfer: not wrapped
        }
        // The number of writes depends on how the body arrives, so it can differ from the probe
        // run. With FailAt 9 and only 8 calls made, the fault was never reached and the download
        // must have succeeded.
        if (files.Calls.size() < static_cast<std::size_t>(failAt)) {  // the body came in fewer pieces
            EXPECT_TRUE(succeeded);
            continue;
        }
        const std::string failed = files.Calls[static_cast<std::size_t>(failAt - 1)];
        SCOPED_TRACE("failing call " + std::to_string(failAt) + ": " + failed);
        EXPECT_EQ(succeeded, failed == "Remove");
        EXPECT_FALSE(HasPartFiles(folder));
        // A target next to an exception, or a success without a target, would both fail here.
        EXPECT_EQ(fs::exists(folder / "Kurulum-2.0.0_x64.run"), succeeded);
    }
}

struct StallCase {
    std::string Name;
    std::chrono::milliseconds Timeout;
    std::chrono::seconds LowSpeedTime;
    HttpLimit Expected;
};

// A body that stops arriving is ended by whichever limit runs out first, and the
// error names that limit: a stall caught by the low-speed window is never mistaken
// for the overall time limit, which would otherwise end it much later.
TEST_F(UpdateDownloaderTest, StalledBodyIsEndedByTheFirstLimitAndLeavesNothing) {
    // The two limits lie far apart in each case, 1 second against 20 and 1.5 seconds against 60,
    // so a slow machine does not change which one runs out first.
    const std::vector<StallCase> cases = {
        {"short low-speed window, long time limit", std::chrono::seconds(20), std::chrono::seconds(1),
         HttpLimit::LowSpeed},
        {"short time limit, long low-speed window", std::chrono::milliseconds(1500), std::chrono::seconds(60),
         HttpLimit::Timeout},
    };
    // Zero bytes covers a stall before any of the body, ten a stall after part of it has arrived
    // and there may be something to clean up.
    for (const std::size_t sent : {std::size_t{0}, std::size_t{10}}) {
        server_.SetRoute("/indir/files/Kurulum-2.0.0_x64.run", {.Body = payload_, .SendBytes = sent, .Stall = true});
        for (const StallCase& c : cases) {
            SCOPED_TRACE(c.Name + ", " + std::to_string(sent) + " bytes sent");
            try {
                Downloader(c.Timeout, c.LowSpeedTime).DownloadAsync(File(), dir_.Path());
                ADD_FAILURE() << "download succeeded";
            } catch (const HttpTimeoutError& error) {
                EXPECT_EQ(error.Limit(), c.Expected) << error.what();
            }
            EXPECT_FALSE(HasPartFiles(dir_.Path()));
            EXPECT_FALSE(fs::exists(dir_ / "Kurulum-2.0.0_x64.run"));
        }
    }
}

TEST_F(UpdateDownloaderTest, StopRequestCancelsAndLeavesNothing) {
    server_.SetRoute("/indir/files/Kurulum-2.0.0_x64.run", {.Body = payload_, .SendBytes = 10, .Stall = true});
    std::stop_source stop;
    // The stop is requested before the download starts, so the test does not depend on timing, and
    // the stalled body could not complete anyway. The empty progress argument must be accepted
    // too.
    stop.request_stop();
    EXPECT_THROW(Downloader().DownloadAsync(File(), dir_.Path(), {}, stop.get_token()), OperationCancelledError);
    EXPECT_FALSE(HasPartFiles(dir_.Path()));
}

// The built-in clients trust the system's certificate store alone, and the download
// client ends a body that stalls long before its 30-minute limit.
TEST(UpdateClientsTest, SharedClientsKeepSystemTrustAndBoundStalls) {
    const HttpClientOptions check = UpdateChecker::SharedClient()->Options();
    EXPECT_EQ(check.Timeout, std::chrono::seconds(30));
    const HttpClientOptions download = UpdateDownloader::SharedClient()->Options();
    EXPECT_EQ(download.Timeout, std::chrono::minutes(30));
    EXPECT_GT(download.LowSpeedBytesPerSecond, 0);
    EXPECT_GT(download.LowSpeedTime.count(), 0);
    // A window as long as the whole time limit could never end a stall early, so it has to be
    // shorter.
    EXPECT_LT(download.LowSpeedTime, download.Timeout);
    for (const HttpClientOptions& options : {check, download}) {
        // The test server's options bring their own CA file. The built-in clients must not have
        // one, or they would trust something other than the system's store.
        EXPECT_TRUE(options.CaFile.empty());
        EXPECT_TRUE(options.ConnectTo.empty());
    }
}

TEST(UpdateDownloaderFileTest, VerifiesSizeThenDigest) {
    TempDir dir;
    const std::string content = RandomBytes(5000, 3);
    const fs::path path = dir / "setup.run";
    WriteAll(path, content);
    const std::string digest = Sha256Hex(content);
    EXPECT_TRUE(UpdateDownloader::VerifyAsync(path, 5000, digest));
    EXPECT_TRUE(UpdateDownloader::VerifyAsync(path, 5000, ToUpper(digest)));
    // The digest is right here and the size is off by one, so the size alone is enough to refuse
    // the file.
    EXPECT_FALSE(UpdateDownloader::VerifyAsync(path, 4999, digest));
    EXPECT_FALSE(UpdateDownloader::VerifyAsync(path, 5000, Sha256Hex("other")));
    // A missing file and a directory are answered with false, which lets a caller treat them as
    // not yet downloaded. A file that exists but cannot be read is a real fault and throws
    // IoError, as the last check shows.
    EXPECT_FALSE(UpdateDownloader::VerifyAsync(dir / "missing.run", 5000, digest));
    EXPECT_FALSE(UpdateDownloader::VerifyAsync(dir.Path(), 5000, digest));
    if (geteuid() != 0) {  // root reads any file
        // Mode 0 takes the read permission away from the owner as well.
        chmod(path.c_str(), 0);
        EXPECT_THROW(UpdateDownloader::VerifyAsync(path, 5000, digest), IoError);
    }
}

// The installer is started from the bytes held at the check, so those bytes are
// what the size and digest are checked on: a file changed after it was held
// still verifies as it was held.
TEST(UpdateDownloaderFileTest, HeldInstallerIsVerifiedBySizeAndDigest) {
    TempDir dir;
    const std::string content = RandomBytes(5000, 4);
    const fs::path path = dir / "setup.run";
    WriteAll(path, content);
    const platform::HeldProgram held = platform::HeldProgram::Hold(path);
    // The new content has the same 5000 bytes in length, so a check that read the path again could
    // be caught only through the digest.
    WriteAll(path, RandomBytes(5000, 5));
    const std::string digest = Sha256Hex(content);
    struct Case {
        std::int64_t Size;
        std::string Digest;
        bool Verified;
    } cases[] = {
        {5000, digest, true},  {5000, ToUpper(digest), true},
        {4999, digest, false}, {5000, Sha256Hex(RandomBytes(5000, 5)), false},
        {5000, "", false},
    };
    // The digest of the new content must be refused and that of the held content accepted, in
    // either case of letters. Together they show that the held bytes are hashed and not the file
    // now at the path.
    for (const Case& c : cases) {
        EXPECT_EQ(UpdateDownloader::Verify(held, c.Size, c.Digest), c.Verified) << c.Size << " " << c.Digest;
    }
}

TEST(UpdateDownloaderFileTest, FileNameIsTheLastSafeSegment) {
    struct Case {
        std::string Url;
        std::string Name;  // empty: refused
    };
    // A query is cut off before the last segment is taken, so "setup.run?x=1" gives "setup.run".
    // Spaces, percent escapes and non-ASCII letters are refused rather than decoded or replaced,
    // so the name on disk is exactly the one in the address.
    const std::vector<Case> cases = {
        {"https://h.test/indir/files/Kurulum-1.2.3_x64.exe", "Kurulum-1.2.3_x64.exe"},
        {"https://h.test/indir/files/a/b/setup.run?x=1", "setup.run"},
        {"https://h.test/indir/files/", ""},
        {"https://h.test/indir/files/.hidden", ""},
        {"https://h.test/indir/files/a b.run", ""},
        {"https://h.test/indir/files/a%20b.run", ""},
        {"https://h.test/indir/files/kur\xC3\xBCm.run", ""},
        {"not an address", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Url);
        if (c.Name.empty()) {
            // The message is compared as well, since it is the one a download with such an address
            // ends with.
            try {
                UpdateDownloader::FileName(c.Url);
                ADD_FAILURE() << "accepted";
            } catch (const UpdateDownloadException& error) {
                EXPECT_STREQ(error.what(), "geçersiz dosya adı");
            }
        } else {
            EXPECT_EQ(UpdateDownloader::FileName(c.Url), c.Name);
        }
    }
}

TEST(UpdateDownloaderFileTest, CleanupKeepsOneFileAndLeavesSubfolders) {
    TempDir dir;
    // Cleanup does not look at names or extensions: the older installer, the part file and
    // notes.txt all go. The folder must therefore hold nothing but downloads.
    for (const char* name : {"Kurulum-2.0.0.run", "Kurulum-1.9.0.run", "Kurulum-2.0.0.run.part", "notes.txt"}) {
        WriteAll(dir / name, "x");
    }
    fs::create_directory(dir / "sub");
    WriteAll(dir / "sub" / "inner.run", "x");
    // The extra "." makes the path to keep differ as text from the path found in the folder.
    // Comparing the two as plain strings would delete the file that should stay.
    UpdateDownloader::Cleanup(dir.Path(), dir.Path() / "." / "Kurulum-2.0.0.run");
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(dir.Path())) {
        left.push_back(fs::relative(entry.path(), dir.Path()).string());
    }
    // Directory iteration has no fixed order, so the names are sorted before they are compared.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"Kurulum-2.0.0.run", "sub", "sub/inner.run"}));

    // Without a path to keep, the remaining installer goes as well. A missing folder or file is
    // not an error, so cleanup can run before anything was ever downloaded.
    UpdateDownloader::Cleanup(dir.Path());
    EXPECT_FALSE(fs::exists(dir / "Kurulum-2.0.0.run"));
    EXPECT_NO_THROW(UpdateDownloader::Cleanup(dir / "missing"));
    EXPECT_NO_THROW(UpdateDownloader::TryDelete(dir / "missing"));
}

}  // namespace
}  // namespace velmaro::updates
