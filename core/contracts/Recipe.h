#pragma once

// The processing recipe: every decision taken for one processed photo, written as
// "tarif.json" beside the outputs and as "ana.tarif.json" in a job folder.
//
// Arrays that hold a fixed number of values are read at whatever length a document
// gives; take them through the ...Array() accessors, which report a wrong length as
// invalid data.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/DateTimeOffset.h"
#include "core/contracts/DevelopParams.h"
#include "core/contracts/EditParams.h"
#include "core/contracts/MatteOptions.h"
#include "core/contracts/Nullable.h"
#include "core/contracts/OrderedMap.h"
#include "core/contracts/RetouchParams.h"
#include "core/contracts/ShotScore.h"

namespace velmaro {

// "maj.min.build" of the core library.
std::string CoreLibraryVersion();
// Operating system and processor of the running program, as "linux-x64".
std::string RuntimeId();

struct AppInfo {
    Nullable<std::string> Name = "Velmaro";
    Nullable<std::string> CoreVersion = CoreLibraryVersion();
    Nullable<std::string> Os = RuntimeId();
    int32_t Threads = 0;

    bool operator==(const AppInfo&) const = default;
};

struct CameraInfo {
    Nullable<std::string> Make;
    Nullable<std::string> Model;
    float Iso = 0;
    float Shutter = 0;  // seconds
    float Aperture = 0;
    float FocalMm = 0;
    std::optional<DateTimeOffset> Taken;
    std::optional<std::vector<float>> CameraWb;  // four multipliers

    std::optional<std::array<float, 4>> CameraWbArray() const;

    bool operator==(const CameraInfo&) const = default;
};

struct RawRenderRecipe {
    double ExposureEv = 0;
    Nullable<std::string> ToneCurve;
    bool GainTableMap = false;

    bool operator==(const RawRenderRecipe&) const = default;
};

struct SourceInfo {
    Nullable<std::string> FileName;  // a bare file name, without folder
    Nullable<std::string> Sha256;
    int64_t Size = 0;
    Nullable<std::string> Format;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t OriginalWidth = 0;
    int32_t OriginalHeight = 0;
    bool RawHalfSize = false;
    int32_t ExifOrientation = 1;
    int32_t AutoRotationDeg = 0;
    Nullable<std::string> OrientationDecision;
    std::optional<CameraInfo> Camera;
    Nullable<std::string> Decoder;
    std::optional<RawRenderRecipe> RawRender;

    bool operator==(const SourceInfo&) const = default;
};

struct SheetInfo {
    bool IsSheet = false;
    int32_t SimilarFaces = 0;
    int32_t Cells = 0;
    Nullable<std::string> How;
    std::optional<std::vector<int32_t>> Region;  // left, top, right, bottom

    std::optional<std::array<int32_t, 4>> RegionArray() const;

    bool operator==(const SheetInfo&) const = default;
};

struct GateInfo {
    Nullable<std::string> Level;  // "red", "yellow" or "green"
    double HeadPx = 0;
    double Megapixels = 0;
    bool RawRecommended = false;
    Nullable<std::vector<std::string>> Messages;

    bool operator==(const GateInfo&) const = default;
};

struct AnalysisInfo {
    std::optional<std::vector<double>> FaceBox;  // x, y, width, height
    double FaceScore = 0;
    int32_t FaceCount = 0;
    std::optional<SheetInfo> Sheet;
    std::optional<GateInfo> Gate;
    std::optional<OrderedMap<double>> Metrics;
    std::optional<OrderedMap<std::string>> Checks;
    double LandmarkPresence = 0;
    std::optional<velmaro::ShotScore> ShotScore;
    Nullable<std::vector<std::string>> Notes;

    std::optional<std::array<double, 4>> FaceBoxArray() const;

