#pragma once

#include <filesystem>

namespace velmaro::platform {

// Moves a file or folder within one file system; fails (IoError) when the target
// already exists, also an empty folder, instead of replacing it.
void MoveNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

// Flushes a written file's content to the disk.
void FlushFile(const std::filesystem::path& file);

// Renames a flushed file over its target and flushes the folder, so the new name
// survives a power cut.
void ReplaceDurably(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace velmaro::platform
