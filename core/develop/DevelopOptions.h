#pragma once

namespace velmaro::develop {

// How the automatic development estimates white balance and exposure. Part of the
// processing options; never written to a file.
struct DevelopOptions {
    bool AutoWb = true;
    bool AutoExposure = true;
    double Contrast = 0;
    double FaceLstarMin = 60;   // a face darker than this is lifted
    double FaceLstarMax = 76;   // a face brighter than this is lowered to it
    double FaceLstarLift = 66;  // target of a lifted face (at least FaceLstarMin)
    double MaxEv = 1.5;         // exposure change limit in either direction
    double MaxWbCorrection = 0.35;
    double MaxGreyWorldCorrection = 0.12;

    bool operator==(const DevelopOptions&) const = default;
};

}  // namespace velmaro::develop