    bool operator==(const AnalysisInfo&) const = default;
};

struct GeometryInfo {
    Nullable<std::vector<double>> MasterFromSource;  // affine A..F
    double RollCorrectedDeg = 0;
    double Scale = 0;
    Nullable<std::vector<double>> Chin;
    Nullable<std::vector<double>> Crown;
    Nullable<std::vector<double>> CrownSkull;
    std::optional<double> HairTopY;
    Nullable<std::string> CrownMode;
    Nullable<std::vector<double>> EyeMid;
    double HeadPx = 0;
    Nullable<std::vector<double>> FrameBoxHeadUnits;  // above, below, width
    std::optional<double> SourceBottomY;
    bool HeadClippedTop = false;
    // Share of the head (skull crown to chin, ear to ear, with a margin) that lies
    // outside the source photo; none when not measured.
    std::optional<double> HeadOutsideFrac;

    std::array<double, 6> MasterFromSourceArray() const;
    std::array<double, 2> ChinArray() const;
    std::array<double, 2> CrownArray() const;
    std::array<double, 2> CrownSkullArray() const;
    std::array<double, 2> EyeMidArray() const;
    std::array<double, 3> FrameBoxHeadUnitsArray() const;

    bool operator==(const GeometryInfo&) const = default;
};

struct ModelRef {
    Nullable<std::string> Id;
    Nullable<std::string> Version;
    Nullable<std::string> Sha256;

    bool operator==(const ModelRef&) const = default;
};

struct MatteInfo {
    Nullable<std::string> Mode;
    Nullable<std::vector<ModelRef>> Models;
    Nullable<std::vector<int32_t>> RefineSize;  // width, height
    int32_t VitTiles = 0;
    int64_t VitPixels = 0;
    double HairFrizz = 0;
    bool HairPlusAuto = false;
    std::optional<MatteOptions> Options;

    std::array<int32_t, 2> RefineSizeArray() const;

    bool operator==(const MatteInfo&) const = default;
};

struct RetouchInfo {
    Nullable<RetouchParams> Params = RetouchParams::None();
    bool BiometricSafe = true;
    bool SyntheticEdits = false;
    Nullable<std::vector<std::string>> Reasons;

    bool operator==(const RetouchInfo&) const = default;
};

struct MasterInfo {
    Nullable<std::string> File;  // a bare file name, without folder
    Nullable<std::string> Format = "png-rgba8-srgb-straight";
    int32_t Width = 0;
    int32_t Height = 0;
    Nullable<std::string> Sha256;

    bool operator==(const MasterInfo&) const = default;
};

struct OutputInfo {
    Nullable<std::string> Spec;
    Nullable<std::string> File;  // a bare file name, without folder
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t Dpi = 0;
    Nullable<std::string> Background;
    double HeadMm = 0;
    double EffectiveDpi = 0;
    Nullable<std::string> Compliance;
    std::optional<std::string> Report;  // a bare file name, without folder

    bool operator==(const OutputInfo&) const = default;
};

struct Recipe {
    static constexpr std::string_view SchemaId = "velmaro.tarif";
    static constexpr int32_t SupportedVersion = 1;

    Nullable<std::string> Schema = std::string(SchemaId);
    int32_t SchemaVersion = SupportedVersion;
    DateTimeOffset CreatedUtc = DateTimeOffset::UtcNow();
    Nullable<AppInfo> App;
    Nullable<SourceInfo> Source;
    Nullable<AnalysisInfo> Analysis;
    Nullable<GeometryInfo> Geometry;
    Nullable<DevelopParams> Develop;
    Nullable<MatteInfo> Matte;
    Nullable<RetouchInfo> Retouch;
    Nullable<MasterInfo> Master;
    std::optional<EditParams> Edits;
    Nullable<std::vector<OutputInfo>> Outputs;
    Nullable<OrderedMap<double>> TimingsMs;

    static std::string ToJson(const Recipe& recipe);
    // Reads a recipe and checks its schema, its version and that every file name it
    // holds is a bare name. The reader's error for malformed JSON passes through.
    static Recipe FromJson(std::string_view text);

    bool operator==(const Recipe&) const = default;
};

}  // namespace velmaro
