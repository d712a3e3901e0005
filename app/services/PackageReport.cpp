/*
 * Builds one console line per catalogue package by asking the catalogue for its sheet layout and
 * formatting the result. A layout error becomes the text of that package's line instead of leaving
 * Line, so Lines goes on to the packages after it.
 */
#include "app/services/PackageReport.h"

#include "base/Errors.h"
#include "core/print/NumberText.h"

namespace velmaro::app {
namespace {

// Ids are ASCII, so bytes and characters are the same count.
std::string PadRight(const std::string& text, std::size_t width) {
    // Longer text is returned uncut, so an id of 12 characters pushes the later columns right by
    // two.
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

std::string Joined(const std::vector<std::string>& parts, const std::string& separator) {
    std::string out;
    for (const std::string& part : parts) {
        // The separator waits until out holds text, so nothing leads the line and an empty list
        // gives an empty string.
        if (!out.empty()) out += separator;
        out += part;
    }
    return out;
}

}  // namespace

std::string PackageReport::Line(const PackageCatalog& catalog, const PackageDef& package) {
    const std::string id = PadRight(package.Id, 10);
    try {
        const print::SheetLayout layout = catalog.Layout(package);
        return id + " " + PadRight(package.Paper, 6) + " " + std::to_string(layout.Cells.size()) + " hücre boşluk " +
               print::NumberText::UpTo(layout.GapX, 2) + "/" + print::NumberText::UpTo(layout.GapY, 2) + " mm " +
               Joined(layout.Warnings, " ");
    } catch (const InvalidOperationError& error) {
        return id + " SIĞMIYOR: " + error.what();
    } catch (const Error& error) {
        return id + " HATA: " + error.what();
    }
}

std::vector<std::string> PackageReport::Lines(const PackageCatalog& catalog) {
    std::vector<std::string> lines;
    for (const PackageDef& package : catalog.Packages())
        lines.push_back(Line(catalog, package));
    return lines;
}

}  // namespace velmaro::app
