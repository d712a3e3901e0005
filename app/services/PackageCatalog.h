#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/JobTarif.h"
#include "core/print/PrintRecords.h"
#include "core/specs/SpecDb.h"

namespace velmaro::app {

// One size on a package's sheet: a photo-specification or preset id and how many prints.
struct PackageItemDef {
    std::string Spec;
    int32_t Count = 0;

    bool operator==(const PackageItemDef&) const = default;
};

// What the operator sells at the counter: one sheet of paper with a fixed set of photos.
struct PackageDef {
    std::string Id;  // also part of file names: ^[A-Za-z0-9_-]{1,32}$
    std::string Name;
    std::string Desc;
    std::string Paper;  // a built-in paper id
    std::vector<PackageItemDef> Items;
    std::string Rotate = "auto";  // "auto", "duz" (never turn) or "90" (always turn)
    double GapMm = 2;

    bool operator==(const PackageDef&) const = default;

    // The photo-specification ids of the items, each once, in item order.
    std::vector<std::string> SpecIds() const;
    // The built-in paper; an unknown id is an ArgumentError.
    const print::Paper& PaperObj() const;
    // Gap (a negative one as 0), no margin, turning as Rotate says, the zero-gap fallback allowed.
    print::LayoutOptions LayoutOptions() const;
    static std::string RotateLabel(std::string_view rotate);

    // What a job records of the package it was sold in.
    archive::JobPackage ToRecord(int32_t copies) const;
    // The package a job record names: the known package of that id, else one
    // made from the record (the studio may have removed it since), turned and
    // spaced as a new package is.
    static PackageDef FromRecord(const archive::JobPackage& recorded, const std::vector<PackageDef>& known);
};

// The studio's print packages in the order of the counter's package cards:
// "paketler.json" in the data folder when the studio saved its own, else the
// compiled-in default.
class PackageCatalog {
public:
    static constexpr std::string_view FileName = "paketler.json";
    // Above this many combinations of per-size placements the layout search of
    // a package is refused instead of run, so that a hand-edited package
    // cannot stall the program.
    static constexpr int64_t MaxLayoutCombinations = 1'000'000;

    PackageCatalog(std::vector<PackageDef> packages, std::shared_ptr<const SpecDb> specs,
                   std::optional<std::string> loadProblem = std::nullopt);

    const std::vector<PackageDef>& Packages() const { return packages_; }
    const SpecDb& Specs() const { return *specs_; }
    // Set when the data folder's file could not be used and the compiled-in
    // packages stand in for it, or when packages of it were left out: the
    // warning for the operator.
    const std::optional<std::string>& LoadProblem() const { return loadProblem_; }

    // The data folder's file when it exists, else the default. A file that
    // cannot be read or parsed is logged and the default is used instead.
    static PackageCatalog Load(std::shared_ptr<const SpecDb> specs);
    static PackageCatalog Load(std::shared_ptr<const SpecDb> specs, const std::filesystem::path& dataFolder);
    static std::string_view DefaultJson();
    // Throws InvalidDataError for a document that breaks the format. Packages
    // naming an unknown photo specification are left out and logged.
    static PackageCatalog Parse(std::string_view bytes, std::shared_ptr<const SpecDb> specs);
    // Writes the file atomically; failures reach the caller.
    static void Save(const std::vector<PackageDef>& packages);
    static void Save(const std::vector<PackageDef>& packages, const std::filesystem::path& dataFolder);
    static std::string ToJson(const std::vector<PackageDef>& packages);

    // The print size of a photo specification under the id it was asked by.
    print::PhotoSize SizeOf(std::string_view specId) const;
    // The sheet layout; the errors of the papers and the layout engine, and a
    // NotSupportedError for a package whose search would be too large.
    print::SheetLayout Layout(const PackageDef& package) const;
    bool IsBiometric(const PackageDef& package) const;
    // "10×15 kâğıt · 4 adet 50×60".
    std::string Summary(const PackageDef& package) const;

private:
    std::vector<PackageDef> packages_;
    std::shared_ptr<const SpecDb> specs_;
    std::optional<std::string> loadProblem_;
};

}  // namespace velmaro::app
