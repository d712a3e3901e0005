#include "rawbridge/VelmaroRaw.h"

#include <libraw.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "base/Utf8.h"
#include "rawbridge/LossyTile.h"
#include "rawbridge/TiffLayout.h"

namespace {

// LibRaw's decoders read the file through these streams. Bytes that a read asks
// for beyond the end of the file come back as zeros, never as whatever the
// decoder's buffer held before, so a damaged file decodes the same way every time.
template <typename Stream>
class ZeroFillingStream : public Stream {
public:
    using Stream::Stream;
    int read(void* target, size_t size, size_t count) override {
        std::memset(target, 0, size * count);
        return Stream::read(target, size, count);
    }
};

// The picture of the last decode, in memory of the bridge's own. LibRaw's own
// make-image copies into fresh memory that the copy touches page by page: about
// 1,500 page faults for the half-size picture of a 20-megapixel file, a tenth of
// the whole decode on a virtual machine. This room is aligned to large pages and
// advised for them, so that a few faults fill it; it is kept for the next decode.
class Picture {
public:
    Picture() = default;
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    ~Picture() { std::free(data_); }

    // Room for `bytes`, or null when there is no memory for it.
    uint8_t* Room(size_t bytes) {
        if (data_ != nullptr && bytes <= capacity_) {
            return data_;
        }
        std::free(data_);
        const bool large = bytes >= LargePictureBytes;
        capacity_ = large ? (bytes + LargePageBytes - 1) / LargePageBytes * LargePageBytes : std::max<size_t>(bytes, 1);
        data_ = static_cast<uint8_t*>(large ? std::aligned_alloc(LargePageBytes, capacity_) : std::malloc(capacity_));
        if (data_ == nullptr) {
            capacity_ = 0;
            return nullptr;
        }
        if (large) {
            madvise(data_, capacity_, MADV_HUGEPAGE);  // only advice: declined, the faults are as before
        }
        return data_;
    }

private:
    static constexpr size_t LargePageBytes = size_t{2} << 20;
    static constexpr size_t LargePictureBytes = size_t{4} << 20;  // smaller ones would waste most of a large page
    uint8_t* data_ = nullptr;
    size_t capacity_ = 0;
};

}  // namespace

// All state lives in the handle, so different handles can be used on different
// threads at once. The LibRaw release this builds against (0.20) has no list of
// embedded previews, and it lets a file's RAW data and its preview each be
// unpacked only once per open file, so the handle also remembers the outcome of
// those single unpacks; later decodes and extractions reuse them.
struct vmr_handle_s {
    libraw_data_t* raw = nullptr;
    Picture picture;
    libraw_processed_image_t* thumb = nullptr;
    std::unique_ptr<LibRaw_abstract_datastream> stream;  // outlives LibRaw's use of it
    std::optional<int> rawUnpackCode;
    std::optional<int> thumbUnpackCode;
    bool dataError = false;  // LibRaw reported corrupt or missing image data
};

