/*
 * Finds the RAW bridge library, binds its C functions into a table and wraps them in calls using
 * C++ types. Candidates builds the folder list, and Resolve loads the library and returns an
 * object only when each required function was found, so the calls need no null checks on the
 * table. The open calls return handles that close themselves through the same table, which means
 * the object must outlive them. Error codes are passed on as they come; the caller decides what
 * counts as a failure.
 */
#include "core/import/LibRawNative.h"

#include <cstring>
#include <string>
#include <system_error>

#include "platform/RuntimeIdentifier.h"

namespace velmaro::imports {

// The addresses point into the loaded library and can be called only while it stays loaded, which
// is why the object owns both together.
struct LibRawNative::Exports {
    vmr_abi_fn Abi = nullptr;
    vmr_libraw_version_fn LibRawVersion = nullptr;
    vmr_strerror_fn StrError = nullptr;
    vmr_open_w_fn OpenW = nullptr;
    vmr_open_buffer_fn OpenBuffer = nullptr;
    vmr_close_fn Close = nullptr;
    vmr_info_get_fn InfoGet = nullptr;
    vmr_process_fn Process = nullptr;
    vmr_thumbs_fn Thumbs = nullptr;
    vmr_thumb_ex_fn ThumbEx = nullptr;
};

namespace {

constexpr const char* LibraryName = "velmaro_raw";
constexpr int32_t IoErrorCode = -100009;  // LibRaw's code for a file it cannot read

// A missing symbol leaves the target null and returns false, which ends the && chain in Resolve.
template <typename Fn>
bool Bind(const platform::NativeLibrary& library, const char* name, Fn& target) {
    target = reinterpret_cast<Fn>(library.Symbol(name));
    return target != nullptr;
}

std::unique_ptr<platform::NativeLibrary> LoadBridge(const std::vector<std::filesystem::path>& folders) {
    std::string fileName = platform::NativeLibrary::FileName(LibraryName);
    std::string error;
    // Folders are tried in order and the first library that loads wins. A file that exists but
    // does not load does not stop the search.
    for (const std::filesystem::path& folder : folders) {
        std::filesystem::path candidate = folder / fileName;
        std::error_code ignored;
        // The error_code overload reports an unreadable or missing path as false instead of
        // throwing.
        if (!std::filesystem::is_regular_file(candidate, ignored)) {
            continue;
        }
        if (auto library = platform::NativeLibrary::LoadFromPath(candidate, &error)) {
            return library;
        }
    }
    // Last resort: the system's own library search by file name, which may also give null.
    return platform::NativeLibrary::LoadByName(fileName, &error);
}

}  // namespace

// Native is a plain pointer to the object that opened the handle; destroying that object first
// would leave this call dangling.
void LibRawNative::HandleCloser::operator()(vmr_handle handle) const {
    Native->exports_->Close(handle);
}

LibRawNative::LibRawNative(std::unique_ptr<platform::NativeLibrary> library, std::unique_ptr<Exports> exports)
    : library_(std::move(library)), exports_(std::move(exports)) {}

// Defined here, where Exports is a complete type, as the unique_ptr holding it needs to delete it.
LibRawNative::~LibRawNative() = default;

// Order is priority: an explicit folder comes before the program's own. For a program in
// /opt/app/bin the rest are that folder, its runtimes/<id>/native subfolder and the library folder
// beside it under /opt/app.
std::vector<std::filesystem::path> LibRawNative::Candidates(const char* nativeFolder,
                                                            const std::filesystem::path& programFolder) {
    std::vector<std::filesystem::path> folders;
    if (nativeFolder != nullptr && *nativeFolder != '\0') {
        std::error_code ignored;
        // A relative folder is fixed against the working directory now, so a later change of
        // directory does not move it.
        folders.push_back(std::filesystem::absolute(nativeFolder, ignored));
    }
    folders.push_back(programFolder);
    folders.push_back(programFolder / "runtimes" / platform::RuntimeIdentifier() / "native");
    folders.push_back(programFolder.parent_path() / platform::NativeLibrary::LibraryFolderName());
    return folders;
}

std::unique_ptr<LibRawNative> LibRawNative::Resolve(const std::vector<std::filesystem::path>& folders) {
    std::unique_ptr<platform::NativeLibrary> library = LoadBridge(folders);
    if (!library) {
        return nullptr;
    }
    auto exports = std::make_unique<Exports>();
    bool bound =
        Bind(*library, "vmr_abi", exports->Abi) && Bind(*library, "vmr_libraw_version", exports->LibRawVersion) &&
        Bind(*library, "vmr_strerror", exports->StrError) && Bind(*library, "vmr_open_w", exports->OpenW) &&
        Bind(*library, "vmr_open_buffer", exports->OpenBuffer) && Bind(*library, "vmr_close", exports->Close) &&
        Bind(*library, "vmr_info_get", exports->InfoGet) && Bind(*library, "vmr_process", exports->Process) &&
        Bind(*library, "vmr_thumbs", exports->Thumbs) && Bind(*library, "vmr_thumb_ex", exports->ThumbEx);
    // One missing function rejects the whole library, and no further folder is tried. The
    // interface version is not compared here; LibRaw does that through Abi.
    if (!bound) {
        return nullptr;
    }
    return std::unique_ptr<LibRawNative>(new LibRawNative(std::move(library), std::move(exports)));
}

int32_t LibRawNative::Abi() const {
    return exports_->Abi();
}

std::string LibRawNative::LibRawVersion() const {
    const char* text = exports_->LibRawVersion();
    // A std::string must not be built from null; the empty text becomes "?" in LibRaw::Version.
    return text != nullptr ? text : "";
}

std::string LibRawNative::Error(int32_t code) const {
    const char* text = exports_->StrError(code);
    // A code without text still gives a usable message: -5 becomes "LibRaw error -5".
    return text != nullptr ? std::string(text) : "LibRaw error " + std::to_string(code);
}

LibRawNative::Handle LibRawNative::OpenW(const std::filesystem::path& path, int32_t& error) const {
    error = 0;
    std::u16string wide;
    try {
        // The bridge takes UTF-16 names, and this conversion can throw. Catching it here lets a
        // bad name fail like an unreadable file, with a null handle and a code.
        wide = path.u16string();
    } catch (const std::exception&) {
        // A name that is not valid UTF-8 has no UTF-16 form the bridge could open.
        error = IoErrorCode;
        return Handle(nullptr, HandleCloser{this});
    }
    int code = 0;
    vmr_handle handle = exports_->OpenW(wide.c_str(), &code);
    error = code;
    return Handle(handle, HandleCloser{this});
}

LibRawNative::Handle LibRawNative::OpenBuffer(std::span<const uint8_t> bytes, int32_t& error) const {
    int code = 0;
    vmr_handle handle = exports_->OpenBuffer(bytes.data(), bytes.size(), &code);
    error = code;
    return Handle(handle, HandleCloser{this});
}

int32_t LibRawNative::GetInfo(vmr_handle handle, vmr_info& info) const {
    // Cleared first, so a field the bridge leaves unset reads as zero; a zero timestamp, for
    // example, gives no capture time.
    info = vmr_info{};
    return exports_->InfoGet(handle, &info);
}

int32_t LibRawNative::Process(vmr_handle handle, const vmr_params& params, BridgeImage& image) const {
    image = BridgeImage{};
    uint8_t* data = nullptr;
    int code = exports_->Process(handle, &params, &data, &image.Width, &image.Height, &image.Colors, &image.Bits);
    // Only the pointer is passed on, without a copy; DecodeOpened copies the samples while the
    // handle is still open.
    image.Data = data;
    return code;
}

// The vector's current size is the capacity given to the bridge, so the caller must size it before
// the call; it is not resized to the returned count.
int32_t LibRawNative::Thumbs(vmr_handle handle, std::vector<ThumbItem>& items) const {
    return exports_->Thumbs(handle, items.data(), static_cast<int>(items.size()));
}

int32_t LibRawNative::ThumbEx(vmr_handle handle, int32_t index, const uint8_t*& bytes, int32_t& length) const {
    uint8_t* data = nullptr;
    // Length and pointer start at zero and null, so a call that sets neither cannot leave the
    // caller with old values. LargestJpeg checks both besides the code.
    length = 0;
    int code = exports_->ThumbEx(handle, index, &data, &length);
    bytes = data;
    return code;
}

}  // namespace velmaro::imports
