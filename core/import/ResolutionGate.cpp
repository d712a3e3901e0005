/*
 * Turns a measured face box into a verdict on head size. Evaluate scales the box to a head height,
 * grades it through Classify and gathers the Turkish messages that fit the result. Every threshold
 * is compared with that scaled height, never with the raw box. Messages come in a fixed order:
 * resolution, then matting, then the RAW advice.
 */
#include "core/import/ResolutionGate.h"

#include <charconv>
#include <cmath>

#include "base/Rounding.h"

namespace velmaro::imports {

namespace {

constexpr double RedBelow = 400;
constexpr double YellowBelow = 800;
constexpr double MattingBelow = 200;
// A detected face box is shorter than the head that the thresholds speak of.
constexpr double HeadPerFaceBox = 1.257;

// A whole number, halves rounded away from zero, with no group separators.
std::string Whole(double value) {
    char buffer[32];
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, Rounding::HalfAwayFromZero(value), std::chars_format::fixed, 0)
            .ptr;
    std::string text(buffer, end);
    // Negative zero prints as "-0" in fixed notation, so its sign is dropped here.
    return text == "-0" ? "0" : text;
}

}  // namespace

GateLevel ResolutionGate::Classify(double headPx) {
    // Both bounds are exclusive: exactly 400 is already Yellow and exactly 800 is Green.
    if (headPx < RedBelow) {
        return GateLevel::Red;
    }
    return headPx < YellowBelow ? GateLevel::Yellow : GateLevel::Green;
}

ResolutionGate ResolutionGate::Evaluate(double faceHeightPx, double megapixels, SourceFormat format, double scale) {
    ResolutionGate gate;
    // A face box of 250 px at scale 2 gives 250 * 1.257 * 2 = 628.5 px, which is Yellow.
    gate.HeadPx = faceHeightPx * HeadPerFaceBox * scale;
    gate.Level = Classify(gate.HeadPx);
    gate.Megapixels = megapixels;
    gate.MattingUnreliable = gate.HeadPx < MattingBelow;
    gate.RawRecommended = format == SourceFormat::Jpeg || format == SourceFormat::Png || format == SourceFormat::Heic;
    std::vector<std::string> messages;
    if (gate.Level == GateLevel::Red) {
        messages.push_back("Çözünürlük yetersiz: baş yüksekliği " + Whole(gate.HeadPx) + " px (< " + Whole(RedBelow) +
                           "). Resmî çıktı engellenir; daha yakın/yüksek çözünürlükte çekin.");
    } else if (gate.Level == GateLevel::Yellow) {
        messages.push_back("Çözünürlük sınırda: baş yüksekliği " + Whole(gate.HeadPx) + " px (önerilen ≥ " +
                           Whole(YellowBelow) + ").");
    }
    if (gate.MattingUnreliable) {
        // The 200 is written out in the text, so it has to change together with MattingBelow.
        messages.push_back("Baş 200 px'in altında: zemin kesme de güvenilmez.");
    }
    if (gate.RawRecommended) {
        messages.push_back(
            "RAW önerilir: beyaz dengesi/pozlama kurtarma ve saç kenarı için makinede RAW (dikey, en yüksek "
            "çözünürlük) çekin.");
    }
    gate.Messages = std::make_shared<const std::vector<std::string>>(std::move(messages));
    return gate;
}

}  // namespace velmaro::imports
