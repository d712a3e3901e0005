/*
 * Loads shared libraries with dlopen and looks up their symbols with dlsym. Both ways of loading
 * go through one helper, which leaves the loader's reason in the caller's string, so the error
 * pointer must not be null. An object is made only for a handle that is not null, and the handle
 * is never closed.
 */
#include "platform/NativeLibrary.h"

#include <dlfcn.h>

#include <system_error>

namespace velmaro::platform {
namespace {

// RTLD_LOCAL keeps the library's symbols to itself; a library's own dependencies
// are found through its RUNPATH, which for the RAW bridge is its own folder.
void* Open(const char* name, std::string* error) {
    // RTLD_NOW resolves every function at load time, so a missing one fails here and not at its
    // first call.
    void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // dlerror clears its message when it returns it, so it is called once and the result kept.
        const char* text = dlerror();
        *error = text != nullptr ? text : "unknown loader error";
    }
    return handle;
}

}  // namespace

std::unique_ptr<NativeLibrary> NativeLibrary::LoadFromPath(const std::filesystem::path& path, std::string* error) {
    if (!path.is_absolute()) {
        *error = "not an absolute path: " + path.string();
        return nullptr;
    }
    void* handle = Open(path.c_str(), error);
    // The constructor is private, out of reach of std::make_unique.
    return handle != nullptr ? std::unique_ptr<NativeLibrary>(new NativeLibrary(handle)) : nullptr;
}

std::unique_ptr<NativeLibrary> NativeLibrary::LoadByName(const std::string& fileName, std::string* error) {
    void* handle = Open(fileName.c_str(), error);
    return handle != nullptr ? std::unique_ptr<NativeLibrary>(new NativeLibrary(handle)) : nullptr;
}

std::string NativeLibrary::FileName(const std::string& baseName) {
    return "lib" + baseName + ".so";
}

std::string NativeLibrary::LibraryFolderName() {
    return "lib";
}

std::filesystem::path NativeLibrary::ProgramFolder() {
    std::error_code ignored;
    // When the link cannot be read the path is empty, and so is the folder returned.
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ignored);
    return exe.parent_path();
}

void* NativeLibrary::Symbol(const char* name) const {
    return dlsym(handle_, name);
}

}  // namespace velmaro::platform
