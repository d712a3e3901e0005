/*
 * Derives a photo's output folder from its source name and creates it, refusing names that lead
 * outside the parent. For only computes the path; Create makes the folder and repeats the location
 * check.
 */
#include "core/pipeline/OutputFolder.h"

#include <algorithm>

#include "base/Errors.h"

namespace velmaro::pipeline {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Refuse(const std::string& stem) {
    throw InvalidDataError("geçersiz çıktı klasörü adı: " + stem);
}

// The path with links and dots resolved as far as it exists; failures of the file
// system become the system's own I/O errors.
fs::path Resolved(const fs::path& path) {
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(path, error);
    if (error) ThrowIoError("klasör çözülemedi: " + path.string(), error);
    return resolved;
}

// Compares path parts, not text: for parent /out, /out/a gives "a" and passes, /other gives
// "../other" and fails, and /out itself gives "." and fails.
bool Inside(const fs::path& parent, const fs::path& child) {
    const fs::path relative = child.lexically_relative(parent);
    return !relative.empty() && *relative.begin() != ".." && *relative.begin() != ".";
}

}  // namespace

fs::path OutputFolder::For(const fs::path& parent, const fs::path& source) {
    const std::string stem = source.filename().stem().string();
    // A backslash is refused too, although it is an ordinary character in file names here.
    const bool separator = std::any_of(stem.begin(), stem.end(), [](char c) { return c == '/' || c == '\\'; });
    if (stem.empty() || stem == "." || stem == ".." || separator || stem.find('\0') != std::string::npos) {
        Refuse(stem);
    }
    const fs::path folder = parent / stem;
    // Resolving both sides exposes an existing link named like the stem; the path returned is
    // still the unresolved one.
    if (!Inside(Resolved(parent), Resolved(folder))) Refuse(stem);
    return folder;
}

void OutputFolder::Create(const fs::path& parent, const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) ThrowIoError("klasör oluşturulamadı: " + folder.string(), error);
    // Runs after creation, so a refusal here leaves the created folder on disk.
    if (!Inside(Resolved(parent), Resolved(folder))) Refuse(folder.filename().string());
}

}  // namespace velmaro::pipeline