namespace {

LibRaw& Processor(vmr_handle handle) {
    return *static_cast<LibRaw*>(handle->raw->parent_class);
}

// LibRaw's report of damaged image data (by default printed to stderr): the
// decode that is running fails instead of delivering what it made of it.
void NoteDataError(void* handle, const char*, const int) {
    static_cast<vmr_handle>(handle)->dataError = true;
}

void Clear(libraw_processed_image_t*& held) {
    if (held != nullptr) {
        libraw_dcraw_clear_mem(held);
        held = nullptr;
    }
}

// Frees the held result of one kind and makes the next; 0 when LibRaw made one of
// the wanted type, else LibRaw's code or -1.
int Remake(libraw_processed_image_t*& held, libraw_processed_image_t* (*make)(libraw_data_t*, int*), libraw_data_t* raw,
           LibRaw_image_formats wanted) {
    Clear(held);
    int code = 0;
    held = make(raw, &code);
    if (held == nullptr) {
        return code != 0 ? code : VMR_ERR_WRONG_OUTPUT;
    }
    return held->type == wanted ? 0 : VMR_ERR_WRONG_OUTPUT;
}

void Release(vmr_handle handle) {
    Clear(handle->thumb);
    if (handle->raw != nullptr) {
        libraw_close(handle->raw);
    }
    delete handle;
}

// Opens LibRaw's data over the stream that makeStream creates (null when it
// cannot be created).
template <typename MakeStream>
vmr_handle Open(int* err, MakeStream makeStream) {
    auto* handle = new (std::nothrow) vmr_handle_s{};
    if (handle == nullptr) {
        *err = VMR_ERR_NO_MEMORY;
        return nullptr;
    }
    handle->raw = libraw_init(0);
    if (handle->raw == nullptr) {
        delete handle;
        *err = VMR_ERR_NO_MEMORY;
        return nullptr;
    }
    libraw_set_dataerror_handler(handle->raw, NoteDataError, handle);
    handle->stream = makeStream();
    if (!handle->stream || !handle->stream->valid()) {
        *err = LIBRAW_IO_ERROR;
    } else {
        *err = Processor(handle).open_datastream(handle->stream.get());
    }
    if (*err != 0) {
        Release(handle);
        return nullptr;
    }
    return handle;
}

std::unique_ptr<LibRaw_abstract_datastream> FileStream(const char* path) {
    return std::unique_ptr<LibRaw_abstract_datastream>(new (std::nothrow)
                                                           ZeroFillingStream<LibRaw_file_datastream>(path));
}

// LibRaw's stream as the bytes of the file.
class StreamBytes : public velmaro::rawbridge::ByteSource {
public:
    explicit StreamBytes(LibRaw_abstract_datastream* stream) : stream_(stream) {}
    uint64_t Size() const override { return static_cast<uint64_t>(std::max<INT64>(stream_->size(), 0)); }
    bool Read(uint64_t offset, void* into, size_t count) override {
        if (offset > Size() || count > Size() - offset || count > INT32_MAX) {
            return false;
        }
        if (count == 0) {
            return true;
        }
        return stream_->seek(static_cast<INT64>(offset), SEEK_SET) == 0 &&
               stream_->read(into, 1, count) == static_cast<int>(count);
    }

private:
    LibRaw_abstract_datastream* stream_;
};

constexpr uint16_t LossyDngCompression = 34892;

// Every JPEG tile of a lossy raw image decodes whole.
bool LossyTilesDecode(velmaro::rawbridge::ByteSource& bytes, const velmaro::rawbridge::ImageData& data) {
    std::vector<uint8_t> tile;
    for (const velmaro::rawbridge::DataPiece& piece : data.Pieces) {
        tile.resize(piece.Length.value_or(bytes.Size() - piece.Offset));
        if (!bytes.Read(piece.Offset, tile.data(), tile.size()) ||
            !velmaro::rawbridge::LossyTileDecodes(tile, data.MaxWidth, data.MaxHeight)) {
            return false;
        }
    }
    return true;
}

// Where the file says its RAW data lies, checked against the file's length: data
// that would start or end beyond the end cannot be in the file, whatever the
// decoder would make of the missing bytes. Of a DNG every strip or tile of the
// raw image counts (LibRaw itself knows only the first), and the JPEG tiles of a
// lossy one must decode whole: LibRaw's loader would only print libjpeg's
// warnings and keep the grey it made up.
bool DeclaredDataFits(vmr_handle handle) {
    const libraw_internal_data_t& internal = *Processor(handle).get_internal_data_pointer();
    const int64_t fileSize = internal.internal_data.input->size();
    const int64_t offset = internal.unpacker_data.data_offset;
    const int64_t size = internal.unpacker_data.data_size;
    if (offset < 0 || offset >= fileSize) {
        return false;
    }
    StreamBytes bytes(internal.internal_data.input);
    const std::optional<velmaro::rawbridge::ImageData> data =
        handle->raw->idata.dng_version != 0 ? velmaro::rawbridge::FindImageData(bytes, static_cast<uint64_t>(offset))
                                            : std::nullopt;
    if (!data) {
        return size <= fileSize - offset;
    }
    return velmaro::rawbridge::PiecesFit(data->Pieces, bytes.Size()) &&
           (data->Compression != LossyDngCompression || LossyTilesDecode(bytes, *data));
}

// UTF-16 to UTF-8; false for an unpaired surrogate, which names no file.
bool Utf16ToUtf8(const char16_t* path, std::string& out) {
    for (const char16_t* p = path; *p != 0; ++p) {
        char32_t unit = *p;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            char32_t low = p[1];
            if (low < 0xDC00 || low > 0xDFFF) {
                return false;
            }
            velmaro::utf8::Append(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
            ++p;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return false;
        } else {
            velmaro::utf8::Append(out, unit);
        }
    }
    return true;
}

void CopyText(char (&target)[64], const char* source) {
    std::memset(target, 0, sizeof target);
    std::memcpy(target, source, strnlen(source, sizeof target - 1));
}

// Runs an unpack step the first time only; later calls get its first result.
template <typename Unpack>
int UnpackOnce(std::optional<int>& result, Unpack unpack) {
    if (!result) {
        result = unpack();
    }
    return *result;
}

// A data error when the declared data cannot be in the file or LibRaw reported
// damage while reading it (whatever code LibRaw then gave), else LibRaw's code.
int UnpackRaw(vmr_handle handle) {
    return UnpackOnce(handle->rawUnpackCode, [handle] {
        if (!DeclaredDataFits(handle)) {
            return VMR_ERR_DATA;
        }
        const int code = libraw_unpack(handle->raw);
        return handle->dataError ? VMR_ERR_DATA : code;
    });
}

int UnpackDefaultThumb(vmr_handle handle) {
    return UnpackOnce(handle->thumbUnpackCode, [handle] { return libraw_unpack_thumb(handle->raw); });
}

int MakeDefaultThumb(vmr_handle handle, uint8_t** data, int* length) {
    int code = UnpackDefaultThumb(handle);
    if (code != 0) {
        return code;
    }
    code = Remake(handle->thumb, libraw_dcraw_make_mem_thumb, handle->raw, LIBRAW_IMAGE_JPEG);
    if (code != 0) {
        return code;
    }
    *data = handle->thumb->data;
    *length = static_cast<int>(handle->thumb->data_size);
    return 0;
}

void SetParams(libraw_output_params_t& out, const vmr_params& in) {
    out.half_size = in.half_size;
    out.use_camera_wb = in.use_camera_wb;
    out.use_auto_wb = 0;
    out.output_color = 1;
    out.output_bps = in.bits == 8 ? 8 : 16;
    out.gamm[0] = in.srgb != 0 ? 1.0 / 2.4 : 1.0;
    out.gamm[1] = in.srgb != 0 ? 12.92 : 1.0;
    out.no_auto_bright = in.no_auto_bright;
    out.highlight = in.highlight;
    out.bright = in.bright > 0 ? in.bright : 1.0f;  // also catches NaN
    out.user_qual = in.user_qual;
    out.user_flip = -1;
}

}  // namespace

