/*
 * Checks the text forms of the mover's shared values: the buffer policy's stored key, label and
 * description, the one-line JSON status with its colour level, and the marker file read from a
 * folder. Cases sit in tables that a loop runs, and most loops print the key or name of a failing
 * row. Status builds the values for the level table, while FullLine is the complete line that the
 * parse tests read whole or with one part swapped. When is the moment that both the status and the
 * marker tests expect.
 */
#include <gtest/gtest.h>

#include "FileHelpers.h"
#include "archive/BufferPolicyNames.h"
#include "archive/MoverMarker.h"
#include "archive/MoverStatus.h"
#include "support/TempDir.h"

namespace velmaro::archive {
namespace {

// The fraction counts 100-nanosecond ticks and the offset counts minutes, so this is
// 14:03:07.1234567+03:00, the same moment that FullLine and the full marker spell out.
const DateTimeOffset When = DateTimeOffset::FromParts({2024, 5, 2}, 14, 3, 7, 1234567, 180);

TEST(BufferPolicyNamesTest, KeysParseOnlyExactly) {
    struct Case {
        std::optional<std::string_view> Key;
        BufferPolicy Policy;
    };
    // Matching is exact: a different case, a leading space, an empty text and a missing key fall
    // back to Keep, so a misspelt key cannot select one of the policies that delete jobs.
    for (const Case& c : {Case{"kopyalaninca-sil", BufferPolicy::DeleteAfterVerify}, Case{"fifo", BufferPolicy::Fifo},
                          Case{"ikiz", BufferPolicy::Keep}, Case{"FIFO", BufferPolicy::Keep},
                          Case{"Kopyalaninca-sil", BufferPolicy::Keep}, Case{" fifo", BufferPolicy::Keep},
                          Case{"", BufferPolicy::Keep}, Case{std::nullopt, BufferPolicy::Keep}}) {
        EXPECT_EQ(BufferPolicyNames::Parse(c.Key), c.Policy) << c.Key.value_or("null");
    }
    // Going out through Key and back through Parse catches a key that was changed on one side
    // only.
    for (BufferPolicy policy : {BufferPolicy::DeleteAfterVerify, BufferPolicy::Fifo, BufferPolicy::Keep}) {
        EXPECT_EQ(BufferPolicyNames::Parse(BufferPolicyNames::Key(policy)), policy);
    }
    // A number outside the enum gets the key of Keep, in line with what Parse does for an unknown
    // text.
    EXPECT_EQ(BufferPolicyNames::Key(static_cast<BufferPolicy>(7)), "ikiz");
}

TEST(BufferPolicyNamesTest, LabelsAndDescriptions) {
    struct Case {
        BufferPolicy Policy;
        std::int64_t Quota;
        const char* Label;
        const char* Description;
    };
    // The quota is shown in whole decimal gigabytes, with halves going to the even number:
    // 2,500,000,000 gives 2 GB, 3,500,000,000 gives 4 GB, and 1,499,999,999 drops to 1 GB.
    for (const Case& c : {
             Case{BufferPolicy::Fifo, 500'000'000'000, "FIFO tampon — dolunca en eskiyi sil (500 GB)",
                  "Yer dolunca yalnız arşivde doğrulanmış en eski işler silinir."},
             Case{BufferPolicy::Fifo, 1'499'999'999, "FIFO tampon — dolunca en eskiyi sil (1 GB)", nullptr},
             Case{BufferPolicy::Fifo, 2'500'000'000, "FIFO tampon — dolunca en eskiyi sil (2 GB)", nullptr},
             Case{BufferPolicy::Fifo, 3'500'000'000, "FIFO tampon — dolunca en eskiyi sil (4 GB)", nullptr},
             Case{BufferPolicy::DeleteAfterVerify, 0, "Kopyalanınca sil",
                  "Arşive kopyalanıp doğrulanan iş bu bilgisayardan silinir."},
             Case{BufferPolicy::Keep, 0, "İkiz (tam kopya)", "Arşivinizin tek yumurta ikizi bu bilgisayarda durur."},
             Case{static_cast<BufferPolicy>(9), 0, "İkiz (tam kopya)",
                  "Arşivinizin tek yumurta ikizi bu bilgisayarda durur."},
         }) {
        EXPECT_EQ(BufferPolicyNames::Label(c.Policy, c.Quota), c.Label);
        // A null description marks a row that tests only the rounding in the label.
        if (c.Description) {
            EXPECT_EQ(BufferPolicyNames::Description(c.Policy), c.Description);
        }
    }
}

// Fields not set here keep their defaults, so the levels in the table below differ only through
// these three arguments.
MoverStatus Status(bool online, bool error, std::int32_t queued) {
    MoverStatus status;
    status.TargetOnline = online;
    status.QueuedJobs = queued;
    if (error) {
        status.LastError = "bağlantı yok";
        status.LastErrorAt = When;
    }
    return status;
}

TEST(MoverStatusTest, LevelTable) {
    struct Case {
        MoverStatus Value;
        const char* Level;
    };
    // An offline target is red even with an empty queue and no error. Online, an error counts only
    // while jobs wait: with 2 queued the level is red, with 0 it is green. Waiting jobs without an
    // error give yellow, and a negative count is treated like an empty queue.
    for (const Case& c : {Case{Status(false, false, 0), "red"}, Case{Status(true, true, 2), "red"},
                          Case{Status(true, true, 0), "green"}, Case{Status(true, false, 1), "yellow"},
                          Case{Status(true, false, 0), "green"}, Case{Status(true, false, -1), "green"}}) {
        EXPECT_EQ(MoverStatus::Level(c.Value), c.Level);
    }
}

TEST(MoverStatusTest, NewStatusIsStampedWithThisProcess) {
    MoverStatus status;
    EXPECT_EQ(status.Pid, platform::ProcessId());
    EXPECT_EQ(status.Policy, "");
    EXPECT_FALSE(status.TargetOnline);
}

// A line as the mover writes it: compact, escaped, with the level.
const std::string FullLine =
    R"x({"target_online":true,"target":"/media/u/A/Ar\u015Fiv/Velmaro","queued_jobs":2,"queued_bytes":123456789012,)x"
    R"x("verified_jobs":5,"deleted_local":1,"current_job":"K7M-2418-0A","bytes_per_sec":10485760,)x"
    R"x("last_error":"ba\u011Flant\u0131 yok","last_error_at":"2024-05-02T14:03:07.1234567\u002B03:00",)x"
    R"x("updated":"2024-05-02T14:03:07.1234567\u002B03:00","policy":"\u0130kiz (tam kopya)","buffer_bytes":999,)x"
    R"x("pid":4242,"level":"green"})x";

TEST(MoverStatusTest, ParseReadsEveryMemberOfALine) {
    auto status = MoverStatus::Parse(FullLine);
    ASSERT_TRUE(status);
    MoverStatus expected;
    expected.TargetOnline = true;
    expected.Target = "/media/u/A/Arşiv/Velmaro";
    expected.QueuedJobs = 2;
    expected.QueuedBytes = 123456789012;
    expected.VerifiedJobs = 5;
    expected.DeletedLocal = 1;
    expected.CurrentJob = "K7M-2418-0A";
    expected.BytesPerSec = 10485760;
    expected.LastError = "bağlantı yok";
    expected.LastErrorAt = When;
    expected.Updated = When;
    expected.Policy = "İkiz (tam kopya)";
    expected.BufferBytes = 999;
    expected.Pid = 4242;
    EXPECT_EQ(*status, expected);
    EXPECT_EQ(MoverStatus::Level(*status), "red");  // computed, not read
}

TEST(MoverStatusTest, ParseTable) {
    // Returns a copy of FullLine with the first match swapped. A text that is not found is
    // reported, and replace then throws out_of_range for the npos position, so an outdated search
    // text cannot pass unnoticed.
    auto replaced = [](const std::string& what, const std::string& with) {
        std::string line = FullLine;
        std::size_t at = line.find(what);
        EXPECT_NE(at, std::string::npos) << what;
        return line.replace(at, what.size(), with);
    };
    const std::string updated = R"("updated":"2024-05-02T14:03:07.1234567\u002B03:00")";
    struct Case {
        const char* Name;
        std::string Line;
        bool Valid;
    };
    // Only target_online and updated are needed. A wrong JSON type in queued_jobs or target is
    // tolerated, but a number that does not fit is not: 12.5 has a fraction, 9223372036854775808
    // is one above the signed 64-bit maximum, and 4294967296 is 2^32. The bad error time row
    // includes the key that follows in its search text, which ties the swap to last_error_at and
    // not to updated, whose timestamp is the same.
    for (const Case& c : {
             Case{"minimal", "{\"target_online\":false," + updated + "}", true},
             Case{"queued jobs as a text", replaced("\"queued_jobs\":2", "\"queued_jobs\":\"2\""), true},
             Case{"target as a number", replaced("\"target\":\"/media/u/A/Ar\\u015Fiv/Velmaro\"", "\"target\":3"),
                  true},
             Case{"no updated", "{\"target_online\":true}", false},
             Case{"updated null", "{\"target_online\":true,\"updated\":null}", false},
             Case{"updated not a date", "{\"target_online\":true,\"updated\":\"dün\"}", false},
             Case{"online as a text", "{\"target_online\":\"true\"," + updated + "}", false},
             Case{"online missing", "{" + updated + "}", false},
             Case{"speed with a fraction", replaced("\"bytes_per_sec\":10485760", "\"bytes_per_sec\":12.5"), false},
             Case{"number beyond 64 bits", replaced("\"buffer_bytes\":999", "\"buffer_bytes\":9223372036854775808"),
                  false},
             Case{"32-bit member beyond 32 bits", replaced("\"pid\":4242", "\"pid\":4294967296"), false},
             Case{"bad error time",
                  replaced("2024-05-02T14:03:07.1234567\\u002B03:00\",\"updated\"", "gestern\",\"updated\""), false},
             Case{"not json", "{\"target_online\":", false},
             Case{"array", "[]", false},
             Case{"empty", "", false},
         }) {
        EXPECT_EQ(MoverStatus::Parse(c.Line).has_value(), c.Valid) << c.Name;
    }
    // Accepting the line is not enough: the text "2" must leave the count at 0 and not be
    // converted.
    auto textQueue = MoverStatus::Parse(replaced("\"queued_jobs\":2", "\"queued_jobs\":\"2\""));
    ASSERT_TRUE(textQueue);
    EXPECT_EQ(textQueue->QueuedJobs, 0);
    auto minimal = MoverStatus::Parse("{\"target_online\":false," + updated + "}");
    ASSERT_TRUE(minimal);
    // A new MoverStatus carries the current process's id, so Parse has to put 0 there when the
    // line names none; otherwise the reader would pass for the writer.
    EXPECT_EQ(minimal->Pid, 0);
    EXPECT_EQ(minimal->Target, std::nullopt);
}

TEST(MoverMarkerTest, ReadMarkerTable) {
    const std::string full = "{\r\n  \"verified_at\": \"2024-05-02T14:03:07.1234567\\u002B03:00\",\r\n"
                             "  \"archive_id\": \"a-b\",\r\n  \"tarif_sha\": \"ab12\",\r\n"
                             "  \"files\": 14,\r\n  \"bytes\": 52428800123\r\n}";
    // Cuts out one member together with its comma and line break, so the rest stays valid JSON and
    // the absent member is the only reason for a refusal.
    auto without = [&full](const std::string& part) {
        std::string text = full;
        return text.replace(text.find(part), part.size(), "");
    };
    struct Case {
        const char* Name;
        std::optional<std::string> File;
        std::optional<MoverMarker> Expected;
    };
    // Null and absent differ: null texts become empty strings, while a missing archive_id refuses
    // the whole marker, as does a null verified_at. The count 3000000000 would fit an unsigned
    // 32-bit number but exceeds the signed limit of 2147483647, so it is refused and not wrapped.
    for (
        const Case& c : {
            Case{"full", full, MoverMarker{When, "a-b", "ab12", 14, 52428800123}},
            Case{
                "null texts",
                R"({"verified_at":"2024-05-02T14:03:07.1234567+03:00","archive_id":null,"tarif_sha":null,"files":0,"bytes":0})",
                MoverMarker{When, "", "", 0, 0}},
            Case{"no marker", std::nullopt, std::nullopt},
            Case{"no bytes", without(",\r\n  \"bytes\": 52428800123"), std::nullopt},
            Case{"no archive id", without("  \"archive_id\": \"a-b\",\r\n"), std::nullopt},
            Case{"verified_at null", R"({"verified_at":null,"archive_id":"a","tarif_sha":"b","files":1,"bytes":1})",
                 std::nullopt},
            Case{
                "files beyond 32 bits",
                R"({"verified_at":"2024-05-02T14:03:07Z","archive_id":"a","tarif_sha":"b","files":3000000000,"bytes":1})",
                std::nullopt},
            Case{"files as text",
                 R"({"verified_at":"2024-05-02T14:03:07Z","archive_id":"a","tarif_sha":"b","files":"1","bytes":1})",
                 std::nullopt},
            Case{"not json", std::string("{"), std::nullopt},
        }) {
        // A fresh folder per row keeps the marker of an earlier row out of the "no marker" case.
        testing::TempDir dir;
        if (c.File) {
            testing::WriteFileBytes(dir / ".arsivde.json", *c.File);
        }
        EXPECT_EQ(Mover::ReadMarker(dir.Path()), c.Expected) << c.Name;
    }
}

}  // namespace
}  // namespace velmaro::archive
