#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmaro::archive {

// The folder trees of jobs: "<base>/20YY/WWW/<job number>". Job numbers and
// relative folders come from records, from the index and from a shared archive
// root; they are checked here before any of them becomes a path.
class JobTree {
public:
    // A relative job folder "20YY/WNN/<job number>" with forward slashes, as the
    // index stores it, turned into a relative path; nothing for any other text.
    static std::optional<std::filesystem::path> ParseRelFolder(std::string_view rel);
    // Whether path lies strictly inside base once both are resolved (symbolic
    // links and "..", component by component, case-sensitive).
    static bool IsInside(const std::filesystem::path& base, const std::filesystem::path& path);

    // Sub-folders of a folder sorted by their full paths (ordinal); none when the
    // folder is missing or cannot be listed.
    static std::vector<std::filesystem::path> SafeDirs(const std::filesystem::path& folder);
    // Visits every job folder of a tree: year folders of four ASCII digits, week
    // folders starting with "W", then each sub-folder holding a "tarif.json".
    static void JobFolders(const std::filesystem::path& base,
                           const std::function<void(const std::filesystem::path&)>& visit);
    // A job folder relative to its tree base with "/" separators.
    static std::string RelativeText(const std::filesystem::path& base, const std::filesystem::path& folder);
};

}  // namespace velmaro::archive
