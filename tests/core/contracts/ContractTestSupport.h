/*
 * Supplies the contract tests with shortcuts for writing and reading JSON, a builder for expected
 * text and a richly filled recipe. Writing turns a value into a JSON tree and then into text;
 * reading runs the same two stages backwards. Both use the core's own settings, so the expected
 * strings in the tests are held against the real output format.
 */
#pragma once

#include <limits>
#include <string>
#include <string_view>

#include "core/contracts/Contracts.h"
#include "core/contracts/CoreJson.h"
#include "core/contracts/Recipe.h"

namespace velmaro::testing {

// Any contract type (not only the roots) written and read with the core settings.
template <typename T>
std::string Written(const T& value) {
    // Goes through the contract tree directly, which lets a nested type such as a single stroke be
    // written without a surrounding document.
    return json::Write(contract::ToValue(value), CoreJson::WriterSettings());
}

// Syntax errors come from the parse and conversion errors from the tree step. T has to be named by
// the caller, since it can't be deduced from the text.
template <typename T>
T ReadAs(std::string_view text) {
    return contract::FromTree<T>(json::Parse(text, CoreJson::ReaderSettings()));
}

// Joins lines with CR LF, as the core writer does.
inline std::string Crlf(std::initializer_list<std::string_view> lines) {
    std::string text;
    for (std::string_view line : lines) {
        // The separator goes in front of each line after the first text, so the result has no line
        // end at its close, just like the written documents.
        if (!text.empty()) text += "\r\n";
        text += line;
    }
    return text;
}

// A recipe with every member set, the non-finite float included.
inline Recipe FullRecipe() {
    Recipe recipe;
    recipe.CreatedUtc = *DateTimeOffset::Parse("2026-11-09T08:15:00.1234567+00:00");
    recipe.App.Threads = 4;
    recipe.Source.FileName = "IMG_0042.CR2";
    recipe.Source.Sha256 = std::string(64, 'a');
    // Larger than 32 bits can hold, so a narrowed size would show up as a changed value.
    recipe.Source.Size = 31'457'280'123LL;
    recipe.Source.Format = "raw";
    recipe.Source.Width = 3000;
    recipe.Source.Height = 4000;
    // These braces fill members by position, in the order make, model, ISO, shutter, aperture,
    // focal length, time, white balance. A member added in the middle shifts the values after it.
    recipe.Source.Camera = CameraInfo{"Canon",
                                      "EOS R6",
                                      100,
                                      0.004f,
                                      5.6f,
                                      85,
                                      *DateTimeOffset::Parse("2026-11-08T14:03:07+03:00"),
                                      std::vector<float>{2.1f, 1, 1, 1.6f}};
    recipe.Source.RawRender = RawRenderRecipe{0.33, "dng-profile", true};
    recipe.Analysis.FaceBox = std::vector<double>{100.5, 200, 300, 400};
    // JSON has no number for NaN, so this member exercises the quoted form.
    recipe.Analysis.FaceScore = std::numeric_limits<double>::quiet_NaN();
    recipe.Analysis.FaceCount = 1;
    recipe.Analysis.Sheet = SheetInfo{false, 0, 0, "tek yüz", std::vector<int32_t>{0, 0, 3000, 4000}};
    recipe.Analysis.Gate = GateInfo{"green", 812, 12.0, false, std::vector<std::string>{"çözünürlük yeterli"}};
    recipe.Analysis.Metrics = OrderedMap<double>{{"roll_deg", -1.25}, {"yaw_deg", 0.5}};
    recipe.Analysis.Checks = OrderedMap<std::string>{{"eyes_open", "Pass"}};
    ShotScore score;
    score.Total = 87.5;
    score.Uncapped = 91.25;
    score.Components.push_back(ScoreComponent{"gaze", "Bakış", 80, 10, "0.12", std::string("bakış kayık")});
    score.Reasons.push_back("bakış kayık");
    recipe.Analysis.ShotScore = score;
    recipe.Analysis.Notes.push_back("otomatik döndürme yok");
    recipe.Geometry.MasterFromSource = std::vector<double>{0.5, 0, 10, 0, 0.5, 20};
    recipe.Geometry.Chin = std::vector<double>{500, 900};
    recipe.Geometry.HairTopY = 120.75;
    recipe.Geometry.CrownMode = "skull";
    recipe.Develop.GainR = 1.1f;
    recipe.Develop.FaceLstarBefore = 58.2;
    recipe.Develop.BackgroundRgb = std::vector<double>{0.95, 0.96, 0.97};
    recipe.Matte.Mode = "default+sac(auto)";
    recipe.Matte.Models.push_back(ModelRef{"modnet-int8", "v1", ""});
    recipe.Matte.RefineSize = std::vector<int32_t>{1200, 1600};
    // Above 2^32 (4,294,967,296), so this count needs 64 bits as well.
    recipe.Matte.VitPixels = 5'000'000'000LL;
    MatteOptions options;
    options.Mode = MatteMode::Hassas;
    recipe.Matte.Options = options;
    recipe.Retouch.Params = RetouchParams{};
    recipe.Retouch.Params.Spots = std::vector<SpotHeal>{{10.5f, 20, 3}};
    recipe.Master.File = "ana_kopya.png";
    // Also filled by position: 0.3 is the skin smoothing, the nullopt after it leaves the spots
    // null, and the guides hold a chin line at 870.5 with no crown line.
    recipe.Edits = EditParams{LightEdit{0.1, 0, 0.5, 0, false, 1.5},
                              std::vector<MaskStroke>{{true, 12, 4, std::vector<float>{1, 2, 3, 4}}}, 0.3, std::nullopt,
                              GuideEdit{std::nullopt, 870.5}};
    recipe.Outputs.push_back(OutputInfo{"tr-passport", "tr-passport.jpg", 591, 709, 300, "#FFFFFF", 34.1, 287.5, "warn",
                                        std::string("tr-passport_uyum.json")});
    recipe.TimingsMs.Set("decode", 120.5);
    return recipe;
}

}  // namespace velmaro::testing
