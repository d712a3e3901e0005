#pragma once

// The value records shared by the sheet layout, the sheet renderer and the print
// backends. Lengths are millimetres.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmaro::print {

struct PhotoSize {
    std::string Id;    // the photo-specification or preset id
    std::string Name;  // shown to the operator
    double WidthMm = 0;
    double HeightMm = 0;

    bool operator==(const PhotoSize&) const;
    std::string ToText() const;
};

struct Paper {
    std::string Id;
    std::string Name;
    double WidthMm = 0;
    double HeightMm = 0;

    bool operator==(const Paper&) const;
    std::string ToText() const;
};

// The prints of one size on a sheet.
struct Group {
    PhotoSize Size;
    int32_t Count = 0;

    bool operator==(const Group&) const = default;
    std::string ToText() const;
};

struct LayoutOptions {
    double GapMm = 2.0;
    double MarginMm = 0;
    bool AllowRotate = true;
    bool AllowZeroGapFallback = true;
    bool ForceRotate = false;

    bool operator==(const LayoutOptions&) const;
    std::string ToText() const;
};

// One placed print: top-left corner from the paper's top-left, size on the sheet.
struct Cell {
    std::string SizeId;
    double X = 0;
    double Y = 0;
    double W = 0;
    double H = 0;
    bool Rotated = false;

    bool operator==(const Cell&) const;
    std::string ToText() const;
};

struct SheetLayout {
    print::Paper Paper;
    std::vector<Cell> Cells;
    double GapX = 0;
    double GapY = 0;
    std::vector<std::string> Warnings;

    bool operator==(const SheetLayout&) const;
    std::string ToText() const;
};

struct RenderOptions {
    double CutLineMm = 0.2;
    bool CutLines = true;
    std::optional<std::string> Caption;

    bool operator==(const RenderOptions&) const;
    std::string ToText() const;
};

struct PrinterInfo {
    std::string Name;
    bool IsDefault = false;
    std::optional<std::string> Description;

    bool operator==(const PrinterInfo&) const = default;
    std::string ToText() const;
};

// One paper size that a printer offers. Key is what the printer is asked for
// when printing on it (the media keyword on CUPS).
struct PaperForm {
    std::string Name;
    double WidthMm = 0;
    double HeightMm = 0;
    std::string Key;

    bool operator==(const PaperForm&) const;
    std::string ToText() const;
};

struct PrintJob {
    std::string Printer;  // "" when none is known
    std::string File;     // page image of the whole sheet, JPEG or PNG
    print::Paper Paper;
    int32_t Copies = 1;
    std::string Title;  // document name shown in the print queue

    bool operator==(const PrintJob&) const = default;
    std::string ToText() const;
};

struct PrintResult {
    bool Ok = false;
    std::string Backend;
    std::string Detail;  // for the operator and the log
    std::optional<PaperForm> Form;

    bool operator==(const PrintResult&) const = default;
    std::string ToText() const;
};

}  // namespace velmaro::print
