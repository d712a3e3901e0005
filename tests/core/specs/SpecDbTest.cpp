/*
 * Pins the contents of the embedded spec document and the lookup rules on top of it. The first
 * tests read one shared database through Db and compare records, presets and totals with literal
 * values, so an edit to that document needs matching edits here. Later tests also feed small
 * documents through FromDocument to reach special cases: null fields, ids that differ only in
 * case, and broken or empty input.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/Errors.h"
#include "core/specs/SpecContracts.h"
#include "core/specs/SpecDb.h"

namespace velmaro {
namespace {

// Loaded on first use and kept for the whole run, so references and addresses taken from it stay
// valid across tests.
const SpecDb& Db() {
    static const SpecDb db = SpecDb::LoadEmbedded();
    return db;
}

struct ExpectedSpec {
    const char* Id;
    double TargetHeadMm;
    PixelSize Pixels;
    bool Verified;
    bool Partial;
    const char* DisplayId;
};

TEST(SpecDbEmbedded, EverySpecYieldsItsComputedValues) {
    const ExpectedSpec table[] = {
        {"tr-passport", 34, {591, 709}, true, true, "tr-biometric"},
        {"tr-id", 34, {591, 709}, true, true, "tr-biometric"},
        {"tr-driving", 34, {591, 709}, true, true, "tr-biometric"},
        {"tr-vesikalik", 33, {531, 709}, false, false, "tr-vesikalik"},
        {"tr-okul", 22, {354, 472}, false, false, "tr-okul"},
        {"tr-sinif-defteri", 13.750000000000002, {236, 295}, false, false, "tr-sinif-defteri"},
        {"tr-duvar", 99.00000000000001, {1535, 2126}, false, false, "tr-duvar"},
        {"us-passport-visa", 30, {600, 600}, false, false, "us-passport-visa"},
        {"schengen-visa", 34, {413, 531}, true, false, "schengen-visa"},
        {"uk-passport", 31.5, {600, 750}, true, false, "uk-passport"},
        {"cn-visa", 30.5, {390, 567}, true, false, "cn-visa"},
        {"ca-passport", 33.5, {1200, 1800}, true, false, "ca-passport"},
        {"ru-visa", 33.75, {413, 531}, false, false, "ru-visa"},
        {"in-visa", 30, {350, 350}, true, false, "in-visa"},
        {"jp-visa", 33.75, {413, 531}, false, false, "jp-visa"},
        {"sa-visa", 38.25, {200, 200}, false, false, "sa-visa"},
        {"ae-visa", 41.25, {508, 650}, false, false, "ae-visa"},
    };
    // The table follows document order, since rows and specs are paired by index. A length
    // mismatch stops the test before an index could run past the end.
    ASSERT_EQ(Db().File().Specs.size(), std::size(table));
    for (std::size_t i = 0; i < std::size(table); ++i) {
        const ExpectedSpec& expected = table[i];
        const PhotoSpec& spec = Db().File().Specs[i];
        EXPECT_EQ(spec.Id, expected.Id);
        // Get must hand out the stored record and not a copy, so addresses are compared.
        EXPECT_EQ(&Db().Get(expected.Id), &spec);
        // Compared exactly, so entries such as 13.750000000000002 carry the rounding of the
        // computation; 13.75 in the table would fail.
        EXPECT_EQ(spec.TargetHeadMm(), expected.TargetHeadMm) << expected.Id;
        EXPECT_EQ(spec.PixelSize(), expected.Pixels) << expected.Id;
        EXPECT_EQ(spec.IsVerified(), expected.Verified) << expected.Id;
        EXPECT_EQ(spec.IsPartiallyVerified(), expected.Partial) << expected.Id;
        EXPECT_EQ(Db().DisplayId(expected.Id), expected.DisplayId) << expected.Id;
        EXPECT_EQ(spec.DpiOrDefault(), 300) << expected.Id;
    }
}

TEST(SpecDbEmbedded, DocumentHeaderPresetAndSharedParts) {
    const SpecFile& file = Db().File();
    EXPECT_EQ(file.SchemaVersion, 2);
    EXPECT_EQ(file.Generated, "2026-11-09");
    ASSERT_EQ(file.Presets.size(), 1u);
    const SpecPreset& preset = file.Presets[0];
    EXPECT_EQ(preset.Id, "tr-biometric");
    EXPECT_EQ(preset.Spec, "tr-passport");
    EXPECT_EQ(preset.Covers, (std::vector<std::string>{"tr-passport", "tr-id", "tr-driving"}));

    const PhotoSpec& passport = Db().Get("tr-passport");
    EXPECT_EQ(passport.NameTr(), "Türkiye Pasaport");
    EXPECT_EQ(passport.MaxAgeMonths, 6);
    EXPECT_EQ(passport.Standard, "tr-nvi-biyometrik");
    ASSERT_TRUE(passport.RulesTr);
    EXPECT_EQ(passport.RulesTr->size(), 11u);
    EXPECT_EQ(passport.Glasses->Policy, "allowed-if-needed");
    // Scaling comes before rounding: doubling the rounded 591 by 709 of 300 dpi would give 1182 by
    // 1418.
    EXPECT_EQ(passport.PixelSize(600), (PixelSize{1181, 1417}));
    EXPECT_FALSE(passport.EyeLineFromBottomMm);

    const PhotoSpec& india = Db().Get("in-visa");
    EXPECT_EQ(india.EyeLineFromBottomMm, (MmRange{28.6, std::nullopt}));
    EXPECT_EQ(india.Digital->MaxKb, 300);
    EXPECT_TRUE(Db().Get("tr-duvar").Background->Colors.empty());
    EXPECT_EQ(Db().Get("uk-passport").Background->Colors, (std::vector<std::string>{"#F0F0F0", "#FFFDD0"}));
    EXPECT_FALSE(Db().Get("jp-visa").Glasses->Source);
    EXPECT_FALSE(Db().Get("ae-visa").MaxAgeMonths);

    std::size_t sources = 0;
    std::set<std::string> notes;
    for (const PhotoSpec& spec : file.Specs) {
        sources += spec.Sources.size();
        if (spec.Notes) notes.insert(*spec.Notes);
    }
    EXPECT_EQ(sources, 22u);
    EXPECT_EQ(notes.size(), 14u);
}

TEST(SpecDbEmbedded, IdsAreUniqueAndPresetsResolve) {
    std::set<std::string> ids;
    for (const SpecPreset& preset : Db().File().Presets)
        ids.insert(preset.Id);
    for (const PhotoSpec& spec : Db().File().Specs)
        ids.insert(spec.Id);
    // Presets and specs share one id space because lookup accepts both. A duplicate collapses in
    // the set and makes it smaller than the two counts together.
    EXPECT_EQ(ids.size(), Db().File().Presets.size() + Db().File().Specs.size());
    for (const SpecPreset& preset : Db().File().Presets) {
        EXPECT_NE(Db().TryGet(preset.Spec), nullptr) << preset.Spec;
        for (const std::string& covered : preset.Covers)
            EXPECT_NE(Db().TryGet(covered), nullptr) << covered;
    }
}

struct LookupCase {
    const char* Id;
    const char* Found;  // nullptr: nothing
};

TEST(SpecDbLookup, PresetsAndSpecsMatchIgnoringAsciiCaseOnly) {
    // A preset id leads to the spec it names. Only ASCII letters are folded, so dotless ı and
    // dotted İ don't match i, and a trailing space isn't trimmed.
    const LookupCase cases[] = {
        {"tr-biometric", "tr-passport"},
        {"TR-BIOMETRIC", "tr-passport"},
        {"Tr-BioMetric", "tr-passport"},
        {"tr-passport", "tr-passport"},
        {"TR-ID", "tr-id"},
        {"Tr-Id", "tr-id"},
        {"tr-ıd", nullptr},
        {"TR-İD", nullptr},
        {"tr-id ", nullptr},
        {"", nullptr},
        {"zz", nullptr},
    };
    for (const auto& c : cases) {
        const PhotoSpec* spec = Db().TryGet(c.Id);
        if (c.Found == nullptr) {
            EXPECT_EQ(spec, nullptr) << c.Id;
        } else {
            ASSERT_NE(spec, nullptr) << c.Id;
            EXPECT_EQ(spec->Id, c.Found) << c.Id;
        }
    }
}

TEST(SpecDbLookup, DisplayIdComparesExactly) {
    EXPECT_EQ(Db().DisplayId("tr-id"), "tr-biometric");
    // TryGet would find this id, but DisplayId compares case and returns an unmatched id as given.
    EXPECT_EQ(Db().DisplayId("TR-ID"), "TR-ID");
    EXPECT_EQ(Db().DisplayId("tr-biometric"), "tr-biometric");
    EXPECT_EQ(Db().DisplayId("uk-passport"), "uk-passport");
    EXPECT_EQ(Db().DisplayId("zz"), "zz");
}

TEST(SpecDbLookup, GetOfAnUnknownIdListsEveryKnownId) {
    // The text lists the preset id first and then the spec ids in document order, so adding a spec
    // changes it. FAIL is reached only when Get does not throw.
    try {
        Db().Get("zz");
        FAIL() << "no error";
    } catch (const NotFoundError& error) {
        EXPECT_STREQ(error.what(),
                     "Bilinmeyen ölçü: zz (var olanlar: tr-biometric, tr-passport, tr-id, tr-driving, tr-vesikalik, "
                     "tr-okul, tr-sinif-defteri, tr-duvar, us-passport-visa, schengen-visa, uk-passport, cn-visa, "
                     "ca-passport, ru-visa, in-visa, jp-visa, sa-visa, ae-visa)");
    }
}

// The lambda owns a copy of the text and returns a view into that copy, which is valid as long as
// the lambda lives. The argument it receives is ignored.
SpecDb FromDocument(std::string document) {
    return SpecDb::LoadEmbedded([document](std::string_view) { return std::optional<std::string_view>(document); });
}

TEST(SpecDbLookup, PresetWithoutSpecSearchesTheEmptyIdButANullSpecFallsBack) {
    // Preset a is matched first and its absent spec reads as an empty id, which finds nothing
    // although a spec a exists. A null spec instead lets the search go on to the specs. Among ids
    // that differ only in case the first in the document wins, so X finds the record with dpi 1.
    SpecDb empty = FromDocument(R"({"presets": [{"id": "a"}], "specs": [{"id": "a"}, {"id": "b"}]})");
    EXPECT_EQ(empty.TryGet("a"), nullptr);
    EXPECT_NE(empty.TryGet("b"), nullptr);
    SpecDb null = FromDocument(R"({"presets": [{"id": "a", "spec": null}], "specs": [{"id": "a"}]})");
    EXPECT_NE(null.TryGet("a"), nullptr);
    SpecDb first = FromDocument(R"({"specs": [{"id": "x", "dpi": 1}, {"id": "X", "dpi": 2}]})");
    EXPECT_EQ(first.Get("X").Dpi, 1);
}

TEST(SpecDbLoading, MissingEmptyAndBrokenDocuments) {
    // An absent resource, a JSON null and malformed text each raise their own error type. An empty
    // object loads, even behind a UTF-8 byte order mark.
    try {
        SpecDb::LoadEmbedded([](std::string_view) { return std::optional<std::string_view>(); });
        FAIL() << "no error";
    } catch (const InvalidOperationError& error) {
        EXPECT_STREQ(error.what(), "specs.json gömülü değil");
    }
    try {
        FromDocument("null");
        FAIL() << "no error";
    } catch (const InvalidDataError& error) {
        EXPECT_STREQ(error.what(), "specs.json boş");
    }
    EXPECT_THROW(FromDocument(R"({"specs": [)"), json::ReadError);
    EXPECT_NO_THROW(FromDocument("\xEF\xBB\xBF{}"));
}

TEST(SpecDbLoading, EachLoadIsIndependentWithEqualContent) {
    SpecDb a = SpecDb::LoadEmbedded();
    SpecDb b = SpecDb::LoadEmbedded();
    EXPECT_EQ(a.File(), b.File());
    EXPECT_NE(&a.Get("tr-id"), &b.Get("tr-id"));
}

TEST(SpecDbLoading, TheDocumentRoundTripsThroughTheContract) {
    const SpecFile& file = Db().File();
    std::string written = CoreJson::ToText(file);
    EXPECT_EQ(CoreJson::FromText<SpecFile>(written), file);
    // Comparing the texts too shows that a read followed by a write gives the same output again.
    EXPECT_EQ(CoreJson::ToText(*CoreJson::FromText<SpecFile>(written)), written);
}

}  // namespace
}  // namespace velmaro
