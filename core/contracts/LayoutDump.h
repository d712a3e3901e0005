#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/contracts/Nullable.h"

namespace velmaro {

// One placed print on a sheet, in millimetres from the paper's top left.
struct Cell {
    std::optional<std::string> SizeId;
    double X = 0;
    double Y = 0;
    double W = 0;
    double H = 0;
    bool Rotated = false;  // turned by a quarter turn

    // NaN equals NaN.
    bool operator==(const Cell& other) const;
};

// A dump of one print-sheet layout.
struct LayoutDump {
    Nullable<std::string> Paper;
    double PaperWMm = 0;
    double PaperHMm = 0;
    int32_t Dpi = 0;
    double GapX = 0;
    double GapY = 0;
    Nullable<std::vector<Cell>> Cells;
    Nullable<std::vector<std::string>> Warnings;
    std::optional<std::vector<std::vector<double>>> ReferenceRectsMm;

    bool operator==(const LayoutDump&) const = default;
};

}  // namespace velmaro
