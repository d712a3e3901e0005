/*
 * Checks DeliveryLog, which keeps the deliveries of one folder as a JSON list in gonderim.json.
 * Append reads the existing list, adds an entry and writes the file anew; a log it cannot
 * understand is first moved aside under a "bozuk" name, which the result reports. Read returns an
 * empty list for a missing or damaged log but throws when the file cannot be read at all. Further
 * tests fail single file steps through ScriptedFiles, append from several threads, and check the
 * labels and masked addresses.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "FileHelpers.h"
#include "ScriptedFiles.h"
#include "archive/DeliveryLog.h"
#include "base/Errors.h"
#include "support/TempDir.h"

namespace velmaro::archive {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

// A fixed time with all seven fraction digits in use, so any loss of precision on the way through
// the file shows up.
const DateTimeOffset When = DateTimeOffset::FromParts({2024, 5, 2}, 14, 3, 7, 1234567, 180);

TEST(DeliveryLogTest, FirstAppendCreatesTheLogWithOnlyTheSetMembers) {
    TempDir dir;
    EXPECT_TRUE(DeliveryLog::Read(dir.Path()).empty());
    DeliveryEntry entry{When, "baski", "2 × 10x15 ağ <&>", "tamam"};
    // An empty result means that no earlier log had to be moved aside.
    EXPECT_EQ(DeliveryLog::Append(dir.Path(), entry), DeliveryLog::AppendResult{});
    // Compared byte by byte: CRLF line ends, two-space steps, no line end after the last brace,
    // and "×", "ğ" and "<&>" left unescaped. Members that are not set are missing altogether and
    // not written as null.
    EXPECT_EQ(ReadFileBytes(dir / "gonderim.json"), "{\r\n"
                                                    "  \"schema\": \"velmaro.gonderim\",\r\n"
                                                    "  \"schema_version\": 1,\r\n"
                                                    "  \"entries\": [\r\n"
                                                    "    {\r\n"
                                                    "      \"ts\": \"2024-05-02T14:03:07.1234567+03:00\",\r\n"
                                                    "      \"kind\": \"baski\",\r\n"
                                                    "      \"detail\": \"2 × 10x15 ağ <&>\",\r\n"
                                                    "      \"status\": \"tamam\"\r\n"
                                                    "    }\r\n"
                                                    "  ]\r\n"
                                                    "}");
    EXPECT_THAT(DeliveryLog::Read(dir.Path()), ::testing::ElementsAre(entry));
}

TEST(DeliveryLogTest, EveryMemberRoundTripsInOrder) {
    TempDir dir;
    // Sets every optional member. The address is masked before it goes into the entry, so the full
    // one never reaches the file.
    DeliveryEntry full{When,
                       "dijital",
                       "e-posta ile gönderildi",
                       "bekliyor",
                       "yüksek",
                       DeliveryLog::MaskEmail("ornek@alan.com.tr"),
                       When,
                       DateTimeOffset::FromParts({2024, 6, 1}, 0, 0, 0, 0, 180),
                       "tsl-42"};
    DeliveryEntry second{When, "merkez", "sipariş", "tamam"};
    DeliveryLog::Append(dir.Path(), full);
    // The second entry leaves the optional members unset and must come back that way, after the
    // first one.
    DeliveryLog::Append(dir.Path(), second);
    EXPECT_THAT(DeliveryLog::Read(dir.Path()), ::testing::ElementsAre(full, second));
    std::string bytes = ReadFileBytes(dir / "gonderim.json");
    EXPECT_THAT(bytes, ::testing::HasSubstr("\"recipient\": \"o•••@alan.com.tr\",\r\n"
                                            "      \"consent_at\": \"2024-05-02T14:03:07.1234567+03:00\",\r\n"
                                            "      \"expires_at\": \"2024-06-01T00:00:00.0000000+03:00\",\r\n"
                                            "      \"delivery_id\": \"tsl-42\"\r\n"));
}

TEST(DeliveryLogTest, ReadingTable) {
    const std::string ts = R"("ts": "2024-05-02T14:03:07.1234567+03:00")";
    struct Case {
        const char* Name;
        std::string Json;
        std::vector<DeliveryEntry> Expected;
    };
    // Missing members and values of the wrong JSON type fall back to defaults, and for the status
    // that is "tamam". A date text that cannot be parsed, or an element that is not an object,
    // makes the whole list empty, even if a good entry comes before it.
    for (const Case& c : {
             Case{"status missing",
                  "{\"entries\": [{" + ts + ", \"kind\": \"dosya\"}]}",
                  {{When, "dosya", "", "tamam"}}},
             Case{"ts missing",
                  "{\"entries\": [{\"kind\": \"baski\", \"status\": \"iptal\"}]}",
                  {{DateTimeOffset{}, "baski", "", "iptal"}}},
             Case{"wrong kinds read as defaults",
                  "{\"entries\": [{\"ts\": 5, \"kind\": 1, \"detail\": [], \"status\": null, \"quality\": 2, "
                  "\"consent_at\": 3}]}",
                  {{DateTimeOffset{}, "", "", "tamam"}}},
             Case{"schema not checked", "{\"schema\": \"x\", \"schema_version\": 9, \"entries\": []}", {}},
             Case{"entries an object", "{\"entries\": {}}", {}},
             Case{"entries missing", "{}", {}},
             Case{"element not an object", "{\"entries\": [{" + ts + "}, 3]}", {}},
             Case{"one bad date", "{\"entries\": [{" + ts + "}, {\"ts\": \"dün\"}]}", {}},
             Case{"bad expiry", "{\"entries\": [{" + ts + ", \"expires_at\": \"yarın\"}]}", {}},
             Case{"not json", "{\"entries\": [", {}},
         }) {
        TempDir dir;
        WriteFileBytes(dir / "gonderim.json", c.Json);
        EXPECT_EQ(DeliveryLog::Read(dir.Path()), c.Expected) << c.Name;
    }
}

// The history of deliveries is never lost: a log that cannot be understood
// is kept beside the new one.
TEST(DeliveryLogTest, UnreadableLogIsMovedAsideBeforeTheAppend) {
    TempDir dir;
    // Valid JSON, but "entries" is an object instead of a list, so appending to it would lose what
    // it holds.
    const std::string damaged = "{\"entries\": {\"eski\": \"kayıtlar\"}}";
    WriteFileBytes(dir / "gonderim.json", damaged);
    DeliveryEntry entry{When, "tekrar-baski", "1 sayfa", "tamam"};
    DeliveryLog::AppendResult result = DeliveryLog::Append(dir.Path(), entry);
    ASSERT_TRUE(result.MovedAside);
    EXPECT_EQ(result.MovedAside->parent_path(), dir.Path());
    // An accepted name is gonderim.json.bozuk-20240502-140307, which only resolves to the second.
    EXPECT_TRUE(std::regex_match(result.MovedAside->filename().string(),
                                 std::regex("gonderim\\.json\\.bozuk-[0-9]{8}-[0-9]{6}")));
    EXPECT_EQ(ReadFileBytes(*result.MovedAside), damaged);
    EXPECT_THAT(DeliveryLog::Read(dir.Path()), ::testing::ElementsAre(entry));

    WriteFileBytes(dir / "gonderim.json", "bozuk");
    DeliveryLog::AppendResult again = DeliveryLog::Append(dir.Path(), entry);
    ASSERT_TRUE(again.MovedAside);
    // Both appends may fall into the same second, and even then the second damaged log must not
    // overwrite the first.
    EXPECT_NE(*again.MovedAside, *result.MovedAside);
    EXPECT_EQ(ReadFileBytes(*result.MovedAside), damaged);
    EXPECT_EQ(ReadFileBytes(*again.MovedAside), "bozuk");
}

TEST(DeliveryLogTest, ReadErrorsAreRaisedAndNothingIsReplaced) {
    TempDir dir;
    // A folder in the log's place cannot be read as a file. That is an error to raise, not a
    // damaged log to move aside, so the folder has to stay where it is.
    fs::create_directories(dir / "gonderim.json/icerik");
    EXPECT_THROW(DeliveryLog::Read(dir.Path()), IoError);
    EXPECT_THROW(DeliveryLog::Append(dir.Path(), DeliveryEntry{When, "baski", "x", "tamam"}), IoError);
    EXPECT_TRUE(fs::is_directory(dir / "gonderim.json/icerik"));
}

// A file step failing while a damaged log is put aside is an IoError, and the
// damaged history is never lost: it stays in the log or in the file beside it,
// and no half-written file is left.
TEST(DeliveryLogTest, FailingFileStepsKeepTheDamagedHistory) {
    const DeliveryEntry entry{When, "baski", "1 sayfa", "tamam"};
    // Looks for the damaged bytes in each file of the folder, whatever its name, since they may be
    // in the log or in the file beside it depending on which step failed.
    auto damagedKept = [](const fs::path& folder) {
        for (const auto& file : fs::directory_iterator(folder)) {
            if (ReadFileBytes(file.path()) == "bozuk") return true;
        }
        return false;
    };
    {
        TempDir dir;
        WriteFileBytes(dir / "gonderim.json", "bozuk");
        testing::ScriptedFiles files;
        // Fails each step reported as "Taken", so the damaged log cannot be put aside; Append must
        // then give up and leave it under its own name.
        files.Fail = [](std::string_view step, const fs::path&) { return step == "Taken"; };
        try {
            DeliveryLog::Append(dir.Path(), entry, files);
            ADD_FAILURE() << "no error";
        } catch (const IoError& error) {
            EXPECT_THAT(error.what(), ::testing::HasSubstr("bozuk teslim kaydı kenara alınamadı: "));
        }
        EXPECT_EQ(ReadFileBytes(dir / "gonderim.json"), "bozuk");
    }
    bool completed = false;
    // Fails the first file operation, then the second, and so on, until a number is beyond the
    // last one and the append goes through. The checks below also run for that final, successful
    // round.
    for (int failAt = 1; !completed; ++failAt) {
        SCOPED_TRACE("failing file operation " + std::to_string(failAt));
        TempDir dir;
        WriteFileBytes(dir / "gonderim.json", "bozuk");
        testing::ScriptedFiles files;
        files.FailOpsCall(failAt);
        try {
            DeliveryLog::Append(dir.Path(), entry, files);
            completed = true;
        } catch (const IoError&) {
        }
        EXPECT_TRUE(damagedKept(dir.Path()));
        EXPECT_TRUE(testing::TempLeftovers(dir.Path()).empty());
        // Keeps the loop from running forever if the append never succeeds.
        ASSERT_LT(failAt, 40);
    }
}

TEST(DeliveryLogTest, ConcurrentAppendsKeepEveryEntry) {
    TempDir dir;
    std::vector<std::thread> threads;
    // Each append rewrites the whole file from what it has read, so without mutual exclusion two
    // threads could start from the same list and one entry would be lost.
    for (int i = 0; i < 12; ++i) {
        threads.emplace_back([&dir, i] {
            DeliveryLog::Append(dir.Path(), DeliveryEntry{When, "baski", std::to_string(i), "tamam"});
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::vector<std::string> details;
    for (const DeliveryEntry& entry : DeliveryLog::Read(dir.Path())) {
        details.push_back(entry.Detail);
    }
    // The threads may finish in any order, so only the set of entries is fixed, not their
    // sequence.
    EXPECT_THAT(details, ::testing::UnorderedElementsAre("0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"));
}

TEST(DeliveryLogTest, KindLabelsAndMaskedAddresses) {
    struct KindCase {
        const char* Key;
        const char* Label;
    };
    // A key that is not known is returned unchanged. The comparison is case-sensitive, so "Baski"
    // comes back as it is instead of becoming "Baskı".
    for (const KindCase& c : {KindCase{"baski", "Baskı"}, KindCase{"tekrar-baski", "Tekrar baskı"},
                              KindCase{"dosya", "Dosya"}, KindCase{"dijital", "Dijital gönder"},
                              KindCase{"merkez", "Baskı merkezi"}, KindCase{"Baski", "Baski"}, KindCase{"", ""}}) {
        EXPECT_EQ(DeliveryLog::Kind(c.Key), c.Label);
    }
    struct MaskCase {
        const char* Address;
        const char* Masked;
    };
    // The first character is kept whole even when it takes several bytes, two for "ş" and four for
    // the emoji, and everything from the first "@" on stays. Without an "@", or with nothing
    // before it, only the dots remain, so no part of such a text is shown.
    for (const MaskCase& c :
         {MaskCase{"ornek@alan.com", "o•••@alan.com"}, MaskCase{"a@b", "a•••@b"},
          MaskCase{"şule@alan.tr", "ş•••@alan.tr"}, MaskCase{"😀x@e.com", "😀•••@e.com"}, MaskCase{"x@y@z", "x•••@y@z"},
          MaskCase{"@alan.com", "•••"}, MaskCase{"ornek", "•••"}, MaskCase{"", "•••"}}) {
        EXPECT_EQ(DeliveryLog::MaskEmail(c.Address), c.Masked) << c.Address;
    }
}

}  // namespace
}  // namespace velmaro::archive
