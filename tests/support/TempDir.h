#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace velmaro::testing {

// A fresh folder under the system temp folder, removed with everything in it
// when the object goes out of scope.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmaro-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// The source tree, for scripts and data the tests use.
inline std::filesystem::path SourceDir() {
    return VELMARO_SOURCE_DIR;
}

// The real photos kept beside the repository, never inside it.
inline std::filesystem::path SharedPhotos() {
    return SourceDir() / ".." / "shared" / "photos";
}

// Debian's own interpreter: python3-onnx and python3-skimage are installed for it,
// whatever other python3 comes first on PATH.
inline const char* DebianPython() {
    return "/usr/bin/python3";
}

}  // namespace velmaro::testing
