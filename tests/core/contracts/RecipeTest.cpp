/*
 * Checks the recipe document from both sides: the exact text ToJson writes and what FromJson
 * accepts, refuses or fills in. Most tests build or read a Recipe, write it, and look for exact
 * fragments, so member names, spacing, CRLF line ends and escaping are all part of the contract.
 * Refusals come at different stages: syntax, schema, version and file names fail while reading,
 * but wrong array lengths fail only when an accessor takes the array. The last test feeds damaged
 * text to the reader.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <regex>
#include <string>

#include "core/contracts/Contracts.h"
#include "core/contracts/Recipe.h"
#include "tests/core/contracts/ContractTestSupport.h"

namespace velmaro {
namespace {

using testing::Crlf;
using testing::FullRecipe;

// The parts of a written recipe that depend on the moment and the build.
std::string MaskRunValues(std::string text) {
    // The pattern stops at the next quote, so only this one value is replaced. It relies on ToJson
    // writing one space after the colon.
    text = std::regex_replace(text, std::regex(R"("created_utc": "[^"]*")"), R"("created_utc": "<created>")");
    text = std::regex_replace(text, std::regex(R"("core_version": "[^"]*")"), R"("core_version": "<version>")");
    return std::regex_replace(text, std::regex(R"("os": "[^"]*")"), R"("os": "<os>")");
}

// Comparing the whole text pins member order, indentation and defaults at once. Empty lists appear
// as [], while optional members without a value, such as the face box, are left out entirely. Some
// defaults are not zero: orientation and gains are 1, highlight_shoulder is 0.8 and biometric_safe
// is true. A new member that is written by default must be added here in its place.
TEST(Recipe, AFreshRecipeIsWrittenExactly) {
    const std::string expected = Crlf({
        R"({)",
        R"(  "schema": "velmaro.tarif",)",
        R"(  "schema_version": 1,)",
        R"(  "created_utc": "<created>",)",
        R"(  "app": {)",
        R"(    "name": "Velmaro",)",
        R"(    "core_version": "<version>",)",
        R"(    "os": "<os>",)",
        R"(    "threads": 0)",
        R"(  },)",
        R"(  "source": {)",
        R"(    "file_name": "",)",
        R"(    "sha256": "",)",
        R"(    "size": 0,)",
        R"(    "format": "",)",
        R"(    "width": 0,)",
        R"(    "height": 0,)",
        R"(    "original_width": 0,)",
        R"(    "original_height": 0,)",
        R"(    "raw_half_size": false,)",
        R"(    "exif_orientation": 1,)",
        R"(    "auto_rotation_deg": 0,)",
        R"(    "orientation_decision": "",)",
        R"(    "decoder": "")",
        R"(  },)",
        R"(  "analysis": {)",
        R"(    "face_score": 0,)",
        R"(    "face_count": 0,)",
        R"(    "landmark_presence": 0,)",
        R"(    "notes": [])",
        R"(  },)",
        R"(  "geometry": {)",
        R"(    "master_from_source": [],)",
        R"(    "roll_corrected_deg": 0,)",
        R"(    "scale": 0,)",
        R"(    "chin": [],)",
        R"(    "crown": [],)",
        R"(    "crown_skull": [],)",
        R"(    "crown_mode": "",)",
        R"(    "eye_mid": [],)",
        R"(    "head_px": 0,)",
        R"(    "frame_box_head_units": [],)",
        R"(    "head_clipped_top": false)",
        R"(  },)",
        R"(  "develop": {)",
        R"(    "gain_r": 1,)",
        R"(    "gain_g": 1,)",
        R"(    "gain_b": 1,)",
        R"(    "exposure_ev": 0,)",
        R"(    "contrast": 0,)",
        R"(    "highlight_shoulder": 0.8,)",
        R"(    "wb_mode": "none",)",
        R"(    "exposure_mode": "none")",
        R"(  },)",
        R"(  "matte": {)",
        R"(    "mode": "",)",
        R"(    "models": [],)",
        R"(    "refine_size": [],)",
        R"(    "vit_tiles": 0,)",
        R"(    "vit_pixels": 0,)",
        R"(    "hair_frizz": 0,)",
        R"(    "hair_plus_auto": false)",
        R"(  },)",
        R"(  "retouch": {)",
        R"(    "params": {)",
        R"(      "eye_sharpen": 0,)",
        R"(      "lip_sharpen": 0,)",
        R"(      "skin_smooth": 0,)",
        R"(      "brow_sharpen": 0,)",
        R"(      "contrast": 0,)",
        R"(      "clarity": 0,)",
        R"(      "skin_even": 0)",
        R"(    },)",
        R"(    "biometric_safe": true,)",
        R"(    "synthetic_edits": false,)",
        R"(    "reasons": [])",
        R"(  },)",
        R"(  "master": {)",
        R"(    "file": "",)",
        R"(    "format": "png-rgba8-srgb-straight",)",
        R"(    "width": 0,)",
        R"(    "height": 0,)",
        R"(    "sha256": "")",
        R"(  },)",
        R"(  "outputs": [],)",
        R"(  "timings_ms": {})",
        R"(})",
    });
    // Only the written text is masked; the expected lines already carry the placeholders.
    EXPECT_EQ(MaskRunValues(Recipe::ToJson(Recipe{})), expected);
}

TEST(Recipe, AFreshRecipeDescribesThisProgramNow) {
    DateTimeOffset before = DateTimeOffset::UtcNow();
    Recipe recipe;
    // Taken after the recipe is built, so the two readings enclose the creation time that
    // construction fills in.
    DateTimeOffset after = DateTimeOffset::UtcNow();
    EXPECT_EQ(recipe.Schema, "velmaro.tarif");
    EXPECT_EQ(recipe.SchemaVersion, 1);
    EXPECT_EQ(recipe.CreatedUtc.OffsetMinutes, 0);
    EXPECT_GE(recipe.CreatedUtc.UtcTicks(), before.UtcTicks());
    EXPECT_LE(recipe.CreatedUtc.UtcTicks(), after.UtcTicks());
    EXPECT_EQ(recipe.App.Name, "Velmaro");
    // regex_match must cover the whole string, so a version with a suffix, such as 1.2.3-beta,
    // would fail.
    EXPECT_TRUE(std::regex_match(recipe.App.CoreVersion.Get(), std::regex(R"(\d+\.\d+\.\d+)")));
    EXPECT_TRUE(std::regex_match(recipe.App.Os.Get(), std::regex(R"(linux-[a-z0-9_]+)")));
    EXPECT_TRUE(recipe.Retouch.BiometricSafe);
    EXPECT_EQ(recipe.Retouch.Params, RetouchParams::None());
    EXPECT_FALSE(recipe.Edits);
}

// One document with its expected outcome. NotSupported selects which of the two exception types
// must arrive and has no effect on accepted documents.
struct SchemaCase {
    const char* Document;
    const char* Message;  // nullptr: accepted
    bool NotSupported;
};

TEST(Recipe, FromJsonChecksSchemaAndVersion) {
    // An absent schema or version is accepted, as {} shows, but a null schema is refused and
    // reported as empty text. The schema name must match exactly, including case. Only versions
    // above 1 are refused, so 2 fails while 0 and -3 are read.
    const SchemaCase cases[] = {
        {"null", "tarif boş", false},
        {R"({"schema": "x"})", "tarif değil: x", false},
        {R"({"schema": null})", "tarif değil: ", false},
        {R"({"schema": "Velmaro.tarif"})", "tarif değil: Velmaro.tarif", false},
        {R"({"schema": "velmaro.is-tarif"})", "tarif değil: velmaro.is-tarif", false},
        {R"({"schema_version": 2})", "tarif şeması 2 bu sürümden yeni (1)", true},
        {R"({"schema_version": 1})", nullptr, false},
        {R"({"schema_version": 0})", nullptr, false},
        {R"({"schema_version": -3})", nullptr, false},
        {"{}", nullptr, false},
    };
    for (const auto& c : cases) {
        if (c.Message == nullptr) {
            EXPECT_NO_THROW(Recipe::FromJson(c.Document)) << c.Document;
            continue;
        }
        // The exception type separates a newer recipe, NotSupportedError, from a document that is
        // not a recipe, InvalidDataError. The flag is checked in both handlers, so the right
        // message with the wrong type still fails.
        try {
            Recipe::FromJson(c.Document);
            ADD_FAILURE() << "accepted: " << c.Document;
        } catch (const NotSupportedError& error) {
            EXPECT_TRUE(c.NotSupported) << c.Document;
            EXPECT_STREQ(error.what(), c.Message);
        } catch (const InvalidDataError& error) {
            EXPECT_FALSE(c.NotSupported) << c.Document;
            EXPECT_STREQ(error.what(), c.Message);
        }
    }
    // Broken syntax, and null where a plain number is needed, give the JSON reader's own error
    // instead of the two types above.
    EXPECT_THROW(Recipe::FromJson("{"), json::ReadError);
    EXPECT_THROW(Recipe::FromJson(R"({"analysis": {"face_count": null}})"), json::ReadError);
}

struct FileNameCase {
    const char* Name;
    bool Accepted;
};

TEST(Recipe, FileNamesReadBackMustBeBareNames) {
    // Both slash kinds are refused, as are the names . and .. and an embedded zero character. Two
    // dots inside a longer name, as in a..b.jpg, are fine, and an empty name is accepted.
    const FileNameCase cases[] = {
        {"IMG_0001.JPG", true}, {"a..b.jpg", true},     {"", true},
        {"ş ğ.png", true},      {"..", false},          {".", false},
        {"../x.jpg", false},    {"a/b.jpg", false},     {"/etc/passwd", false},
        {"a\\\\b.jpg", false},  {"..\\\\x.jpg", false}, {"x\\u0000.jpg", false},
    };
    // The percent sign marks where the name goes. The third pattern puts it in the second output,
    // so a check that looked only at the first entry would be caught; the fourth tests report
    // beside a valid file.
    const char* templates[] = {
        R"({"source": {"file_name": "%"}})",
        R"({"master": {"file": "%"}})",
        R"({"outputs": [{"file": "ok.jpg"}, {"file": "%"}]})",
        R"({"outputs": [{"file": "ok.jpg", "report": "%"}]})",
    };
    for (const char* pattern : templates) {
        for (const auto& c : cases) {
            std::string document = pattern;
            document.replace(document.find('%'), 1, c.Name);
            if (c.Accepted) {
                EXPECT_NO_THROW(Recipe::FromJson(document)) << document;
            } else {
                EXPECT_THROW(Recipe::FromJson(document), InvalidDataError) << document;
            }
        }
    }
}

TEST(Recipe, FixedLengthArraysAreCheckedWhereTheyAreTaken) {
    // Reading succeeds although most of these lists have the wrong length, because the lists are
    // stored as they come. Here region with four values and chin with two are the ones that fit.
    Recipe recipe = Recipe::FromJson(R"({
        "source": {"camera": {"camera_wb": [2.0, 1.0, 1.5]}},
        "analysis": {"face": [1, 2, 3], "sheet": {"region": [0, 0, 10, 10]}},
        "geometry": {"master_from_source": [1, 0, 0, 0, 1], "chin": [5, 6], "crown": [1]},
        "matte": {"refine_size": [640, 480, 3]},
        "develop": {"background_rgb": [0.9, 0.9]}
    })");
    EXPECT_THROW(recipe.Source.Camera->CameraWbArray(), InvalidDataError);
    EXPECT_THROW(recipe.Analysis.FaceBoxArray(), InvalidDataError);
    EXPECT_EQ(recipe.Analysis.Sheet->RegionArray(), (std::array<int32_t, 4>{0, 0, 10, 10}));
    EXPECT_THROW(recipe.Geometry.MasterFromSourceArray(), InvalidDataError);
    EXPECT_EQ(recipe.Geometry.ChinArray(), (std::array<double, 2>{5, 6}));
    EXPECT_THROW(recipe.Geometry.CrownArray(), InvalidDataError);
    // The document has no eye_mid or frame_box_head_units, so these lists keep their empty
    // default, which is a wrong length too and throws.
    EXPECT_THROW(recipe.Geometry.EyeMidArray(), InvalidDataError);
    EXPECT_THROW(recipe.Geometry.FrameBoxHeadUnitsArray(), InvalidDataError);
    EXPECT_THROW(recipe.Matte.RefineSizeArray(), InvalidDataError);
    EXPECT_THROW(recipe.Develop.BackgroundColor(), InvalidDataError);
    // An optional array that is absent gives an empty result instead of an exception; only a
    // present one of the wrong length throws.
    EXPECT_FALSE(Recipe{}.Analysis.FaceBoxArray());
    EXPECT_FALSE(Recipe{}.Develop.BackgroundColor());
}

TEST(Recipe, ExplicitNamesAreTheOnlyNamesRead) {
    Recipe recipe = Recipe::FromJson(R"({
        "source": {"camera": {"shutter": 2, "iso": 100}},
        "analysis": {"face_box": [1, 2, 3, 4]}
    })");
    // The document says shutter, but the member is named shutter_s, so the value 2 is skipped
    // without an error and the field keeps 0. In the same way face_box is not taken for face.
    EXPECT_EQ(recipe.Source.Camera->Shutter, 0.0f);
    EXPECT_EQ(recipe.Source.Camera->Iso, 100.0f);
    EXPECT_FALSE(recipe.Analysis.FaceBox);
    recipe = Recipe::FromJson(R"({"source": {"camera": {"shutter_s": 0.004}}, "analysis": {"face": [1, 2, 3, 4]}})");
    EXPECT_EQ(recipe.Source.Camera->Shutter, 0.004f);
    EXPECT_EQ(recipe.Analysis.FaceBox, (std::vector<double>{1, 2, 3, 4}));
    // Written in the short form of a float. Widened to double first, 0.004f would show as
    // 0.00400000019 and more digits.
    EXPECT_NE(Recipe::ToJson(recipe).find("\"shutter_s\": 0.004,"), std::string::npos);
}

TEST(Recipe, NullsAreKeptAsAbsentOnRewrite) {
    // A list read as null is empty in memory yet remembered as null, so it is left out when
    // written, whereas a fresh recipe writes [] for the same empty list. A null app drops the
    // whole object.
    Recipe recipe = Recipe::FromJson(R"({
        "created_utc": "2024-05-01T10:20:30.5+03:00",
        "analysis": {"notes": null, "face": null},
        "geometry": {"hair_top_y": null, "chin": null},
        "app": null
    })");
    EXPECT_TRUE(recipe.Analysis.Notes.empty());
    EXPECT_FALSE(recipe.Geometry.HairTopY);
    std::string written = Recipe::ToJson(recipe);
    // The quotes belong to the search text: without them, face would also be found in face_score
    // and face_count.
    for (const char* absent : {"\"notes\"", "\"face\"", "\"hair_top_y\"", "\"chin\"", "\"app\""}) {
        EXPECT_EQ(written.find(absent), std::string::npos) << absent;
    }
    // The time keeps its own offset of +03:00 and is not converted to UTC on the way through.
    EXPECT_NE(written.find("\"created_utc\": \"2024-05-01T10:20:30.5+03:00\""), std::string::npos);

    // Something put into a list that was read as null is written again.
    recipe.Analysis.Notes.push_back("yüz bulundu");
    // Assigns a whole vector where Notes was extended in place, so both ways of filling a list
    // must end its null state.
    recipe.Geometry.Chin = std::vector<double>{1, 2};
    written = Recipe::ToJson(recipe);
    EXPECT_NE(written.find(R"("notes": [)"), std::string::npos);
    EXPECT_NE(written.find(R"("chin": [)"), std::string::npos);
}

TEST(Recipe, WithoutCreationTimeItGetsTheTimeOfReading) {
    DateTimeOffset before = DateTimeOffset::UtcNow();
    Recipe recipe = Recipe::FromJson("{}");
    EXPECT_GE(recipe.CreatedUtc.UtcTicks(), before.UtcTicks());
    EXPECT_EQ(recipe.CreatedUtc.OffsetMinutes, 0);
}

// Without params the recipe keeps the neutral set from None. An empty params object is read as a
// RetouchParams of its own, whose members start from their defaults, such as 1.6 for the first.
// Dropping an empty object when writing would therefore change the meaning of the recipe.
TEST(Recipe, RetouchParamsDefaultDiffersBetweenAbsentAndEmpty) {
    EXPECT_EQ(Recipe::FromJson(R"({"retouch": {}})").Retouch.Params, RetouchParams::None());
    RetouchParams fromEmpty = Recipe::FromJson(R"({"retouch": {"params": {}}})").Retouch.Params;
    EXPECT_EQ(fromEmpty, (RetouchParams{1.6, 1.0, 0.25, std::nullopt, 1.0, 0.12, 0.35, 0.35}));
}

TEST(Recipe, TextsKeepTheirCaseAndAreEscapedButDateTimesAreNot) {
    Recipe recipe;
    recipe.CreatedUtc = *DateTimeOffset::Parse("2024-05-01T10:20:30Z");
    recipe.Matte.Mode = "default+sac";
    recipe.Develop.WbMode = "grey-world+skin-limited";
    recipe.Analysis.Checks = OrderedMap<std::string>{{"eyes_open", "Pass"}, {"gaze", "NotChecked"}};
    std::string written = Recipe::ToJson(recipe);
    EXPECT_NE(written.find(R"("created_utc": "2024-05-01T10:20:30+00:00")"), std::string::npos);
    EXPECT_NE(written.find(R"("mode": "default\u002Bsac")"), std::string::npos);
    EXPECT_NE(written.find(R"("wb_mode": "grey-world\u002Bskin-limited")"), std::string::npos);
    EXPECT_NE(written.find(R"("eyes_open": "Pass")"), std::string::npos);
    Recipe back = Recipe::FromJson(written);
    EXPECT_EQ(*back.Analysis.Checks->Find("gaze"), "NotChecked");
    EXPECT_EQ(back.Matte.Mode, "default+sac");
}

TEST(Recipe, TimingsKeepTheFirstPositionAndTheLastValue) {
    Recipe recipe;
    // The key decode is set twice and must stay ahead of develop while showing 12.25, not 10.5.
    recipe.TimingsMs.Set("decode", 10.5);
    recipe.TimingsMs.Set("develop", 3);
    recipe.TimingsMs.Set("decode", 12.25);
    std::string written = Recipe::ToJson(recipe);
    // The fragment includes the closing brace, so it also shows that no second decode entry
    // follows. The whole number 3 is written without a decimal point.
    EXPECT_NE(written.find("\"timings_ms\": {\r\n    \"decode\": 12.25,\r\n    \"develop\": 3\r\n  }"),
              std::string::npos);
}

TEST(Recipe, AFullRecipeRoundTripsUnchanged) {
    Recipe recipe = FullRecipe();
    std::string written = Recipe::ToJson(recipe);
    Recipe back = Recipe::FromJson(written);
    // NaN never equals itself, so the score is checked apart and then set to 0 on both sides;
    // otherwise the comparison of whole recipes could not succeed.
    EXPECT_TRUE(std::isnan(back.Analysis.FaceScore));
    back.Analysis.FaceScore = recipe.Analysis.FaceScore = 0;
    EXPECT_EQ(back, recipe);
    // Comparing text covers the NaN as well, because it is written as the string "NaN".
    EXPECT_EQ(Recipe::ToJson(Recipe::FromJson(written)), written);
    EXPECT_NE(written.find(R"("face_score": "NaN")"), std::string::npos);
    EXPECT_NE(written.find(R"("summary": "bak\u0131\u015F kay\u0131k")"), std::string::npos);
}

// Every truncation and a set of single-byte damages of a recipe either read or fail
// with the system's own error (anything else escapes and fails the test); nothing
// may crash or read out of bounds.
TEST(Recipe, DamagedDocumentsFailCleanly) {
    // Packs awkward values into one short document: 1e39 is beyond the range of a float, camera_wb
    // has only two numbers, face_score is a NaN given as text, and notes holds an escaped quote
    // and a null.
    const std::string document = R"({"schema":"velmaro.tarif","created_utc":"2024-05-01T10:20:30.5+03:00",)"
                                 R"("source":{"file_name":"a.jpg","size":12,"camera":{"iso":1e39,"camera_wb":[1,2]}},)"
                                 R"("analysis":{"face":[1.5,-2E-3,3,4],"face_score":"NaN","checks":{"gaze":"Pass"},)"
                                 R"("notes":["\u015Fe\"k",null]},"matte":{"options":{"mode":1}},)"
                                 R"("outputs":[{"file":"b.jpg","report":"c.json"}],"timings_ms":{"x":0.5}})";
    // The intact text must be readable, so the loops start from a good document and each change is
    // the only damage.
    ASSERT_NO_THROW(Recipe::FromJson(document));
    // These bytes open objects, lists, strings and escapes, or disturb separators and numbers.
    // 0xFF cannot occur in valid UTF-8, and the zero byte would end a C string early.
    const char replacements[] = {'{', '[', '"', '\\', ',', '0', '-', 'e', '\xFF', '\0'};
    auto readsOrFailsCleanly = [](const std::string& text) {
        try {
            Recipe::FromJson(text);
        } catch (const Error&) {
        }
    };
    // The cuts run from empty text to one byte short of the whole. Each position then gets ten
    // replacements, every one on a fresh copy so that damages do not add up.
    for (std::size_t i = 0; i < document.size(); ++i) {
        readsOrFailsCleanly(document.substr(0, i));
        for (char c : replacements) {
            std::string damaged = document;
            damaged[i] = c;
            readsOrFailsCleanly(damaged);
        }
    }
}

}  // namespace
}  // namespace velmaro
