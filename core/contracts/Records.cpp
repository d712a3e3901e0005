// Value equality (NaN equal to NaN) and computed members of the parameter records.

#include "core/contracts/DevelopParams.h"
#include "core/contracts/EditParams.h"
#include "core/contracts/FixedLength.h"
#include "core/contracts/LayoutDump.h"
#include "core/contracts/MatteOptions.h"
#include "core/contracts/RecordEquality.h"
#include "core/contracts/RetouchParams.h"

namespace velmaro {

using equality::SameMembers;

std::optional<std::array<double, 3>> DevelopParams::BackgroundColor() const {
    if (!BackgroundRgb) return std::nullopt;
    return ExactlyN<3>(*BackgroundRgb, "background_rgb");
}

// Both std::tie lists must name the same members in the same order, since two swapped doubles
// would still compile. Get() compares only the text, so a null WbMode equals an empty one but not
// the default "none".
bool DevelopParams::operator==(const DevelopParams& o) const {
    return SameMembers(std::tie(GainR, GainG, GainB, ExposureEv, Contrast, HighlightShoulder, WbMode.Get(),
                                ExposureMode.Get(), FaceLstarBefore, FaceLstarAfter, BackgroundRgb),
                       std::tie(o.GainR, o.GainG, o.GainB, o.ExposureEv, o.Contrast, o.HighlightShoulder,
                                o.WbMode.Get(), o.ExposureMode.Get(), o.FaceLstarBefore, o.FaceLstarAfter,
                                o.BackgroundRgb));
}

// The test is exact: 0.001 is already not neutral. Look and Sharpen are left out, so an edit with
// only Sharpen at 2 is neutral here although IsEmpty counts it as an edit.
bool LightEdit::IsNeutralTone() const {
    return Temperature == 0 && Tint == 0 && ExposureEv == 0 && Contrast == 0;
}

bool LightEdit::operator==(const LightEdit& o) const {
    return SameMembers(std::tie(Temperature, Tint, ExposureEv, Contrast, Look, Sharpen),
                       std::tie(o.Temperature, o.Tint, o.ExposureEv, o.Contrast, o.Look, o.Sharpen));
}

bool MaskStroke::operator==(const MaskStroke& o) const {
    return SameMembers(std::tie(Add, Radius, Feather, Points), std::tie(o.Add, o.Radius, o.Feather, o.Points));
}

bool GuideEdit::operator==(const GuideEdit& o) const {
    return SameMembers(std::tie(CrownY, ChinY), std::tie(o.CrownY, o.ChinY));
}

// A default light edit, empty lists and guides without a position count as nothing. SkinSmooth
// counts as soon as it is present, so a value of 0 still makes this false.
bool EditParams::IsEmpty() const {
    return (!Light || *Light == LightEdit{}) && (!Mask || Mask->empty()) && !SkinSmooth && (!Spots || Spots->empty()) &&
           (!Guides || (!Guides->CrownY && !Guides->ChinY));
}

// Stricter than IsEmpty about presence: an absent Light differs from a default one, and an absent
// Mask from an empty list. Nested records go through their own operator==, which keeps NaN equal
// to NaN inside them.
bool EditParams::operator==(const EditParams& o) const {
    return SameMembers(std::tie(Light, Mask, SkinSmooth, Spots, Guides),
                       std::tie(o.Light, o.Mask, o.SkinSmooth, o.Spots, o.Guides));
}

// EditParams compares spots index by index through this, so the same spots in another order are
// unequal.
bool SpotHeal::operator==(const SpotHeal& o) const {
    return SameMembers(std::tie(X, Y, Radius), std::tie(o.X, o.Y, o.Radius));
}

bool RetouchParams::operator==(const RetouchParams& o) const {
    return SameMembers(
        std::tie(EyeSharpen, LipSharpen, SkinSmooth, Spots, BrowSharpen, Contrast, Clarity, SkinEven),
        std::tie(o.EyeSharpen, o.LipSharpen, o.SkinSmooth, o.Spots, o.BrowSharpen, o.Contrast, o.Clarity, o.SkinEven));
}

// Floats are compared without tolerance. Mode compares by its number, so a value that names no
// member equals only the same number.
bool MatteOptions::operator==(const MatteOptions& o) const {
    return SameMembers(std::tie(Mode, HairPlus, RefineMaxSide, BandFrac, GfEps, GfContrastTau, HairPlusMaxSide,
                                HairPlusCell, HairPlusCellTv, HairPlusMinMass, HairPlusMargin, HairPlusTile,
                                HairPlusMaxTiles, HairPlusMaxPixels, HairPlusMinSide, HairPlusAuto, HairPlusAutoFrizz),
                       std::tie(o.Mode, o.HairPlus, o.RefineMaxSide, o.BandFrac, o.GfEps, o.GfContrastTau,
                                o.HairPlusMaxSide, o.HairPlusCell, o.HairPlusCellTv, o.HairPlusMinMass,
                                o.HairPlusMargin, o.HairPlusTile, o.HairPlusMaxTiles, o.HairPlusMaxPixels,
                                o.HairPlusMinSide, o.HairPlusAuto, o.HairPlusAutoFrizz));
}

// The defaulted comparison of LayoutDump uses this for its cells, so NaN matches NaN in X, while
// its own doubles such as GapX compare with plain ==.
bool Cell::operator==(const Cell& o) const {
    return SameMembers(std::tie(SizeId, X, Y, W, H, Rotated), std::tie(o.SizeId, o.X, o.Y, o.W, o.H, o.Rotated));
}

}  // namespace velmaro
