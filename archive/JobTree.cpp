/*
 * Checks relative job folder texts and walks the year, week and job levels of a tree. Parsing
 * judges text alone and touches no disk, while the walk lists one level at a time through SafeDirs
 * and passes over folders that do not fit or cannot be listed. No state is kept between calls.
 */
#include "archive/JobTree.h"

#include <algorithm>
#include <system_error>

#include "archive/JobNumber.h"
#include "archive/JobTarif.h"

namespace velmaro::archive {

namespace fs = std::filesystem;

namespace {

bool IsAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

bool AllOf(std::string_view text, bool (*test)(char)) {
    return std::all_of(text.begin(), text.end(), test);
}

// Empty parts are kept, so a stray slash changes the count: "/2024/W07/x" gives four parts, the
// first empty, and ParseRelFolder turns it down.
std::vector<std::string_view> SplitSlash(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find('/', start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return parts;
}

bool IsYearFolder(const std::string& name) {
    // AllOf is true for an empty text, so the length test has to stand beside it.
    return name.size() == 4 && AllOf(name, IsAsciiDigit);
}

}  // namespace

std::optional<fs::path> JobTree::ParseRelFolder(std::string_view rel) {
    auto parts = SplitSlash(rel);
    if (parts.size() != 3) return std::nullopt;
    const auto year = parts[0];
    const auto week = parts[1];
    if (year.size() != 4 || !AllOf(year, IsAsciiDigit)) return std::nullopt;
    if (week.size() != 3 || week[0] != 'W' || !AllOf(week.substr(1), IsAsciiDigit)) return std::nullopt;
    if (!JobNumber::IsFolderName(parts[2])) return std::nullopt;
    return fs::path(std::string(year)) / std::string(week) / std::string(parts[2]);
}

bool JobTree::IsInside(const fs::path& base, const fs::path& path) {
    std::error_code error;
    // weakly_canonical accepts a path whose tail does not exist yet, so a folder can be tested
    // before it is created. An error counts as not inside.
    fs::path resolvedBase = fs::weakly_canonical(fs::absolute(base), error);
    if (error) return false;
    fs::path resolved = fs::weakly_canonical(fs::absolute(path), error);
    if (error) return false;
    auto b = resolvedBase.begin();
    auto p = resolved.begin();
    for (; b != resolvedBase.end(); ++b, ++p) {
        if (b->empty()) continue;  // a trailing separator of the base
        // Whole components are compared, so /srv/ab is not inside /srv/a although the text begins
        // the same.
        if (p == resolved.end() || *p != *b) return false;
    }
    for (; p != resolved.end(); ++p) {
        if (!p->empty()) return true;
    }
    return false;
}

std::vector<fs::path> JobTree::SafeDirs(const fs::path& folder) {
    std::vector<fs::path> dirs;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) return dirs;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error) return {};
        std::error_code ignored;
        if (it->is_directory(ignored)) {
            dirs.push_back(it->path());
        }
    }
    // A listing that breaks off halfway gives nothing rather than a partial list.
    if (error) return {};
    std::sort(dirs.begin(), dirs.end(), [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
    return dirs;
}

void JobTree::JobFolders(const fs::path& base, const std::function<void(const fs::path&)>& visit) {
    for (const auto& year : SafeDirs(base)) {
        if (!IsYearFolder(year.filename().string())) continue;
        for (const auto& week : SafeDirs(year)) {
            if (!week.filename().string().starts_with('W')) continue;
            // The list is complete before the first visit, so the callback may move or delete the
            // folder it is given.
            for (const auto& job : SafeDirs(week)) {
                std::error_code ignored;
                if (fs::is_regular_file(job / JobTarif::FileName, ignored)) {
                    visit(job);
                }
            }
        }
    }
}

std::string JobTree::RelativeText(const fs::path& base, const fs::path& folder) {
    // Purely textual, with no links resolved: base /srv/a and folder /srv/a/2024/W07/x give
    // 2024/W07/x.
    return folder.lexically_relative(base).generic_string();
}

}  // namespace velmaro::archive
