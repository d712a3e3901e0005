/*
 * Pins down the JSON text of the contract types: its layout, number forms, escapes, member names
 * and order, and what the reader accepts or refuses. Most tests either compare written text with
 * an exact expectation or read a short document and look at the value or the error. The helpers
 * for nested types work on a bare value, while the text, byte and stream entry points of the core
 * are tested with whole documents. A change in any expected string here means a change in the
 * files the program writes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "core/contracts/Contracts.h"
#include "core/contracts/CoreJson.h"
#include "tests/core/contracts/ContractTestSupport.h"

namespace velmaro {
namespace {

using testing::Crlf;
using testing::ReadAs;
using testing::Written;

// NaN is unequal to itself, so a bare NaN result has to be checked with isnan and not with
// EXPECT_EQ.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

TEST(CoreJsonLayout, MembersAreIndentedWithCrLfAndNullsLeftOut) {
    // An unset optional disappears together with its name, and an object with nothing left is
    // written as {} without a line break.
    EXPECT_EQ(Written(GuideEdit{120.5, std::nullopt}), Crlf({"{", "  \"crown_y\": 120.5", "}"}));
    EXPECT_EQ(Written(GuideEdit{}), "{}");
    // 0.1f must appear as 0.1; widened to double first it would read 0.10000000149011612. An empty
    // list is a value, unlike null, so it stays as [].
    EXPECT_EQ(Written(MaskStroke{true, 2.5f, 0.1f, std::vector<float>{}}),
              Crlf({"{", "  \"add\": true,", "  \"radius\": 2.5,", "  \"feather\": 0.1,", "  \"points\": []", "}"}));
    EXPECT_EQ(Written(MaskStroke{false, 0, 0, std::vector<float>{1.5f, -2}}),
              Crlf({"{", "  \"add\": false,", "  \"radius\": 0,", "  \"feather\": 0,", "  \"points\": [", "    1.5,",
                    "    -2", "  ]", "}"}));
}

TEST(CoreJsonLayout, ComplianceReportIsWrittenExactly) {
    ComplianceReport report;
    report.Spec = "tr-passport";
    report.SpecName = "Türkiye Pasaport";
    report.Biometric = true;
    report.Overall = "warn";
    report.Items.push_back(ComplianceItem{"head", "Baş yüksekliği", "warn", "31,2 mm < 32", "ICAO 9303 & NVİ"});
    std::string expected = Crlf({
        "{",
        "  \"spec\": \"tr-passport\",",
        R"(  "spec_name": "T\u00FCrkiye Pasaport",)",
        "  \"biometric\": true,",
        "  \"overall\": \"warn\",",
        "  \"print_allowed\": false,",
        "  \"items\": [",
        "    {",
        "      \"id\": \"head\",",
        R"(      "title": "Ba\u015F y\u00FCksekli\u011Fi",)",
        "      \"level\": \"warn\",",
        R"(      "detail": "31,2 mm \u003C 32",)",
        R"(      "basis": "ICAO 9303 \u0026 NV\u0130")",
        "    }",
        "  ]",
        "}",
    });
    EXPECT_EQ(CoreJson::ToText(report), expected);
    // The byte form must equal the text exactly, so it has no byte order mark in front.
    std::vector<uint8_t> bytes = CoreJson::ToUtf8Bytes(report);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);
    // Reading yields an optional, and this comparison fails for an empty one as well as for a
    // differing report.
    EXPECT_EQ(CoreJson::FromText<ComplianceReport>(expected), report);
}

TEST(CoreJsonNumbers, FloatMembersKeepTheirWidthAndNonFiniteForms) {
    // 1e39 is beyond the float range of about 3.4e38. It is read as infinity instead of being
    // refused, and it is written back as a quoted word.
    SpotHeal spot = ReadAs<SpotHeal>(R"({"x": 1e39, "y": -1e39, "radius": 0.1})");
    EXPECT_EQ(Written(spot), Crlf({"{", R"(  "x": "Infinity",)", R"(  "y": "-Infinity",)", "  \"radius\": 0.1", "}"}));

    MatteOptions defaults;
    std::string matte = Written(defaults);
    // The character after each number is part of the search, so extra digits would be noticed:
    // 0.015 followed by more digits does not match "0.015,". The last entry ends in a line break
    // because no member follows it.
    for (const char* line : {"\"band_frac\": 0.015,", "\"gf_eps\": 0.0001,", "\"gf_contrast_tau\": 0.002,",
                             "\"hair_plus_cell_tv\": 0.7,", "\"hair_plus_auto_frizz\": 10\r\n"}) {
        EXPECT_NE(matte.find(line), std::string::npos) << line;
    }

    // Non-finite values are tried in plain members, in an optional and inside a list. The list
    // also fixes two number forms: 1e-5 is written as 1E-05, and negative zero keeps its sign as
    // -0.
    DevelopParams develop;
    develop.ExposureEv = NaN;
    develop.Contrast = -Inf;
    develop.FaceLstarBefore = Inf;
    develop.BackgroundRgb = std::vector<double>{NaN, 1e-5, -0.0};
    std::string text = Written(develop);
    for (const char* line : {R"("exposure_ev": "NaN")", R"("contrast": "-Infinity")",
                             R"("face_lstar_before": "Infinity")", "\"NaN\",\r\n", "1E-05,\r\n", "-0\r\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
    // The develop values contain NaN, so this passes only while the equality of the contract types
    // takes two NaNs as equal.
    EXPECT_EQ(ReadAs<DevelopParams>(text), develop);

    // Map values take another route than named members, so the non-finite forms are checked for
    // them separately.
    ScoreConfig config;
    config.Params.Set("nan", NaN);
    config.Params.Set("inf", Inf);
    auto back = CoreJson::FromText<ScoreConfig>(json::Write(contract::ToValue(config), CoreJson::WriterSettings()));
    EXPECT_TRUE(std::isnan(*back->Params.Find("nan")));
    EXPECT_EQ(*back->Params.Find("inf"), Inf);
}

// Each document breaks one conversion rule and is otherwise well-formed JSON, so the failure comes
// from the conversion and not from the parser.
struct BadMemberCase {
    const char* Document;  // read as a SourceInfo
};

TEST(CoreJsonReading, ValuesThatDoNotConvertFail) {
    // Integers must be written as integers: 1.0 and 1e2 fail although their values are whole.
    // 2147483648 and 9223372036854775808 are one above the 32-bit and 64-bit maximum. Quoted
    // numbers fail too, and a float takes a quoted word only in the exact spelling NaN, Infinity
    // or -Infinity. Null is refused for members that can't be empty, including elements of a list.
    const BadMemberCase cases[] = {
        {R"({"width": 1.5})"},
        {R"({"width": 1.0})"},
        {R"({"width": 1e2})"},
        {R"({"width": 2147483648})"},
        {R"({"width": "1"})"},
        {R"({"width": null})"},
        {R"({"size": 9223372036854775808})"},
        {R"({"raw_half_size": 1})"},
        {R"({"raw_half_size": "true"})"},
        {R"({"file_name": 5})"},
        {R"({"camera": []})"},
        {R"({"camera": {"iso": "nan"}})"},
        {R"({"camera": {"iso": "NAN"}})"},
        {R"({"camera": {"iso": "inf"}})"},
        {R"({"camera": {"iso": "+Infinity"}})"},
        {R"({"camera": {"iso": "1.5"}})"},
        {R"({"camera": {"iso": null}})"},
        {R"({"camera": {"taken": "yesterday"}})"},
        {R"({"camera": {"taken": 5}})"},
        {R"({"camera": {"camera_wb": {}}})"},
        {R"({"camera": {"camera_wb": [1, null]}})"},
    };
    for (const auto& c : cases) {
        EXPECT_THROW(ReadAs<SourceInfo>(c.Document), json::ReadError) << c.Document;
    }
}

TEST(CoreJsonReading, ErrorsNameThePathOfTheValue) {
    try {
        // The bad null stands on the third line. Lines are therefore counted from 1, and CR LF
        // counts as one line end, not two.
        CoreJson::FromText<Recipe>("{\r\n  \"analysis\": {\r\n    \"face_count\": null\r\n  }\r\n}");
        FAIL() << "no error";
    } catch (const json::ReadError& error) {
        EXPECT_EQ(error.Path(), "$.analysis.face_count");
        EXPECT_EQ(error.Position().Line, 3u);
    }
    try {
        // List positions in the path count from 0, so the second output is [1]. The empty first
        // one reads without error because missing members are allowed.
        CoreJson::FromText<Recipe>(R"({"outputs": [{}, {"dpi": "300"}]})");
        FAIL() << "no error";
    } catch (const json::ReadError& error) {
        EXPECT_EQ(error.Path(), "$.outputs[1].dpi");
    }
}

TEST(CoreJsonReading, MembersMatchExactlyAndUnknownOnesAreSkipped) {
    // "Spec" differs in case and is skipped like any unknown name, whatever its value is nested
    // into. Of the two "overall" members the later one wins, and the title that is missing from
    // the item keeps its default, an empty text.
    ComplianceReport report = *CoreJson::FromText<ComplianceReport>(R"({
        "Spec": "x",
        "spec": "tr-id",
        "extra": {"deep": [1, 2, {"a": [[[]]]}], "more": "text"},
        "overall": "pass", "overall": "fail",
        "items": [{"id": "a", "unknown": null}]
    })");
    EXPECT_EQ(report.Spec, "tr-id");
    EXPECT_EQ(report.Overall, "fail");
    ASSERT_EQ(report.Items.size(), 1u);
    EXPECT_EQ(report.Items[0].Id, "a");
    EXPECT_EQ(report.Items[0].Title, "");
}

TEST(CoreJsonReading, MapsKeepKeysAsWrittenInOrder) {
    // A repeated key keeps its first place but takes its last value, so b stays in front with 4.
    // "A" and "a" are separate keys, since map keys are compared with case.
    auto config = *CoreJson::FromText<ScoreConfig>(R"({"weights": {"b": 1, "A": 2, "a": 3, "b": 4}})");
    // Copied into a list of pairs so that the comparison covers the order as well as the contents.
    std::vector<std::pair<std::string, double>> entries(config.Weights.begin(), config.Weights.end());
    std::vector<std::pair<std::string, double>> expected{{"b", 4}, {"A", 2}, {"a", 3}};
    EXPECT_EQ(entries, expected);
    EXPECT_EQ(Written(config),
              Crlf({"{", "  \"config_version\": 1,", "  \"weights\": {", "    \"b\": 4,", "    \"A\": 2,",
                    "    \"a\": 3", "  },", "  \"params\": {},", "  \"caps\": {}", "}"}));
}

TEST(CoreJsonReading, TextsRoundTripWhetherEscapedOrRaw) {
    const std::string text = "Işık \"ş\" <ğ> & 'ü' + `ö` \\ \xF0\x9F\x98\x80";
    ComplianceItem item;
    item.Title = text;
    std::string written = Written(item);
    // The written text must be pure ASCII, so every byte of a multi-byte character has to have
    // gone into an escape.
    for (unsigned char c : written)
        EXPECT_LT(c, 0x80);
    EXPECT_EQ(ReadAs<ComplianceItem>(written).Title, text);
    // Raw UTF-8 and escapes may be mixed in one text. In the C++ literal the k ends the \xB1
    // escape; a hex digit in its place would be taken into it.
    EXPECT_EQ(ReadAs<ComplianceItem>("{\"title\": \"I\xC5\x9F\xC4\xB1k \\\"q\\\" \\u0022\"}").Title, "Işık \"q\" \"");
}

TEST(CoreJsonReading, WhiteSpaceAndLineEndsAreFree) {
    // Tabs, a lone LF and a lone CR are accepted between tokens and around the document, although
    // the writer itself uses CR LF.
    auto report = CoreJson::FromText<ComplianceReport>("\n\t{\"spec\" :\n\"a\" ,\r\"biometric\":true}\n ");
    EXPECT_EQ(report->Spec, "a");
    EXPECT_TRUE(report->Biometric);
}

// Text and bytes share one expectation because they must agree on every input; the stream has its
// own.
struct EntryCase {
    const char* Input;
    bool Text;    // FromText and FromUtf8Bytes
    bool Stream;  // FromStream
};

TEST(CoreJsonEntries, ByteOrderMarkIsSkippedOnlyOnStreams) {
    // A mark before {} is an error in text and bytes but skipped on a stream. A mark alone fails
    // everywhere, since no document follows it. Comments, a trailing comma and a second document
    // are refused by all three entry points.
    const EntryCase cases[] = {
        {"\xEF\xBB\xBF{}", false, true},    {"{}", true, true},
        {"\xEF\xBB\xBF", false, false},     {"/*c*/{}", false, false},
        {"{\"items\": [],}", false, false}, {"{} {}", false, false},
    };
    for (const auto& c : cases) {
        std::string input = c.Input;
        std::vector<uint8_t> bytes(input.begin(), input.end());
        std::istringstream stream(input);
        if (c.Text) {
            EXPECT_TRUE(CoreJson::FromText<ComplianceReport>(input)) << input;
            EXPECT_TRUE(CoreJson::FromUtf8Bytes<ComplianceReport>(bytes)) << input;
        } else {
            EXPECT_THROW(CoreJson::FromText<ComplianceReport>(input), json::ReadError) << input;
            EXPECT_THROW(CoreJson::FromUtf8Bytes<ComplianceReport>(bytes), json::ReadError) << input;
        }
        if (c.Stream) {
            EXPECT_TRUE(CoreJson::FromStream<ComplianceReport>(stream)) << input;
        } else {
            EXPECT_THROW(CoreJson::FromStream<ComplianceReport>(stream), json::ReadError) << input;
        }
    }
}

