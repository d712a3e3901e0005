/*
 * Exercises the package catalog from JSON text to printable sheet. Load takes the studio's file in
 * the data folder or falls back to the compiled-in packages, Parse does the same reading from a
 * string, and Save writes the file that Load reads back. The resulting definitions then feed the
 * summaries, the sheet layouts and the records kept with a job. The tests share one size table,
 * while the folders and the log belong to each test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "app/SettingsFixture.h"
#include "app/common/Log.h"
#include "app/services/PackageCatalog.h"
#include "base/Errors.h"

namespace velmaro::app {
namespace {

// The size table is loaded on the first call and then shared. It is const, so no test can change
// it for the next one.
std::shared_ptr<const SpecDb> Specs() {
    static const auto specs = std::make_shared<const SpecDb>(SpecDb::LoadEmbedded());
    return specs;
}

std::vector<std::string> Ids(const PackageCatalog& catalog) {
    std::vector<std::string> ids;
    for (const PackageDef& def : catalog.Packages())
        ids.push_back(def.Id);
    return ids;
}

// A file with one package of the given members (JSON text after "id").
std::string OnePackage(const std::string& members) {
    // The members follow a comma inside an object that is already open, so they must be non-empty
    // and come without outer braces.
    return R"({"packages":[{"id":"p",)" + members + "}]}";
}

// Closes the log after each test, since some tests open one inside their temporary folder.
class PackageCatalogTest : public testing::UserFolders {
protected:
    void TearDown() override { Log::Close(); }
};

TEST_F(PackageCatalogTest, WithoutAFileTheCompiledInPackagesAreUsed) {
    const PackageCatalog catalog = PackageCatalog::Load(Specs());
    EXPECT_EQ(Ids(catalog),
              (std::vector<std::string>{"biyo4", "ves6", "karisik", "schengen8", "okul12", "abd6", "duvar"}));
    EXPECT_FALSE(catalog.LoadProblem());
    const PackageDef& karisik = catalog.Packages()[2];
    // Positional order is id, name, description, paper, items, rotation, gap. Name and description
    // are both text, so swapping them would still compile.
    EXPECT_EQ(karisik, (PackageDef{"karisik",
                                   "Biyometrik + Vesikalık",
                                   "Karışık sayfa: 2 adet 50×60 + 4 adet 45×60",
                                   "13x18",
                                   {{"tr-biometric", 2}, {"tr-vesikalik", 4}},
                                   "auto",
                                   2}));
}

TEST_F(PackageCatalogTest, SummariesNamePaperAndPrintSizes) {
    const PackageCatalog catalog = PackageCatalog::Load(Specs());
    // One text per compiled-in package, in catalog order. Metric paper is named in centimetres and
    // prints in millimetres; the inch paper keeps its inches. A fraction takes a decimal comma
    // (50,8) and whole sizes show none.
    const std::vector<std::string> expected = {
        "10×15 kâğıt · 4 adet 50×60",  "13×18 kâğıt · 6 adet 45×60",  "13×18 kâğıt · 2 adet 50×60 + 4 adet 45×60",
        "10×15 kâğıt · 8 adet 35×45",  "13×18 kâğıt · 12 adet 30×40", "4×6 in kâğıt · 6 adet 50,8×50,8",
        "13×18 kâğıt · 1 adet 130×180"};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(catalog.Summary(catalog.Packages()[i]), expected[i]);
    }
    EXPECT_TRUE(catalog.IsBiometric(catalog.Packages()[0]));
    // Size ids are found regardless of case, and the returned Id compares equal to the spelling
    // asked for.
    EXPECT_EQ(catalog.SizeOf("TR-BIOMETRIC").Id, "TR-BIOMETRIC");
    EXPECT_EQ(catalog.SizeOf("tr-biometric").WidthMm, 50);
    EXPECT_THROW(catalog.SizeOf("yok"), NotFoundError);
}

TEST_F(PackageCatalogTest, MembersAreReadWithTheirDefaults) {
    struct Case {
        std::string Members;
        std::string Rotate;
        double Gap;
        std::string Desc;
    };
    // Row one shows the defaults: "auto", a gap of 2 and no description. A gap of -1 is kept as
    // read and a null description becomes empty. "DUZ" is not "duz", so it falls back to "auto",
    // and a gap given as the text "3" falls back to 2. Unknown members such as "extra" are
    // ignored.
    const std::vector<Case> cases = {
        {R"("name":"n","paper":"10x15","items":[{"spec":"tr-biometric","count":1}])", "auto", 2, ""},
        {R"("name":"n","paper":"10x15","rotate":"90","gap_mm":-1,"desc":null,"items":[{"spec":"tr-biometric","count":1}])",
         "90", -1, ""},
        {R"("name":"n","paper":"10x15","rotate":"DUZ","gap_mm":"3","desc":"d","items":[{"spec":"tr-biometric","count":1}])",
         "auto", 2, "d"},
        {R"("name":"n","paper":"10x15","rotate":"duz","gap_mm":1.5,"extra":[],"items":[{"spec":"tr-biometric","count":1}])",
         "duz", 1.5, ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.Members);
        const PackageDef def = PackageCatalog::Parse(OnePackage(test.Members), Specs()).Packages().at(0);
        EXPECT_EQ(def.Rotate, test.Rotate);
        EXPECT_EQ(def.GapMm, test.Gap);
        EXPECT_EQ(def.Desc, test.Desc);
    }
    // The definition keeps the raw values; LayoutOptions turns them into what the layout may use.
    // A gap of -1 becomes 0 there, "90" forces turning and "duz" forbids it.
    PackageDef def;
    def.GapMm = -1;
    def.Rotate = "90";
    EXPECT_EQ(def.LayoutOptions().GapMm, 0);
    EXPECT_TRUE(def.LayoutOptions().ForceRotate);
    def.GapMm = -0.0;
    def.Rotate = "duz";
    // An equality check cannot tell -0.0 from 0, so the sign bit is tested directly.
    EXPECT_FALSE(std::signbit(def.LayoutOptions().GapMm));
    EXPECT_FALSE(def.LayoutOptions().AllowRotate);
    EXPECT_EQ(PackageDef::RotateLabel("DUZ"), "Otomatik (sığana göre)");
    EXPECT_EQ(PackageDef::RotateLabel("duz"), "Düz (döndürme)");
    EXPECT_EQ(PackageDef::RotateLabel("90"), "90° döndür");
}

TEST_F(PackageCatalogTest, BrokenFilesAreRefusedWithWhereTheFaultIs) {
    const std::string item = R"("items":[{"spec":"tr-biometric","count":1}])";
    // The second member is a fragment the error message must contain to point at the fault. A
    // count must be a whole number in range: 1.5 and 3000000000, which exceeds a 32-bit int, are
    // refused. A gap of 1e999 overflows a double and is refused, although a gap of the wrong type
    // only falls back to the default. Ids may not be empty, hold spaces or path characters, or
    // exceed 32 characters. The last row has an empty fragment, which matches any message, so
    // there only the error type counts.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"[]", "$"},
        {"{}", "packages"},
        {R"({"packages":{}})", "$.packages"},
        {R"({"packages":[{"id":"a","name":"n","paper":"10x15"}]})", "items"},
        {OnePackage(R"("name":"n","paper":"10x15","items":[{"spec":"tr-biometric","count":1.5}])"), "count"},
        {OnePackage(R"("name":"n","paper":"10x15","items":[{"spec":"tr-biometric","count":3000000000}])"), "count"},
        {OnePackage(R"("name":"n","paper":"10x15","items":[{"spec":1,"count":1}])"), "spec"},
        {OnePackage(R"("name":null,"paper":"10x15",)" + item), "name"},
        {OnePackage(R"("name":"n","paper":null,)" + item), "paper"},
        {OnePackage(R"("name":"n","paper":"10x15","rotate":1,)" + item), "rotate"},
        {OnePackage(R"("name":"n","paper":"10x15","desc":5,)" + item), "desc"},
        {OnePackage(R"("name":"n","paper":"10x15","gap_mm":1e999,)" + item), "gap_mm"},
        {R"({"packages":[{"id":null,"name":"n","paper":"10x15",)" + item + "}]}", "id"},
        {R"({"packages":[{"id":"../../x","name":"n","paper":"10x15",)" + item + "}]}", "id"},
        {R"({"packages":[{"id":"","name":"n","paper":"10x15",)" + item + "}]}", "id"},
        {R"({"packages":[{"id":")" + std::string(33, 'a') + R"(","name":"n","paper":"10x15",)" + item + "}]}", "id"},
        {R"({"packages":[{"id":"biyo 4","name":"n","paper":"10x15",)" + item + "}]}", "id"},
        {R"({"packages":[],})", ""},
    };
    for (const auto& [file, where] : cases) {
        SCOPED_TRACE(file);
        try {
            PackageCatalog::Parse(file, Specs());
            // Reached only when Parse returns normally. An exception of another type passes the
            // handler below and fails the test as well.
            ADD_FAILURE() << "accepted";
        } catch (const InvalidDataError& error) {
            EXPECT_NE(std::string(error.what()).find(where), std::string::npos) << error.what();
        }
    }
    // The accepted side of the length limit: 32 characters load, while the 33 above are refused.
    const std::string longest = std::string(32, 'Z');
    EXPECT_EQ(Ids(PackageCatalog::Parse(
                  R"({"packages":[{"id":")" + longest + R"(","name":"n","paper":"10x15",)" + item + "}]}", Specs())),
              std::vector<std::string>{longest});
}

TEST_F(PackageCatalogTest, PackagesWithUnknownSizesAreLeftOutAndLogged) {
    // The log must be open before Parse, because the skipped package is reported while parsing.
    Log::Open(dir_ / "g.log");
    const PackageCatalog catalog = PackageCatalog::Parse(
        R"({"packages":[{"id":"a","name":"n","paper":"10x15","items":[{"spec":"tr-biometric","count":1},{"spec":"xx","count":1}]},)"
        R"({"id":"b","name":"n","paper":"a4","items":[{"spec":"SCHENGEN-VISA","count":2}]}]})",
        Specs());
    // One unknown size drops the whole package, even though its other item is valid. Package b
    // stays, as its upper-case size name is still recognised.
    EXPECT_EQ(Ids(catalog), std::vector<std::string>{"b"});
    EXPECT_NE(testing::ReadFile(dir_ / "g.log").find("paket a: bilinmeyen ölçü, atlandı"), std::string::npos);
    // The operator hears of it too.
    EXPECT_EQ(catalog.LoadProblem(), "Paket dosyasında bilinmeyen ölçü adı taşıyan paketler gösterilmiyor: a.");
}

TEST_F(PackageCatalogTest, ADamagedDataFileFallsBackToTheDefaultWithAWarning) {
    Log::Open(dir_ / "g.log");
    const std::string damaged = R"({"packages":[{"id":"a",)";
    // Valid JSON cut off in the middle, so parsing fails before any package is complete.
    testing::WriteFile(Data() / "paketler.json", damaged);
    const PackageCatalog catalog = PackageCatalog::Load(Specs());
    EXPECT_EQ(Ids(catalog).size(), 7u);
    // An assertion that ends the test, because the lines below dereference the optional.
    ASSERT_TRUE(catalog.LoadProblem());
    EXPECT_NE(catalog.LoadProblem()->find("gömülü"), std::string::npos);
    // The parser's reason is quoted in parentheses, and it must not bring its own full stop in
    // front of the closing one.
    EXPECT_EQ(catalog.LoadProblem()->find(".)"), std::string::npos) << *catalog.LoadProblem();
    // Falling back must not rewrite the damaged file; its bytes stay as the studio left them.
    EXPECT_EQ(testing::ReadFile(Data() / "paketler.json"), damaged);
    EXPECT_NE(testing::ReadFile(dir_ / "g.log").find("paketler okunamadı: "), std::string::npos);
}

TEST_F(PackageCatalogTest, SavedPackagesLoadBackInOrderWithTheNote) {
    const PackageCatalog defaults = PackageCatalog::Load(Specs());
    std::vector<PackageDef> packages = defaults.Packages();
    packages[1].Rotate = "duz";
    packages[1].GapMm = 0.5;
    // Quotes and backslashes must be escaped on saving, or the file would not load back.
    packages[1].Desc = "tırnak \" ve \\ ters bölü";
    PackageCatalog::Save(packages);
    const std::string file = testing::ReadFile(Data() / "paketler.json");
    // The layout of the file is fixed down to CRLF line ends, two-space indents and member order.
    // The first package was left unchanged, so its compiled-in values are expected here.
    EXPECT_TRUE(
        file.starts_with("{\r\n  \"version\": 1,\r\n  \"note\": \"Stüdyonun paket ayarları (Ayarlar › Paketler). "
                         "Silinirse gömülü varsayılan kullanılır.\",\r\n  \"packages\": [\r\n    {\r\n"
                         "      \"id\": \"biyo4\",\r\n      \"name\": \"4'lü Biyometrik\",\r\n"))
        << file;
    // A whole gap is written as 2, without a decimal part.
    EXPECT_NE(
        file.find(
            "\"paper\": \"10x15\",\r\n      \"rotate\": \"auto\",\r\n      \"gap_mm\": 2,\r\n      \"items\": [\r\n"
            "        {\r\n          \"spec\": \"tr-biometric\",\r\n          \"count\": 4\r\n        }"),
        std::string::npos)
        << file;
    // A fresh Load has to read the saved file, since the changed second package is not among the
    // compiled-in ones.
    const PackageCatalog loaded = PackageCatalog::Load(Specs());
    EXPECT_EQ(loaded.Packages(), packages);
    EXPECT_FALSE(loaded.LoadProblem());
}

TEST_F(PackageCatalogTest, LayoutsUseThePackagesOptionsAndStayBounded) {
    const PackageCatalog catalog = PackageCatalog::Load(Specs());
    const print::SheetLayout biyo4 = catalog.Layout(catalog.Packages()[0]);
    EXPECT_EQ(biyo4.Paper.Id, "10x15");
    EXPECT_EQ(biyo4.Cells.size(), 4u);

    PackageDef unknownPaper = catalog.Packages()[0];
    unknownPaper.Paper = "9x9";
    EXPECT_THROW(catalog.Layout(unknownPaper), ArgumentError);
    EXPECT_THROW(catalog.Summary(unknownPaper), ArgumentError);

    // Twelve prints of 50×60 mm need 36,000 mm², but the 100×150 mm sheet has only 15,000. The
    // paper is known, so this is a different error from the one above.
    PackageDef tooMany = catalog.Packages()[0];
    tooMany.Items[0].Count = 12;
    EXPECT_THROW(catalog.Layout(tooMany), InvalidOperationError);

    // Ten groups of twelve small prints: about 8^10 placements if searched.
    PackageDef huge{"cok", "Çok", "", "13x18", std::vector<PackageItemDef>(10, {"tr-okul", 12}), "auto", 2};
    // Too large a search has its own error type, so a caller can tell it from prints that do not
    // fit.
    EXPECT_THROW(catalog.Layout(huge), NotSupportedError);
}

// A job keeps what its package was when it was sold; a reprint or a resume
// takes the studio's package of that id when it still exists (with its turning
// and gap), else the recorded sheet with the defaults of a new package.
TEST(PackageRecord, TheKnownPackageWinsOverTheRecordElseTheRecordIsRebuilt) {
    // Shares the id of oldBiyo4 below but differs in name, count, rotation and gap, so the
    // comparison shows which side was taken.
    const PackageDef known{"biyo4", "Biyometrik 4'lü (yeni)", "açıklama", "10x15", {{"tr-biometric", 6}}, "90", 3.5};
    const PackageDef gone{"eski", "Eski paket", "silindi", "13x18", {{"tr-vesikalik", 4}, {"schengen-visa", 2}}, "duz",
                          0};

    // The argument becomes the number after the paper. Description, rotation and gap are not part
    // of the record, so they cannot be recovered from it later.
    const archive::JobPackage record = gone.ToRecord(3);
    EXPECT_EQ(record,
              (archive::JobPackage{"eski", "Eski paket", "13x18", 3, {{"tr-vesikalik", 4}, {"schengen-visa", 2}}}));

    const archive::JobPackage oldBiyo4{"biyo4", "Biyometrik 4'lü", "10x15", 1, {{"tr-biometric", 4}}};
    // The studio's package is returned whole: six prints, not the four that were recorded.
    EXPECT_EQ(PackageDef::FromRecord(oldBiyo4, {gone, known}), known);
    // With no matching id the sheet is rebuilt. The "duz" and 0 of the original are gone, and
    // "auto" and 2 take their place.
    EXPECT_EQ(PackageDef::FromRecord(record, {known}),
              (PackageDef{"eski", "Eski paket", "", "13x18", {{"tr-vesikalik", 4}, {"schengen-visa", 2}}, "auto", 2}));
    EXPECT_EQ(PackageDef::FromRecord(oldBiyo4, {}).Items, (std::vector<PackageItemDef>{{"tr-biometric", 4}}));
}

}  // namespace
}  // namespace velmaro::app
