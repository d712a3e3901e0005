#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "SqliteCli.h"
#include "archive/JobArchive.h"
#include "support/TempDir.h"

namespace velmaro::testing {

// A data folder in a temporary folder: index, local buffer and (when wanted) an
// archive root, with the archive opened on it.
struct ArchiveFixture {
    TempDir Dir;
    archive::ArchiveOptions Options;

    explicit ArchiveFixture(bool withRoot = false) {
        Options.IndexDir = (Dir / "dizin").string();
        Options.BufferDir = (Dir / "tampon").string();
        Options.Studio = "K7M";
        if (withRoot) Options.Root = (Dir / "kok").string();
    }

    std::unique_ptr<archive::JobArchive> Open(bool backup = false, bool rescan = false) const {
        return archive::JobArchive::Open(Options, backup, rescan);
    }
    std::filesystem::path Db() const { return Dir / "dizin" / "velmaro.db"; }
    std::filesystem::path Buffer() const { return Dir / "tampon" / "Velmaro"; }
    std::filesystem::path ArchiveBase() const { return Dir / "kok" / "Velmaro"; }
};

inline std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::filesystem::path& file, const std::string& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

}  // namespace velmaro::testing

// The archive's suites live in velmaro::archive and name the fixture and its
// helpers without qualification.
namespace velmaro::archive {
namespace fs = std::filesystem;
using velmaro::testing::ArchiveFixture;
using velmaro::testing::ReadFile;
using velmaro::testing::SqliteCli;
using velmaro::testing::WriteFile;
}  // namespace velmaro::archive
