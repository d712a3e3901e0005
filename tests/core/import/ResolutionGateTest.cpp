/*
 * Checks how a head height in pixels becomes a level, a list of Turkish messages and the flags
 * beside them. Evaluate is driven through a table that gives the full expected output for each
 * input, and Classify is checked on its own around the level limits of 400 and 800. The remaining
 * tests fix the rounding shown in messages and what makes two results equal.
 */
#include <gtest/gtest.h>

#include "core/import/ResolutionGate.h"

namespace velmaro::imports {
namespace {

const std::string RawAdvice =
    "RAW önerilir: beyaz dengesi/pozlama kurtarma ve saç kenarı için makinede RAW (dikey, en yüksek çözünürlük) çekin.";
const std::string Tiny = "Baş 200 px'in altında: zemin kesme de güvenilmez.";

TEST(ResolutionGateTest, LevelsAndMessages) {
    struct Case {
        double face, scale;
        SourceFormat format;
        double headPx;
        GateLevel level;
        std::vector<std::string> messages;
    };
    // The expected head height is face times scale times 1.257, so 300 gives 377.1 and 400 at
    // scale 2 gives 1005.6. Messages stand in the order the gate must emit them: resolution first,
    // then Tiny, then RawAdvice.
    const Case cases[] = {
        {300,
         1,
         SourceFormat::Jpeg,
         377.1,
         GateLevel::Red,
         {"Çözünürlük yetersiz: baş yüksekliği 377 px (< 400). Resmî çıktı engellenir; daha yakın/yüksek çözünürlükte çekin.",
          RawAdvice}},
        {150,
         1,
         SourceFormat::Jpeg,
         188.55,
         GateLevel::Red,
         {"Çözünürlük yetersiz: baş yüksekliği 189 px (< 400). Resmî çıktı engellenir; daha yakın/yüksek çözünürlükte çekin.",
          Tiny, RawAdvice}},
        {520,
         1,
         SourceFormat::Raw,
         653.64,
         GateLevel::Yellow,
         {"Çözünürlük sınırda: baş yüksekliği 654 px (önerilen ≥ 800)."}},
        {800 / 1.257, 1, SourceFormat::Raw, 800, GateLevel::Green, {}},
        {400, 2, SourceFormat::Other, 1005.6, GateLevel::Green, {}},
        {1000, 1, SourceFormat::Png, 1257, GateLevel::Green, {RawAdvice}},
        {1000, 1, SourceFormat::Heic, 1257, GateLevel::Green, {RawAdvice}},
    };
    for (const Case& c : cases) {
        const ResolutionGate gate = ResolutionGate::Evaluate(c.face, 24.0, c.format, c.scale);
        EXPECT_NEAR(gate.HeadPx, c.headPx, 1e-9) << c.face;
        EXPECT_EQ(gate.Level, c.level) << c.face;
        EXPECT_EQ(*gate.Messages, c.messages) << c.face;
        EXPECT_EQ(gate.MattingUnreliable, c.headPx < 200) << c.face;
        // Raw needs no advice and Other gets none, so just Jpeg, Png and Heic expect the flag.
        EXPECT_EQ(gate.RawRecommended, c.format != SourceFormat::Raw && c.format != SourceFormat::Other);
        EXPECT_EQ(gate.Megapixels, 24.0);
    }
}

// Each limit belongs to the higher level: 400 is already Yellow and 800 already Green.
TEST(ResolutionGateTest, ClassifyThresholds) {
    EXPECT_EQ(ResolutionGate::Classify(399.999), GateLevel::Red);
    EXPECT_EQ(ResolutionGate::Classify(400), GateLevel::Yellow);
    EXPECT_EQ(ResolutionGate::Classify(799.999), GateLevel::Yellow);
    EXPECT_EQ(ResolutionGate::Classify(800), GateLevel::Green);
}

TEST(ResolutionGateTest, HalvesRoundAwayFromZeroInMessages) {
    // 398.5 px exactly: the message shows 399.
    const ResolutionGate gate = ResolutionGate::Evaluate(398.5, 1, SourceFormat::Raw, 1 / 1.257);
    // Rounding half to even would print 398 here. Index 0 exists because a height under 400 yields
    // the resolution message.
    EXPECT_NE((*gate.Messages)[0].find(" 399 px"), std::string::npos) << (*gate.Messages)[0];
}

TEST(ResolutionGateTest, EqualityIsByMessageListIdentity) {
    const ResolutionGate a = ResolutionGate::Evaluate(300, 24, SourceFormat::Jpeg, 1);
    const ResolutionGate b = ResolutionGate::Evaluate(300, 24, SourceFormat::Jpeg, 1);
    const ResolutionGate copy = a;
    // Both calls produce the same text, yet each result holds its own list, so they differ; a copy
    // shares the list and stays equal.
    EXPECT_NE(a, b);
    EXPECT_EQ(a, copy);
    EXPECT_EQ(a, a);
}

}  // namespace
}  // namespace velmaro::imports
