#pragma once

#include "platform/NativeLibrary.h"
#include "rawbridge/VelmaroRaw.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace velmaro::imports {

// The parameters of one decode as the program always asks for them: 16-bit
// samples, sRGB tone curve, no automatic brightening, LibRaw's default demosaic.
inline vmr_params DefaultBridgeParams() {
    vmr_params params{};
    params.bits = 16;
    params.srgb = 1;
    params.no_auto_bright = 1;
    params.bright = 1.0f;
    params.user_qual = -1;
    return params;
}

// Pixels that the bridge owns until the next decode on its handle or its close.
struct BridgeImage {
    const uint8_t* Data = nullptr;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t Colors = 0;
    int32_t Bits = 0;
};

// The loaded RAW bridge library ("velmaro_raw") and its bound exports: the nine
// of the program's interface, and the opening from memory, so that a file is
// decoded from the very bytes that the import hashes.
class LibRawNative {
public:
    struct HandleCloser {
        const LibRawNative* Native = nullptr;
        void operator()(vmr_handle handle) const;
    };
    // An open bridge handle, closed when it goes out of scope.
    using Handle = std::unique_ptr<vmr_handle_s, HandleCloser>;

    // The folders searched for the bridge, in order: the VELMARO_NATIVE value
    // (when set and not empty; made absolute), the program's folder, its
    // runtimes/<platform>/native folder, and the library folder beside the
    // program's folder (../lib, where the program's own libraries are installed).
    static std::vector<std::filesystem::path> Candidates(const char* nativeFolder,
                                                         const std::filesystem::path& programFolder);
    // Loads the first candidate's bridge that loads (a file that fails to load
    // is passed over), else tries the system's default search once. Null when
    // no bridge loads or one of its exports is missing.
    static std::unique_ptr<LibRawNative> Resolve(const std::vector<std::filesystem::path>& folders);

    ~LibRawNative();
    LibRawNative(const LibRawNative&) = delete;
    LibRawNative& operator=(const LibRawNative&) = delete;

    int32_t Abi() const;
    // LibRaw's version text, empty when the bridge gives none.
    std::string LibRawVersion() const;
    // The bridge's text for a code, or "LibRaw error <code>".
    std::string Error(int32_t code) const;

    // Null with the bridge's code in error when the file cannot be opened.
    Handle OpenW(const std::filesystem::path& path, int32_t& error) const;
    // The bytes must stay alive and unchanged while the handle is open.
    Handle OpenBuffer(std::span<const uint8_t> bytes, int32_t& error) const;
    int32_t GetInfo(vmr_handle handle, vmr_info& info) const;
    int32_t Process(vmr_handle handle, const vmr_params& params, BridgeImage& image) const;
    int32_t Thumbs(vmr_handle handle, std::vector<ThumbItem>& items) const;
    // On success bytes/length point into the handle's preview.
    int32_t ThumbEx(vmr_handle handle, int32_t index, const uint8_t*& bytes, int32_t& length) const;

private:
    struct Exports;
    LibRawNative(std::unique_ptr<platform::NativeLibrary> library, std::unique_ptr<Exports> exports);

    std::unique_ptr<platform::NativeLibrary> library_;
    std::unique_ptr<Exports> exports_;
};

}  // namespace velmaro::imports
