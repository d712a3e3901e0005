/*
 * Checks the job record in its JSON form and on disk. FullRecord supplies a filled record that the
 * tests write, parse, damage and save. Parsing is tolerant of some odd members but throws on
 * broken data, with the exception type telling what kind of fault it was. Save writes the record
 * together with a checksum file, and Load compares the two and reports the result instead of
 * failing on a mismatch.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "FileHelpers.h"
#include "archive/JobTarif.h"
#include "base/Errors.h"
#include "platform/Digest.h"
#include "support/TempDir.h"

namespace velmaro::archive {
namespace {

using testing::ReadFileBytes;
using testing::WriteFileBytes;

// fraction counts units of 100 ns: 1234567 is written as .1234567 and 5 as .0000005. The time is
// fixed at +03:00 so that the expected text does not depend on the clock or time zone of the
// machine.
DateTimeOffset At(int hour, std::int64_t fraction = 0) {
    return DateTimeOffset::FromParts({2024, 5, 2}, hour, 3, 7, fraction, 180);
}

// The second frame and the second output leave their optional members empty, so a round trip
// covers both forms. The table of bad records edits the JSON of this record by searching for exact
// snippets, so a value changed here may have to be changed there too.
JobTarif FullRecord() {
    JobTarif record;
    record.JobNo = "K7M-2418-0A-2";
    record.ParentJobNo = "K7M-2418-0A";
    record.Created = At(9, 1234567);
    record.Updated = At(10);
    record.State = "basildi";
    record.Compliance = "yeşil";
    record.OldJobNos = {"K7M-2418-05", "K7M-2418-06"};
    record.Customer = "Şükrü Çağlar <&'+>";
    record.Phone = "0532 111 22 33";
    record.Package = JobPackage{"biyometrik-4", "Biyometrik 4'lü", "10x15", 2, {{"tr-pasaport", 4}, {"schengen", 2}}};
    record.Frames = {{"kaynak/IMG_0001.CR3", std::string(64, 'a'), "ana.tarif.json"},
                     {"kaynak/b.jpg", "", std::nullopt}};
    record.Outputs = {{"cikti/tr-pasaport.jpg", "resmi", "tr-pasaport", std::string(64, 'b')},
                      {"baski/sayfa.pdf", "baski", std::nullopt, std::string(64, 'c')}};
    record.History = {{At(9), "taslak", "açıldı"}, {At(10, 5), "basildi", "2 kopya \"A4\"\ttab"}};
    return record;
}

TEST(JobTarifTest, NewRecordWritesTheMinimalLayout) {
    JobTarif record;
    record.JobNo = "K7M-2418-0A";
    record.Created = At(9, 1234567);
    record.Updated = At(9, 1234567);
    // Pushed directly because AddEvent also sets Updated to the time of the event, and Updated has
    // to stay fixed for the comparison below.
    record.History.push_back({At(10), "islendi", "işlendi"});
    record.State = "islendi";
    // Unset optional members leave no line behind, but the empty customer object and empty lists
    // are written. Parse needs this for frames, since it refuses a record without them. Lines end
    // in CRLF and nothing follows the last brace.
    EXPECT_EQ(record.ToJsonBytes(), "{\r\n"
                                    "  \"schema\": \"velmaro.is-tarif\",\r\n"
                                    "  \"schema_version\": 1,\r\n"
                                    "  \"job_no\": \"K7M-2418-0A\",\r\n"
                                    "  \"created\": \"2024-05-02T09:03:07.1234567+03:00\",\r\n"
                                    "  \"updated\": \"2024-05-02T09:03:07.1234567+03:00\",\r\n"
                                    "  \"state\": \"islendi\",\r\n"
                                    "  \"customer\": {},\r\n"
                                    "  \"frames\": [],\r\n"
                                    "  \"outputs\": [],\r\n"
                                    "  \"history\": [\r\n"
                                    "    {\r\n"
                                    "      \"ts\": \"2024-05-02T10:03:07.0000000+03:00\",\r\n"
                                    "      \"state\": \"islendi\",\r\n"
                                    "      \"detail\": \"işlendi\"\r\n"
                                    "    }\r\n"
                                    "  ]\r\n"
                                    "}");
}

TEST(JobTarifTest, DefaultsAndAddEvent) {
    JobTarif record;
    EXPECT_EQ(record.State, "taslak");
    EXPECT_EQ(record.JobNo, "");
    // Equal times are allowed, as both may fall on the same clock tick.
    EXPECT_LE(record.Created.UtcTicks(), record.Updated.UtcTicks());
    record.AddEvent("islendi", "işlendi");
    ASSERT_EQ(record.History.size(), 1u);
    EXPECT_EQ(record.State, "islendi");
    // The event and the record must carry one and the same time, not two readings of the clock.
    EXPECT_EQ(record.History[0].Ts, record.Updated);
    EXPECT_EQ(record.History[0], (JobEvent{record.Updated, "islendi", "işlendi"}));
}

TEST(JobTarifTest, FullRecordRoundTripsByteForByte) {
    std::string bytes = FullRecord().ToJsonBytes();
    // Letters and HTML-sensitive characters stay as they are; only JSON's own escapes.
    EXPECT_THAT(bytes, ::testing::HasSubstr("\"name\": \"Şükrü Çağlar <&'+>\""));
    EXPECT_THAT(bytes, ::testing::HasSubstr("\"detail\": \"2 kopya \\\"A4\\\"\\ttab\""));
    EXPECT_THAT(bytes, ::testing::HasSubstr("\"copies\": 2,"));
    JobTarif parsed = JobTarif::Parse(bytes);
    EXPECT_EQ(parsed, FullRecord());
    // Equal fields are not enough: the checksum covers the bytes, so writing an unchanged record
    // again must give the same text.
    EXPECT_EQ(parsed.ToJsonBytes(), bytes);
}

TEST(JobTarifTest, LenientMembersReadAsTheirDefaults) {
    const std::string head = R"({"schema":"velmaro.is-tarif","job_no":null,"created":"2024-05-02T09:03:07+03:00",)"
                             R"("updated":"2024-05-02T09:03:07.5Z","frames":[],"outputs":[],"history":[],)";
    // A null state becomes the default, a list given as text becomes empty, a parent number given
    // as a JSON number is dropped, and the unknown member "x" is ignored.
    JobTarif a = JobTarif::Parse(head + R"("state":null,"old_job_nos":"K7M-2418-05","parent_job_no":5,"x":[1]})");
    EXPECT_EQ(a.State, "taslak");
    EXPECT_EQ(a.JobNo, "");
    EXPECT_TRUE(a.OldJobNos.empty());
    EXPECT_EQ(a.ParentJobNo, std::nullopt);
    // ".5" is half a second, or 5000000 units of 100 ns, and "Z" is offset 0.
    EXPECT_EQ(a.Updated, DateTimeOffset::FromParts({2024, 5, 2}, 9, 3, 7, 5000000, 0));
    // Empty and null entries of the old numbers are skipped. A name that is not text is dropped
    // without losing the phone, and missing package texts read as empty.
    JobTarif b = JobTarif::Parse(head + R"("state":"iptal","old_job_nos":["",null,"K7M-2418-05"],)"
                                        R"("customer":{"name":7,"phone":"1"},)"
                                        R"("package":{"copies":1,"items":[{"count":3}]}})");
    EXPECT_EQ(b.OldJobNos, std::vector<std::string>{"K7M-2418-05"});
    EXPECT_EQ(b.Customer, std::nullopt);
    EXPECT_EQ(b.Phone, "1");
    EXPECT_EQ(b.Package, (JobPackage{"", "", "", 1, {{"", 3}}}));
}

// The operator may take a phone number without a name; saving the record again
// (at every state change) keeps it.
TEST(JobTarifTest, PhoneWithoutCustomerNameSurvivesWriting) {
    JobTarif record = FullRecord();
    // Only the name goes missing from the customer object; the phone must not depend on it.
    record.Customer = std::nullopt;
    const std::string bytes = record.ToJsonBytes();
    EXPECT_THAT(bytes, ::testing::HasSubstr("\"customer\": {\r\n    \"phone\": \"0532 111 22 33\"\r\n  }"));
    JobTarif parsed = JobTarif::Parse(bytes);
    EXPECT_EQ(parsed, record);
    EXPECT_EQ(parsed.ToJsonBytes(), bytes);
}

// Every kind of bad record fails with one exception kind and no partial
// result; a null date is invalid data like any other, so that a rebuild can
// list the record as unreadable instead of stopping.
TEST(JobTarifTest, BadRecordsTable) {
    // Data stands for InvalidDataError, Missing for NotFoundError and WrongKind for
    // InvalidOperationError, as the catch blocks below map them.
    enum class Fault { Data, Missing, WrongKind };
    struct Case {
        const char* Name;
        std::string Json;
        Fault Expected;
    };
    // Replaces the first match only. For the state that is the member of the record itself,
    // because it is written before the history, where the same text appears again.
    auto record = [](const std::string& replace, const std::string& with) {
        std::string bytes = FullRecord().ToJsonBytes();
        std::size_t at = bytes.find(replace);
        // Names the lost snippet when the layout or FullRecord has changed; replace would then
        // throw for a position past the end.
        EXPECT_NE(at, std::string::npos) << replace;
        return bytes.replace(at, replace.size(), with);
    };
    // Edits that change a member's kind move the old value to another name, such as "f" or "y", so
    // the JSON stays well formed and the kind is the one thing wrong. 2147483648 is one more than
    // a signed 32-bit integer can hold. Tolerance has limits here: a null state is accepted but a
    // number is not, and old numbers given as one text are ignored while a number inside the list
    // is an error.
    const std::vector<Case> cases{
        {"not json", "{\"schema\": ", Fault::Data},
        {"trailing comma", record("\r\n}", ",}"), Fault::Data},
        {"processing recipe", record("velmaro.is-tarif", "velmaro.tarif"), Fault::Data},
        {"no schema", record("\"schema\": \"velmaro.is-tarif\",", ""), Fault::Missing},
        {"top level array", "[1]", Fault::WrongKind},
        {"missing state", record("\"state\": \"basildi\",", ""), Fault::Missing},
        {"state a number", record("\"state\": \"basildi\"", "\"state\": 4"), Fault::WrongKind},
        {"missing frames", record("\"frames\"", "\"framez\""), Fault::Missing},
        {"frames an object", record("\"frames\": [", "\"frames\": {}, \"f\": ["), Fault::WrongKind},
        {"customer a text", record("\"customer\": {", "\"customer\": \"x\", \"y\": {"), Fault::WrongKind},
        {"created null", record("\"created\": \"2024-05-02T09:03:07.1234567+03:00\"", "\"created\": null"),
         Fault::Data},
        {"created a number", record("\"created\": \"2024-05-02T09:03:07.1234567+03:00\"", "\"created\": 1"),
         Fault::WrongKind},
        {"updated not a date", record("\"updated\": \"2024-05-02T10", "\"updated\": \"dün"), Fault::Data},
        {"history ts null", record("\"ts\": \"2024-05-02T09:03:07.0000000+03:00\"", "\"ts\": null"), Fault::Data},
        {"copies beyond 32 bits", record("\"copies\": 2", "\"copies\": 2147483648"), Fault::Data},
        {"copies a fraction", record("\"copies\": 2", "\"copies\": 2.5"), Fault::Data},
        {"missing count", record("\"count\": 4", "\"cnt\": 4"), Fault::Missing},
        {"item not an object", record("\"items\": [", "\"items\": [3, "), Fault::WrongKind},
        {"job number climbs out", record("\"job_no\": \"K7M-2418-0A-2\"", "\"job_no\": \"../../etc\""), Fault::Data},
        {"job number with a folder", record("\"job_no\": \"K7M-2418-0A-2\"", "\"job_no\": \"K7M-2418-0A/../../x\""),
         Fault::Data},
        {"absolute job number", record("\"job_no\": \"K7M-2418-0A-2\"", "\"job_no\": \"/tmp/x\""), Fault::Data},
        {"parent climbs out", record("\"parent_job_no\": \"K7M-2418-0A\"", "\"parent_job_no\": \"..\""), Fault::Data},
        {"old number climbs out", record("\"K7M-2418-05\"", "\"K7M-2418-05/..\""), Fault::Data},
        {"old number a number", record("\"K7M-2418-05\"", "5"), Fault::WrongKind},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // An exception of any other type leaves this block and fails the test as well.
        try {
            (void)JobTarif::Parse(c.Json);
            ADD_FAILURE() << "parsed";
        } catch (const InvalidDataError&) {
            EXPECT_EQ(c.Expected, Fault::Data);
        } catch (const NotFoundError&) {
            EXPECT_EQ(c.Expected, Fault::Missing);
        } catch (const InvalidOperationError&) {
            EXPECT_EQ(c.Expected, Fault::WrongKind);
        }
    }
    // The "processing recipe" row above already demands the exception, so this block just checks
    // its message.
    try {
        (void)JobTarif::Parse(record("velmaro.is-tarif", "velmaro.tarif"));
    } catch (const InvalidDataError& error) {
        EXPECT_STREQ(error.what(), "tarif şeması tanınmadı");
    }
}

TEST(JobTarifTest, SaveWritesRecordAndChecksumFileThatLoadVerifies) {
    testing::TempDir dir;
    // The folder does not exist yet, so Save has to create the whole path.
    std::filesystem::path folder = dir / "2024/W18/K7M-2418-0A";
    JobTarif record = FullRecord();
    std::string hash = JobTarif::Save(record, folder);
    std::string bytes = ReadFileBytes(folder / "tarif.json");
    EXPECT_EQ(hash, platform::Digest::Sha256Hex(bytes));
    EXPECT_EQ(bytes, record.ToJsonBytes());
    // The same line that sha256sum prints: digest, two spaces, file name, newline.
    EXPECT_EQ(ReadFileBytes(folder / "tarif.json.sha256"), hash + "  tarif.json\n");
    JobTarif::Loaded loaded = JobTarif::Load(folder);
    EXPECT_EQ(loaded.Record, record);
    EXPECT_EQ(loaded.Hash, hash);
    EXPECT_EQ(loaded.Check, JobTarif::Integrity::Ok);
}

TEST(JobTarifTest, SaveRefusesNumbersThatLoadWouldRefuse) {
    struct Case {
        const char* Name;
        std::function<void(JobTarif&)> Spoil;
    };
    // Each case spoils one number and leaves the rest valid, so a skipped check cannot hide behind
    // another. "k7m 2418 0a" would be accepted as typed input, but a record must hold the printed
    // form.
    const std::vector<Case> cases = {
        {"job number", [](JobTarif& t) { t.JobNo = "../K7M-2418-0A"; }},
        {"family number as typed", [](JobTarif& t) { t.ParentJobNo = "k7m 2418 0a"; }},
        {"former number",
         [](JobTarif& t) {
             t.OldJobNos = {"K7M-2418-05", "K7M/2418/06"};
         }},
    };
    for (const auto& c : cases) {
        testing::TempDir dir;
        JobTarif record = FullRecord();
        c.Spoil(record);
        EXPECT_THROW(JobTarif::Save(record, dir.Path()), InvalidDataError) << c.Name;
        // The check has to come before the first write; otherwise a refused record would leave a
        // file behind.
        EXPECT_FALSE(std::filesystem::exists(dir / "tarif.json")) << c.Name;
        EXPECT_FALSE(std::filesystem::exists(dir / "tarif.json.sha256")) << c.Name;
    }
}

TEST(JobTarifTest, SideFileVariantsTable) {
    testing::TempDir dir;
    std::string hash = JobTarif::Save(FullRecord(), dir.Path());
    std::string upper = hash;
    for (char& c : upper) {
        // The cast is needed because toupper is undefined for negative char values.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    struct Case {
        std::optional<std::string> SideFile;
        JobTarif::Integrity Expected;
    };
    // Upper case, a "*" before the name, a missing name and surrounding white space are accepted.
    // An empty file or a digest one character short counts as a mismatch, and only an absent file
    // counts as missing.
    for (const Case& c : {
             Case{upper + " *tarif.json\n", JobTarif::Integrity::Ok},
             Case{hash + "\n", JobTarif::Integrity::Ok},
             Case{"\t" + hash + "\r\n", JobTarif::Integrity::Ok},
             Case{std::string(""), JobTarif::Integrity::ShaMismatch},
             Case{std::string(64, '0') + "  tarif.json\n", JobTarif::Integrity::ShaMismatch},
             Case{hash.substr(1) + "  tarif.json\n", JobTarif::Integrity::ShaMismatch},
             Case{std::nullopt, JobTarif::Integrity::ShaMissing},
         }) {
        if (c.SideFile) {
            WriteFileBytes(dir / "tarif.json.sha256", *c.SideFile);
        } else {
            std::filesystem::remove(dir / "tarif.json.sha256");
        }
        JobTarif::Loaded loaded = JobTarif::Load(dir.Path());
        EXPECT_EQ(loaded.Check, c.Expected) << c.SideFile.value_or("<none>");
        // The hash is computed from the record, so it stays the same whatever the side file says.
        EXPECT_EQ(loaded.Hash, hash);
    }
}

TEST(JobTarifTest, LoadWithoutRecordIsFileNotFound) {
    testing::TempDir dir;
    // Without the record there is nothing to return, so this throws, while a missing side file is
    // merely reported.
    EXPECT_THROW(JobTarif::Load(dir.Path()), FileNotFoundError);
}

}  // namespace
}  // namespace velmaro::archive