TEST(CoreJsonEntries, TheLiteralNullReadsAsNoValue) {
    // A document that is just null is valid and gives an empty optional, whereas input without any
    // document is an error. Callers therefore have to test the result before using it.
    EXPECT_FALSE(CoreJson::FromText<Recipe>(" null "));
    std::vector<uint8_t> bytes{'n', 'u', 'l', 'l'};
    EXPECT_FALSE(CoreJson::FromUtf8Bytes<ComplianceReport>(bytes));
    std::istringstream stream("\xEF\xBB\xBFnull");
    EXPECT_FALSE(CoreJson::FromStream<ModelManifest>(stream));
}

// Depth must be at least 2: with 1 no bracket is added, and the member would have no value, which
// is a syntax error instead of a nesting test.
std::string NestedUnknown(int depth) {
    // The root object is level 1; the unknown member adds depth - 1 arrays.
    return R"({"unknown": )" + std::string(static_cast<std::size_t>(depth - 1), '[') +
           std::string(static_cast<std::size_t>(depth - 1), ']') + "}";
}

TEST(CoreJsonEntries, NestingIsLimitedEvenInSkippedMembers) {
    // 64 levels are the root and 63 arrays. One more must fail even though the member is unknown
    // and its value is thrown away.
    EXPECT_TRUE(CoreJson::FromText<ComplianceReport>(NestedUnknown(64)));
    EXPECT_THROW(CoreJson::FromText<ComplianceReport>(NestedUnknown(65)), json::ReadError);
}

