#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace velmaro::platform {

// A shared library loaded into the process, and the one place that talks to the
// system's dynamic loader. A loaded library is never unloaded: threads it started
// (LibRaw's OpenMP workers, for one) may outlive the last call into it.
class NativeLibrary {
public:
    // Loads the library at an absolute path; the libraries it needs in turn are
    // also looked for in its own folder. Null (with the loader's reason in
    // *error) when the file cannot be loaded; a relative path is refused.
    static std::unique_ptr<NativeLibrary> LoadFromPath(const std::filesystem::path& path, std::string* error);
    // Loads a library by its file name through the system's default search.
    static std::unique_ptr<NativeLibrary> LoadByName(const std::string& fileName, std::string* error);

    // The platform's file name of a library called baseName ("libX.so" here).
    static std::string FileName(const std::string& baseName);
    // The name of the folder beside the program's folder that holds its libraries.
    static std::string LibraryFolderName();
    // The folder of the running executable.
    static std::filesystem::path ProgramFolder();

    NativeLibrary(const NativeLibrary&) = delete;
    NativeLibrary& operator=(const NativeLibrary&) = delete;

    // The address of an exported symbol, or null when the library has none.
    void* Symbol(const char* name) const;

private:
    explicit NativeLibrary(void* handle) : handle_(handle) {}
    void* handle_;
};

}  // namespace velmaro::platform
