#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace velmaro::platform {

// The value of an environment variable, or nothing when it is not set.
std::optional<std::string> EnvironmentValue(const std::string& name);

// The current user's home folder: $HOME when set and not empty, else the
// password database's entry, else "/".
std::filesystem::path UserProfileFolder();

// The current user's folder for application data that roams with the user:
// $XDG_DATA_HOME when it is an absolute path, else ~/.local/share.
std::filesystem::path UserDataFolder();

// The user's documents folder as the desktop reports it: XDG_DOCUMENTS_DIR
// from the user-dirs file of the configuration folder ("$HOME" expanded),
// which may be a localised name such as ~/Belgeler. Nothing when the file or
// the entry is missing; the folder is not checked for existence.
std::optional<std::filesystem::path> UserDocumentsFolder();

// The operating system's own name and version, as "Linux 6.1.0-18-amd64 #1 SMP ...".
std::string OperatingSystemText();

// This computer's network name; empty when it cannot be read.
std::string ComputerName();

// The id of the running process.
int ProcessId();

}  // namespace velmaro::platform