// The member tables, as the documents have them: names and writing order.
struct NamesCase {
    // Used only in the failure message, to tell which contract type differs.
    const char* Type;
    std::vector<std::string> Names;
    std::vector<std::string> Expected;
};

// The order is part of the format, because members are written in the order of these tables.
// Adding, renaming or moving a member of a contract type needs the same change in its row here.
TEST(CoreJsonRegistry, EveryContractTypeHasItsMembersInOrder) {
    using contract::MemberNames;
    const NamesCase cases[] = {
        {"ScoreConfig", MemberNames<ScoreConfig>(), {"config_version", "weights", "params", "caps"}},
        {"ScoreComponent", MemberNames<ScoreComponent>(), {"id", "name", "score", "weight", "value", "reason"}},
        {"ShotScore", MemberNames<ShotScore>(), {"total", "uncapped", "components", "reasons", "caps", "summary"}},
        {"ComplianceItem", MemberNames<ComplianceItem>(), {"id", "title", "level", "detail", "basis"}},
        {"ComplianceReport",
         MemberNames<ComplianceReport>(),
         {"spec", "spec_name", "biometric", "overall", "print_allowed", "items"}},
        {"DevelopParams",
         MemberNames<DevelopParams>(),
         {"gain_r", "gain_g", "gain_b", "exposure_ev", "contrast", "highlight_shoulder", "wb_mode", "exposure_mode",
          "face_lstar_before", "face_lstar_after", "background_rgb"}},
        {"EditParams", MemberNames<EditParams>(), {"light", "mask", "skin_smooth", "spots", "guides"}},
        {"LightEdit", MemberNames<LightEdit>(), {"temperature", "tint", "exposure_ev", "contrast", "look", "sharpen"}},
        {"MaskStroke", MemberNames<MaskStroke>(), {"add", "radius", "feather", "points"}},
        {"GuideEdit", MemberNames<GuideEdit>(), {"crown_y", "chin_y"}},
        {"MatteOptions",
         MemberNames<MatteOptions>(),
         {"mode", "hair_plus", "refine_max_side", "band_frac", "gf_eps", "gf_contrast_tau", "hair_plus_max_side",
          "hair_plus_cell", "hair_plus_cell_tv", "hair_plus_min_mass", "hair_plus_margin", "hair_plus_tile",
          "hair_plus_max_tiles", "hair_plus_max_pixels", "hair_plus_min_side", "hair_plus_auto",
          "hair_plus_auto_frizz"}},
        {"RetouchParams",
         MemberNames<RetouchParams>(),
         {"eye_sharpen", "lip_sharpen", "skin_smooth", "spots", "brow_sharpen", "contrast", "clarity", "skin_even"}},
        {"SpotHeal", MemberNames<SpotHeal>(), {"x", "y", "radius"}},
        {"Recipe",
         MemberNames<Recipe>(),
         {"schema", "schema_version", "created_utc", "app", "source", "analysis", "geometry", "develop", "matte",
          "retouch", "master", "edits", "outputs", "timings_ms"}},
        {"AppInfo", MemberNames<AppInfo>(), {"name", "core_version", "os", "threads"}},
        {"SourceInfo",
         MemberNames<SourceInfo>(),
         {"file_name", "sha256", "size", "format", "width", "height", "original_width", "original_height",
          "raw_half_size", "exif_orientation", "auto_rotation_deg", "orientation_decision", "camera", "decoder",
          "raw_render"}},
        {"CameraInfo",
         MemberNames<CameraInfo>(),
         {"make", "model", "iso", "shutter_s", "aperture", "focal_mm", "taken", "camera_wb"}},
        {"RawRenderRecipe", MemberNames<RawRenderRecipe>(), {"exposure_ev", "tone_curve", "gain_table_map"}},
        {"AnalysisInfo",
         MemberNames<AnalysisInfo>(),
         {"face", "face_score", "face_count", "sheet", "gate", "metrics", "checks", "landmark_presence", "shot_score",
          "notes"}},
        {"SheetInfo", MemberNames<SheetInfo>(), {"is_sheet", "similar_faces", "cells", "how", "region"}},
        {"GateInfo", MemberNames<GateInfo>(), {"level", "head_px", "megapixels", "raw_recommended", "messages"}},
        {"GeometryInfo",
         MemberNames<GeometryInfo>(),
         {"master_from_source", "roll_corrected_deg", "scale", "chin", "crown", "crown_skull", "hair_top_y",
          "crown_mode", "eye_mid", "head_px", "frame_box_head_units", "source_bottom_y", "head_clipped_top",
          "head_outside_frac"}},
        {"ModelRef", MemberNames<ModelRef>(), {"id", "version", "sha256"}},
        {"MatteInfo",
         MemberNames<MatteInfo>(),
         {"mode", "models", "refine_size", "vit_tiles", "vit_pixels", "hair_frizz", "hair_plus_auto", "options"}},
        {"RetouchInfo", MemberNames<RetouchInfo>(), {"params", "biometric_safe", "synthetic_edits", "reasons"}},
        {"MasterInfo", MemberNames<MasterInfo>(), {"file", "format", "width", "height", "sha256"}},
        {"OutputInfo",
         MemberNames<OutputInfo>(),
         {"spec", "file", "width", "height", "dpi", "background", "head_mm", "effective_dpi", "compliance", "report"}},
        {"ModelManifest", MemberNames<ModelManifest>(), {"manifest_version", "models"}},
        {"ModelEntry",
         MemberNames<ModelEntry>(),
         {"id", "file", "version", "sha256", "size", "license", "source_url", "upstream_url", "upstream_sha256",
          "license_evidence", "derived_from", "derive", "note", "required"}},
        {"ProcessSummary",
         MemberNames<ProcessSummary>(),
         {"input", "status", "error", "format", "source_px", "gate", "head_px", "master_px", "compliance", "outputs",
          "shot_score", "shot_reasons", "timings_ms", "total_ms"}},
        {"LayoutDump",
         MemberNames<LayoutDump>(),
         {"paper", "paper_w_mm", "paper_h_mm", "dpi", "gap_x", "gap_y", "cells", "warnings", "reference_rects_mm"}},
        {"Cell", MemberNames<Cell>(), {"size_id", "x", "y", "w", "h", "rotated"}},
    };
    for (const auto& c : cases) {
        // EXPECT lets the loop go on after a mismatch, so one run reports every type that differs.
        EXPECT_EQ(c.Names, c.Expected) << c.Type;
    }
}

}  // namespace
}  // namespace velmaro
