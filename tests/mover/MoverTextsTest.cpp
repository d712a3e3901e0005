/*
 * Pins the texts that the mover stores or exchanges: the status line, the marker of a verified
 * job, the settings, the wake word and the cutting of a byte stream into lines, together with the
 * growing wait between failed tries. What is written is compared byte for byte and, for the status
 * and the marker, read back as well, so a change of key order, escaping or rounding shows up.
 * Settings and lines run through tables in which a row pairs an input with its full expected
 * result.
 */
#include <gtest/gtest.h>

#include "../archive/FileHelpers.h"
#include "archive/MoverIpc.h"
#include "archive/MoverMarker.h"
#include "archive/MoverSettings.h"
#include "archive/MoverStatus.h"
#include "base/Errors.h"
#include "mover/MoverProgram.h"
#include "support/TempDir.h"

namespace velmaro::archive {
namespace {

// The fraction has seven digits, units of 100 ns, and 180 is the offset in minutes, written as
// +03:00.
const DateTimeOffset When = DateTimeOffset::FromParts({2024, 5, 2}, 14, 3, 7, 1234567, 180);

TEST(MoverStatusLineTest, ExactLineWithOptionalMembersAbsentWhenEmpty) {
    MoverStatus status;
    status.Updated = When;
    status.Pid = 42;
    status.Policy = "İkiz (tam kopya)";
    EXPECT_EQ(MoverStatus::ToJsonLine(status),
              R"j({"target_online":false,"queued_jobs":0,"queued_bytes":0,"verified_jobs":0,"deleted_local":0,)j"
              R"j("bytes_per_sec":0,"updated":"2024-05-02T14:03:07.1234567\u002B03:00",)j"
              R"j("policy":"\u0130kiz (tam kopya)","buffer_bytes":0,"pid":42,"level":"red"})j");

    status.TargetOnline = true;
    status.Target = "/media/stüdyo/Velmaro";
    status.QueuedJobs = 2;
    status.QueuedBytes = 5'000'000'000;
    status.VerifiedJobs = 3;
    status.DeletedLocal = 1;
    status.CurrentJob = "K7M24180A";
    status.BytesPerSec = 12.5;
    status.LastError = "disk <dolu>";
    status.LastErrorAt = When;
    status.BufferBytes = 7;
    EXPECT_EQ(MoverStatus::ToJsonLine(status),
              R"j({"target_online":true,"target":"/media/st\u00FCdyo/Velmaro","queued_jobs":2,)j"
              R"j("queued_bytes":5000000000,"verified_jobs":3,"deleted_local":1,"current_job":"K7M24180A",)j"
              R"j("bytes_per_sec":12,"last_error":"disk \u003Cdolu\u003E",)j"
              R"j("last_error_at":"2024-05-02T14:03:07.1234567\u002B03:00",)j"
              R"j("updated":"2024-05-02T14:03:07.1234567\u002B03:00","policy":"\u0130kiz (tam kopya)",)j"
              R"j("buffer_bytes":7,"pid":42,"level":"red"})j");
    // 12.5 is written as 12, so a status does not come back unchanged; the copy allows for exactly
    // that loss.
    MoverStatus rounded = status;
    rounded.BytesPerSec = 12;
    EXPECT_EQ(MoverStatus::Parse(MoverStatus::ToJsonLine(status)), rounded);
}

TEST(MoverMarkerTest, WrittenMarkerReadsBack) {
    MoverMarker marker{When, "a1b2", std::string(64, 'c'), 20, 123'456'789'012};
    std::string text = Mover::MarkerJson(marker);
    testing::TempDir folder;
    testing::WriteFileBytes(folder.Path() / Mover::MarkerFileName, text);
    // ReadMarker takes the folder and finds the file by MarkerFileName itself.
    EXPECT_EQ(Mover::ReadMarker(folder.Path()), marker);
    // Fixes the two-space indent and the first key. The 50 characters end inside the escape of the
    // plus sign, after 47 characters up to the last digit of the time.
    EXPECT_EQ(text.substr(0, 50), "{\n  \"verified_at\": \"2024-05-02T14:03:07.1234567\\u0");
    EXPECT_LT(text.find("\"archive_id\""), text.find("\"tarif_sha\""));
    EXPECT_LT(text.find("\"files\""), text.find("\"bytes\""));
}

TEST(MoverSettingsTest, KeysTheMoverTakes) {
    const std::filesystem::path data = "/ev/veri";
    struct Case {
        const char* Json;
        MoverOptions Expected;
    };
    MoverOptions defaults = MoverSettings::Defaults(data);
    // Starts from a copy of the defaults and applies one change, so a row also proves that its
    // keys left the other options alone.
    auto with = [&](auto change) {
        MoverOptions options = defaults;
        change(options);
        return options;
    };
    // Values of the wrong type, unknown policy names (the match is case-sensitive) and negative
    // quotas fall back to the defaults. A relative buffer folder is placed under the data folder.
    // Quotas at or beyond the 64-bit limit are clamped to the largest value, because converting
    // such a double to an integer would be undefined.
    for (const Case& c : {
             Case{"{}", defaults},
             Case{"\xEF\xBB\xBF{\"archive_root\": \"/mnt/a\"}", with([](MoverOptions& o) { o.Root = "/mnt/a"; })},
             Case{R"({"archive_root": "", "archive_id": "x1"})", with([](MoverOptions& o) {
                      o.Root = "";
                      o.ArchiveId = "x1";
                  })},
             Case{R"j({"archive_root": 5, "archive_id": null, "buffer_policy": 1})j", defaults},
             Case{R"({"buffer_dir": ""})", defaults},
             Case{R"({"buffer_dir": "/srv/tampon"})", with([](MoverOptions& o) { o.BufferDir = "/srv/tampon"; })},
             Case{R"({"buffer_dir": "yerel/tampon"})",
                  with([](MoverOptions& o) { o.BufferDir = "/ev/veri/yerel/tampon"; })},
             Case{R"j({"buffer_policy": "fifo", "fifo_quota_gb": 0.5})j", with([](MoverOptions& o) {
                      o.Policy = BufferPolicy::Fifo;
                      // The quota counts decimal gigabytes: 0.5 × 1,000,000,000 bytes.
                      o.FifoQuotaBytes = 500'000'000;
                  })},
             Case{R"j({"buffer_policy": "FIFO", "fifo_quota_gb": "beş"})j", defaults},
             Case{R"({"fifo_quota_gb": -1})", defaults},
             Case{R"({"fifo_quota_gb": 0})", with([](MoverOptions& o) { o.FifoQuotaBytes = 0; })},
             Case{R"({"fifo_quota_gb": 1e300})",
                  with([](MoverOptions& o) { o.FifoQuotaBytes = std::numeric_limits<std::int64_t>::max(); })},
             Case{R"({"fifo_quota_gb": 9223372036.854775807})",
                  with([](MoverOptions& o) { o.FifoQuotaBytes = std::numeric_limits<std::int64_t>::max(); })},
             Case{"[1, 2]", defaults},
         }) {
        EXPECT_EQ(MoverSettings::Parse(c.Json, data), c.Expected) << c.Json;
    }
    // The defaults are checked by value as well, since the rows above compare with the same object
    // and would follow a changed default unnoticed.
    EXPECT_EQ(defaults.BufferDir, "/ev/veri/tampon");
    EXPECT_EQ(defaults.FifoQuotaBytes, 500'000'000'000);
    EXPECT_EQ(defaults.Policy, BufferPolicy::Keep);
    EXPECT_FALSE(defaults.Root);
    // Well-formed JSON that is not an object gives the defaults; text that breaks off is an error.
    EXPECT_THROW(MoverSettings::Parse("{\"archive_root\": ", data), velmaro::InvalidDataError);
}

TEST(MoverProgramTest, BackOffGrowsToFiveMinutes) {
    std::vector<int> waits;
    for (int failures = 0; failures <= 9; ++failures) {
        waits.push_back(mover::WaitSeconds(failures));
    }
    // Without failures the wait is 10. After n failures it is 2 to the power n + 1: 4 after one
    // and 256 after seven. Eight would give 512 and is cut to 300.
    EXPECT_EQ(waits, (std::vector<int>{10, 4, 8, 16, 32, 64, 128, 256, 300, 300}));
}

TEST(LineSplitterTest, LinesAcrossReadsWithByteOrderMarkAndCarriageReturns) {
    struct Case {
        std::vector<std::string> Reads;
        std::vector<std::string> Lines;
        bool Ok;
    };
    // A byte order mark is dropped only when complete and at the very start of the stream, even if
    // it arrives in three reads; two of its bytes, or one on a later line, stay as text. A last
    // line without a line feed is not delivered.
    for (const Case& c : {
             Case{{"simdi\n"}, {"simdi"}, true},
             Case{{"\xEF", "\xBB", "\xBF", "a\r\nb", "\n"}, {"a", "b"}, true},
             Case{{"a\n\xEF\xBB\xBF"
                   "b\n"},
                  {"a", "\xEF\xBB\xBF"
                        "b"},
                  true},
             Case{{"\xEF\xBB"
                   "x\n"},
                  {"\xEF\xBB"
                   "x"},
                  true},
             Case{{"12345678\n", "1234"}, {"12345678"}, true},
             Case{{"123456789\n"}, {}, false},
             Case{{"12345", "6789", "\n"}, {}, false},
             Case{{"ok\n123456789"}, {"ok"}, false},
             // A full-length line whose CR and LF arrive in different reads.
             Case{{"12345678\r", "\n"}, {"12345678"}, true},
             Case{{"12345678\r", "x\n"}, {}, false},
         }) {
        // The limit of eight bytes leaves out the line ending. "12345678\r" must wait for the next
        // byte: a line feed makes it a full line, while an x makes the CR part of the text and the
        // line too long. Nine bytes fail even before a line feed arrives.
        LineSplitter splitter(8);
        std::vector<std::string> lines;
        bool ok = true;
        for (const std::string& read : c.Reads) {
            // Feed stands left of the &&, so the remaining reads are still fed after a failure,
            // while ok stays false.
            ok = splitter.Feed(read, [&](std::string_view line) { lines.emplace_back(line); }) && ok;
        }
        EXPECT_EQ(lines, c.Lines) << c.Reads.front();
        EXPECT_EQ(ok, c.Ok) << c.Reads.front();
    }
}

TEST(LineSplitterTest, WakeLineIsExactlySimdiWithSpaceAround) {
    for (const char* yes : {"simdi", "  simdi  ", "\tsimdi\r"}) {
        EXPECT_TRUE(MoverIpc::IsWakeLine(yes)) << yes;
    }
    // Control byte 1 is not white space, so it is not trimmed away, and ş is a different letter
    // from s.
    for (const char* no : {"SIMDI", "simdi now", "", "simdi\x01", "şimdi"}) {
        EXPECT_FALSE(MoverIpc::IsWakeLine(no)) << no;
    }
}

}  // namespace
}  // namespace velmaro::archive