extern "C" {

int vmr_abi(void) {
    return VMR_ABI;
}

const char* vmr_libraw_version(void) {
    return libraw_version();
}

const char* vmr_strerror(int code) {
    return libraw_strerror(code);
}

vmr_handle vmr_open_w(const char16_t* path, int* err) {
    std::string utf8;
    if (!Utf16ToUtf8(path, utf8)) {
        *err = LIBRAW_IO_ERROR;
        return nullptr;
    }
    return Open(err, [&] { return FileStream(utf8.c_str()); });
}

vmr_handle vmr_open_utf8(const char* path, int* err) {
    return Open(err, [&] { return FileStream(path); });
}

vmr_handle vmr_open_buffer(const void* data, size_t size, int* err) {
    // LibRaw only reads the buffer; its interface merely lacks the const.
    return Open(err, [&] {
        return std::unique_ptr<LibRaw_abstract_datastream>(
            new (std::nothrow) ZeroFillingStream<LibRaw_buffer_datastream>(const_cast<void*>(data), size));
    });
}

void vmr_close(vmr_handle handle) {
    if (handle != nullptr) {
        Release(handle);
    }
}

int vmr_info_get(vmr_handle handle, vmr_info* info) {
    const libraw_data_t& raw = *handle->raw;
    std::memset(info, 0, sizeof *info);
    info->abi = VMR_ABI;
    info->width = raw.sizes.width;
    info->height = raw.sizes.height;
    info->raw_width = raw.sizes.raw_width;
    info->raw_height = raw.sizes.raw_height;
    info->flip = raw.sizes.flip;
    info->colors = raw.idata.colors;
    info->iso = raw.other.iso_speed;
    info->shutter = raw.other.shutter;
    info->aperture = raw.other.aperture;
    info->focal_len = raw.other.focal_len;
    info->timestamp = static_cast<int64_t>(raw.other.timestamp);
    for (int i = 0; i < 4; ++i) {
        info->cam_mul[i] = raw.color.cam_mul[i];
    }
    CopyText(info->make, raw.idata.make);
    CopyText(info->model, raw.idata.model);
    info->has_thumbnail = raw.thumbnail.tformat == LIBRAW_THUMBNAIL_JPEG || raw.thumbnail.tlength > 0 ? 1 : 0;
    return 0;
}

int vmr_process(vmr_handle handle, const vmr_params* params, uint8_t** data, int* width, int* height, int* colors,
                int* bits) {
    SetParams(handle->raw->params, *params);
    if (int code = UnpackRaw(handle); code != 0) {
        return code;
    }
    if (int code = libraw_dcraw_process(handle->raw); code != 0) {
        return code;
    }
    if (handle->dataError) {
        return VMR_ERR_DATA;
    }
    LibRaw& processor = Processor(handle);
    processor.get_mem_image_format(width, height, colors, bits);
    const size_t stride = static_cast<size_t>(*width) * static_cast<size_t>(*bits / 8) * static_cast<size_t>(*colors);
    uint8_t* picture = handle->picture.Room(stride * static_cast<size_t>(*height));
    if (picture == nullptr) {
        return VMR_ERR_NO_MEMORY;
    }
    if (int code = processor.copy_mem_image(picture, static_cast<int>(stride), 0); code != 0) {
        return code;
    }
    *data = picture;
    return 0;
}

int vmr_thumb(vmr_handle handle, uint8_t** data, int* length) {
    return MakeDefaultThumb(handle, data, length);
}

// The list holds at most the one default preview, so index 0 is that preview
// and any higher index names none.
int vmr_thumb_ex(vmr_handle handle, int index, uint8_t** data, int* length) {
    if (index > 0) {
        return LIBRAW_REQUEST_FOR_NONEXISTENT_IMAGE;
    }
    return MakeDefaultThumb(handle, data, length);
}

// One entry, the default preview, when the file has one that can be unpacked.
// LibRaw 0.20 knows the preview's format only after unpacking it, and its public
// JPEG code differs from the list's, so the code is translated here.
int vmr_thumbs(vmr_handle handle, ThumbItem* out, int max) {
    const libraw_thumbnail_t& thumb = handle->raw->thumbnail;
    if (thumb.tlength == 0 || UnpackDefaultThumb(handle) != 0) {
        return 0;
    }
    if (max > 0) {
        out[0].format = thumb.tformat == LIBRAW_THUMBNAIL_JPEG ? VMR_THUMB_FORMAT_JPEG : 0;
        out[0].width = thumb.twidth;
        out[0].height = thumb.theight;
        out[0].flip = handle->raw->sizes.flip;
        out[0].length = thumb.tlength;
    }
    return 1;
}

}  // extern "C"
