/*
 * Reads JSON text into the contract records and writes them back, checking both directions against
 * exact values or text. Most tests go through ReadAs and Written, while the root documents use
 * CoreJson's own text and byte calls. Three rules recur: a missing member takes its record's
 * default, a null optional is left out of the output, and computed values are written or withheld
 * but not taken from the input. The full-text expectations also fix member order, spacing and
 * number format, so reordering members in a record changes these results.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/contracts/Contracts.h"
#include "tests/core/contracts/ContractTestSupport.h"

namespace velmaro {
namespace {

using testing::Crlf;
using testing::ReadAs;
using testing::Written;

// Plain == makes NaN differ from itself, so this value shows whether a record's equality handles
// NaN specially.
constexpr double QuietNaN = std::numeric_limits<double>::quiet_NaN();

TEST(DevelopParams, EmptyDocumentGivesTheDefaultsAndWritesEightMembers) {
    DevelopParams params = ReadAs<DevelopParams>("{}");
    EXPECT_EQ(params, DevelopParams{});
    EXPECT_EQ(params.GainR, 1.0f);
    // Compared with the double 0.8, so storing this member as a float would fail: 0.8f is about
    // 0.800000012.
    EXPECT_EQ(params.HighlightShoulder, 0.8);
    EXPECT_EQ(params.WbMode, "none");
    // These three are optionals without a default, which is why the eight members written below do
    // not include them.
    EXPECT_FALSE(params.FaceLstarBefore || params.FaceLstarAfter || params.BackgroundRgb);
    EXPECT_EQ(Written(params), Crlf({"{", "  \"gain_r\": 1,", "  \"gain_g\": 1,", "  \"gain_b\": 1,",
                                     "  \"exposure_ev\": 0,", "  \"contrast\": 0,", "  \"highlight_shoulder\": 0.8,",
                                     "  \"wb_mode\": \"none\",", "  \"exposure_mode\": \"none\"", "}"}));
}

TEST(EditParams, PartsReadWithTheirOwnDefaults) {
    EXPECT_EQ(Written(EditParams::None()), "{}");
    EXPECT_EQ(ReadAs<EditParams>("{}"), EditParams::None());

    // A part given as {} is present and filled with its own defaults, unlike a part that is
    // missing, which stays null. The one mask entry is likewise a complete default stroke.
    EditParams edits = ReadAs<EditParams>(R"({"light": {}, "mask": [{}], "guides": {"chin_y": 5}})");
    EXPECT_EQ(*edits.Light, LightEdit{});
    EXPECT_TRUE(edits.Light->Look);
    EXPECT_EQ(edits.Light->Sharpen, 1.0);
    EXPECT_EQ(edits.Mask->at(0), (MaskStroke{false, 0, 0, std::nullopt}));
    // Giving one guide leaves the other null instead of 0.
    EXPECT_FALSE(edits.Guides->CrownY);
    EXPECT_EQ(edits.Guides->ChinY, 5.0);

    std::string written = Written(edits);
    // Values derived from the edits must not reach the file.
    for (const char* computed : {"\"l\"", "\"is_empty\"", "\"is_neutral_tone\""}) {
        EXPECT_EQ(written.find(computed), std::string::npos);
    }
    // The same names are ignored on input: the tint inside "l" does not create a Light part, so
    // the result still equals None().
    EXPECT_EQ(ReadAs<EditParams>(R"({"is_empty": false, "l": {"tint": 1}})"), EditParams::None());
}

struct EmptyCase {
    const char* Document;
    bool Empty;
};

TEST(EditParams, IsEmptyWhenTheEditsChangeNothing) {
    // Emptiness goes by effect for light, mask, spots and guides: a default light, an empty list
    // or guides without values count as nothing. Presence alone decides for skin_smooth, where
    // even 0 is an edit, and for list entries, where a default spot {} already counts. "look":
    // false is an edit because Look defaults to true.
    const EmptyCase cases[] = {
        {"{}", true},
        {R"({"light": {}})", true},
        {R"({"light": {"look": false}})", false},
        {R"({"light": {"sharpen": 1.5}})", false},
        {R"({"light": {"tint": 0.1}})", false},
        {R"({"mask": []})", true},
        {R"({"mask": [{"add": true}]})", false},
        {R"({"skin_smooth": 0})", false},
        {R"({"spots": []})", true},
        {R"({"spots": [{}]})", false},
        {R"({"guides": {}})", true},
        {R"({"guides": {"crown_y": 1}})", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadAs<EditParams>(c.Document).IsEmpty(), c.Empty) << c.Document;
    }
    // Neutral tone looks past look and sharpen, so this light is neutral although IsEmpty would
    // count both as edits.
    EXPECT_TRUE(ReadAs<LightEdit>(R"({"look": false, "sharpen": 2})").IsNeutralTone());
    EXPECT_FALSE(ReadAs<LightEdit>(R"({"contrast": 0.1})").IsNeutralTone());
}

TEST(Records, NaNEqualsNaNInValueEquality) {
    EXPECT_EQ((Cell{"a", QuietNaN, 0, 0, 0, false}), (Cell{"a", QuietNaN, 0, 0, 0, false}));
    // Only the case of the name differs here, so the NaN beside it must not hide a real
    // difference.
    EXPECT_NE((Cell{"a", QuietNaN, 0, 0, 0, false}), (Cell{"A", QuietNaN, 0, 0, 0, false}));
    EXPECT_EQ((LightEdit{QuietNaN, 0, 0, 0, true, 1}), (LightEdit{QuietNaN, 0, 0, 0, true, 1}));
    // NaN matches NaN only; it is not treated as 0.
    EXPECT_NE((LightEdit{QuietNaN, 0, 0, 0, true, 1}), (LightEdit{0, 0, 0, 0, true, 1}));
    EXPECT_EQ((LightEdit{}), (LightEdit{0, 0, 0, 0, true, 1}));
    DevelopParams a;
    a.BackgroundRgb = std::vector<double>{QuietNaN, 1, 2};
    // The copy owns its list, so the push_back below lengthens b alone, and lists of different
    // length are unequal even when they share a NaN prefix.
    DevelopParams b = a;
    EXPECT_EQ(a, b);
    b.BackgroundRgb->push_back(3);
    EXPECT_NE(a, b);
}

TEST(MatteOptions, DefaultsAndModeNumbers) {
    MatteOptions options = ReadAs<MatteOptions>("{}");
    EXPECT_EQ(options, MatteOptions{});
    EXPECT_EQ(options.Mode, MatteMode::Default);
    EXPECT_FALSE(options.HairPlus);
    EXPECT_TRUE(options.HairPlusAuto);
    EXPECT_EQ(options.HairPlusMaxPixels, 409600);

    options.Mode = MatteMode::Hassas;
    // The mode is stored as its number, not its name.
    EXPECT_NE(Written(options).find("  \"mode\": 1,"), std::string::npos);
    EXPECT_EQ(ReadAs<MatteOptions>(R"({"mode": 1})").Mode, MatteMode::Hassas);
    // A number without a known enumerator is kept as it is and written back unchanged, so reading
    // and saving does not lose it.
    MatteOptions unknown = ReadAs<MatteOptions>(R"({"mode": 7})");
    EXPECT_EQ(static_cast<int32_t>(unknown.Mode), 7);
    EXPECT_NE(Written(unknown).find("  \"mode\": 7,"), std::string::npos);
    EXPECT_THROW(ReadAs<MatteOptions>(R"({"mode": "1"})"), json::ReadError);
    // 4294967296 is 2^32; cut to 32 bits it would become 0 and pass as a different mode, so the
    // reader must reject it.
    EXPECT_THROW(ReadAs<MatteOptions>(R"({"mode": 4294967296})"), json::ReadError);
}

TEST(RetouchParams, SpotListNullAndEmptyStayApart) {
    RetouchParams params;
    // A null list is left out of the text, and its absence reads back as null.
    std::string written = Written(params);
    EXPECT_EQ(written.find("spots"), std::string::npos);
    EXPECT_FALSE(ReadAs<RetouchParams>(written).Spots);

    // An empty list is written as [] and comes back present but empty, so the two states survive a
    // round trip.
    params.Spots = std::vector<SpotHeal>{};
    written = Written(params);
    EXPECT_NE(written.find("  \"spots\": [],"), std::string::npos);
    EXPECT_EQ(ReadAs<RetouchParams>(written).Spots, std::vector<SpotHeal>{});

    EXPECT_EQ(Written(RetouchParams::None()),
              Crlf({"{", "  \"eye_sharpen\": 0,", "  \"lip_sharpen\": 0,", "  \"skin_smooth\": 0,",
                    "  \"brow_sharpen\": 0,", "  \"contrast\": 0,", "  \"clarity\": 0,", "  \"skin_even\": 0", "}"}));
    EXPECT_EQ(ReadAs<SpotHeal>(R"({"y": 2})"), (SpotHeal{0, 2, 0}));
}

struct SummaryCase {
    const char* Document;
    const char* Summary;
};

TEST(ShotScore, SummaryJoinsReasonsAndTreatsNullAsEmpty) {
    // No reasons, whether missing, empty or null, gives "uygun"; otherwise the reasons are joined
    // with ", ". The last case shows that a summary in the input is ignored in favour of the
    // computed one.
    const SummaryCase cases[] = {
        {"{}", "uygun"},
        {R"({"reasons": []})", "uygun"},
        {R"({"reasons": null})", "uygun"},
        {R"({"reasons": ["gözler kapalı"]})", "gözler kapalı"},
        {R"({"reasons": ["a", "b"], "summary": "ignored"})", "a, b"},
    };
    for (const auto& c : cases) {
        ShotScore score = ReadAs<ShotScore>(c.Document);
        EXPECT_EQ(score.Summary(), c.Summary) << c.Document;
        std::string written;
        // The summary is computed while writing, so a null reasons list must not make the writer
        // throw.
        ASSERT_NO_THROW(written = Written(score)) << c.Document;
        EXPECT_EQ(ReadAs<ShotScore>(written), score) << c.Document;
    }
    EXPECT_EQ(Written(ShotScore{}), Crlf({"{", "  \"total\": 0,", "  \"uncapped\": 0,", "  \"components\": [],",
                                          "  \"reasons\": [],", "  \"caps\": [],", "  \"summary\": \"uygun\"", "}"}));
    // Null and empty reasons share a summary but not their output: null drops the member, while
    // the default score above writes [].
    EXPECT_EQ(Written(ReadAs<ShotScore>(R"({"reasons": null})")),
              Crlf({"{", "  \"total\": 0,", "  \"uncapped\": 0,", "  \"components\": [],", "  \"caps\": [],",
                    "  \"summary\": \"uygun\"", "}"}));
}

TEST(ShotScore, ComponentReasonIsOptional) {
    ScoreComponent component = ReadAs<ScoreComponent>(R"({"score": 50})");
    // A missing reason is null and stays out of the output, whereas a missing id becomes an empty
    // string.
    EXPECT_FALSE(component.Reason);
    EXPECT_EQ(component.Id, "");
    EXPECT_EQ(Written(component).find("reason"), std::string::npos);
}

TEST(ScoreConfig, OnlyParamsGivesVersionOneAndEmptyMaps) {
    auto config = *CoreJson::FromText<ScoreConfig>(R"({"note": "serbest", "params": {}})");
    // The version falls back to 1, not to zero.
    EXPECT_EQ(config.ConfigVersion, 1);
    EXPECT_TRUE(config.Weights.empty());
    EXPECT_TRUE(config.Params.empty());
    EXPECT_TRUE(config.Caps.empty());
}

TEST(ComplianceReport, MissingItemsAndPrintFlagReadAsEmptyAndFalse) {
    auto report = *CoreJson::FromText<ComplianceReport>(R"({"spec": "tr-id", "print_allowed": true})");
    EXPECT_TRUE(report.PrintAllowed);
    // Assigning the new result replaces the whole report, so the true from the first document
    // cannot carry over.
    report = *CoreJson::FromText<ComplianceReport>(R"({"spec": "tr-id"})");
    EXPECT_TRUE(report.Items.empty());
    EXPECT_FALSE(report.PrintAllowed);
}

TEST(ModelManifest, MissingOrNullModelsGiveAnEmptyList) {
    EXPECT_TRUE(CoreJson::FromText<ModelManifest>(R"({"manifest_version": 1})")->Models.empty());
    EXPECT_TRUE(CoreJson::FromText<ModelManifest>(R"({"models": null})")->Models.empty());
    auto manifest = *CoreJson::FromText<ModelManifest>(R"({"note": "x", "models": [{"file": "a.onnx"}]})");
    // Stops here on a wrong size, because Models[0] on an empty list would be undefined.
    ASSERT_EQ(manifest.Models.size(), 1u);
    EXPECT_EQ(manifest.Models[0].Id, "");
    std::string written = CoreJson::ToText(manifest);
    // A missing license is written as an empty string, a missing source_url is omitted, and the
    // note is accepted on input but not kept.
    EXPECT_NE(written.find(R"("license": "",)"), std::string::npos);
    EXPECT_EQ(written.find("source_url"), std::string::npos);
    EXPECT_EQ(written.find("note"), std::string::npos);
}

TEST(LayoutRecords, DefaultsAndNullLists) {
    // The first member of Cell is optional and null by default, so the text below starts at "x".
    EXPECT_EQ(ReadAs<Cell>("{}"), (Cell{std::nullopt, 0, 0, 0, 0, false}));
    EXPECT_EQ(Written(Cell{}),
              Crlf({"{", "  \"x\": 0,", "  \"y\": 0,", "  \"w\": 0,", "  \"h\": 0,", "  \"rotated\": false", "}"}));

    ProcessSummary summary;
    std::string written = Written(summary);
    EXPECT_EQ(written.find("\"gate\""), std::string::npos);
    EXPECT_NE(written.find("  \"head_px\": 0,"), std::string::npos);

    LayoutDump dump;
    EXPECT_EQ(Written(dump).find("reference_rects_mm"), std::string::npos);
    // Once set, even an empty list is written, in contrast to the null one just before.
    dump.ReferenceRectsMm = std::vector<std::vector<double>>{};
    EXPECT_NE(Written(dump).find("  \"reference_rects_mm\": []"), std::string::npos);
    dump.ReferenceRectsMm->push_back({1, 2, 3, 4});
    EXPECT_EQ(ReadAs<LayoutDump>(Written(dump)), dump);
}

TEST(RootDocuments, EveryRootRoundTrips) {
    ScoreConfig config;
    config.ConfigVersion = 3;
    config.Weights.Set("sharpness", 15);
    // A fraction checks that the text carries enough digits to give back exactly the same double.
    config.Params.Set("smile_ok", -0.02);
    config.Caps.Set("gate_red", 40);
    // The result is compared without being dereferenced, so a parse that yields no value fails the
    // check instead of being read.
    EXPECT_EQ(CoreJson::FromText<ScoreConfig>(CoreJson::ToText(config)), config);

    ModelManifest manifest;
    manifest.ManifestVersion = 1;
    ModelEntry entry;
    entry.Id = "yunet";
    entry.File = "yunet/face_detection_yunet_2023mar.onnx";
    entry.Size = 232589;
    // The & and = may be escaped in the text, but must read back as the same characters.
    entry.SourceUrl = "https://example.org/m?a=1&b=2";
    entry.Required = true;
    manifest.Models.push_back(entry);
    EXPECT_EQ(CoreJson::FromText<ModelManifest>(CoreJson::ToText(manifest)), manifest);

    ComplianceReport report;
    report.Spec = "uk-passport";
    report.PrintAllowed = true;
    report.Items.push_back(ComplianceItem{"bg", "Fon", "manual", "", "fon rengi"});
    std::vector<uint8_t> bytes = CoreJson::ToUtf8Bytes(report);
    EXPECT_EQ(CoreJson::FromUtf8Bytes<ComplianceReport>(bytes), report);
}

}  // namespace
}  // namespace velmaro
