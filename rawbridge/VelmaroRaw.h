#pragma once
// The C interface of the RAW bridge library: an opaque handle over LibRaw and
// three records of fixed layout, so callers never depend on LibRaw's own
// structures. Only the twelve vmr_ functions below are exported (C linkage).

#include <cstddef>
#include <cstdint>

constexpr int VMR_ABI = 2;
constexpr int VMR_ERR_NO_MEMORY = -100007;
constexpr int VMR_ERR_WRONG_OUTPUT = -1;
constexpr int VMR_THUMB_FORMAT_JPEG = 4;

#define VMR_API __attribute__((visibility("default")))

extern "C" {

typedef struct vmr_handle_s* vmr_handle;

typedef struct vmr_info {
    int32_t abi;
    int32_t width;
    int32_t height;
    int32_t raw_width;
    int32_t raw_height;
    int32_t flip;
    int32_t colors;
    float iso;
    float shutter;
    float aperture;
    float focal_len;
    int32_t reserved0;
    int64_t timestamp;
    float cam_mul[4];
    char make[64];
    char model[64];
    int32_t has_thumbnail;
    int32_t reserved1;
} vmr_info;

typedef struct vmr_params {
    int32_t half_size;
    int32_t use_camera_wb;
    int32_t bits;
    int32_t srgb;
    int32_t no_auto_bright;
    int32_t highlight;
    float bright;
    int32_t user_qual;
} vmr_params;

typedef struct ThumbItem {
    int32_t format;
    int32_t width;
    int32_t height;
    int32_t flip;
    uint32_t length;
} ThumbItem;

VMR_API int vmr_abi(void);
VMR_API const char* vmr_libraw_version(void);
VMR_API const char* vmr_strerror(int code);
/* The path is zero-terminated UTF-16 (16-bit code units); it is opened as UTF-8. */
VMR_API vmr_handle vmr_open_w(const char16_t* path, int* err);
VMR_API vmr_handle vmr_open_utf8(const char* path, int* err);
VMR_API vmr_handle vmr_open_buffer(const void* data, size_t size, int* err);
VMR_API void vmr_close(vmr_handle handle);
VMR_API int vmr_info_get(vmr_handle handle, vmr_info* info);
VMR_API int vmr_process(vmr_handle handle, const vmr_params* params, uint8_t** data, int* width, int* height,
                        int* colors, int* bits);
VMR_API int vmr_thumb(vmr_handle handle, uint8_t** data, int* length);
VMR_API int vmr_thumb_ex(vmr_handle handle, int index, uint8_t** data, int* length);
VMR_API int vmr_thumbs(vmr_handle handle, ThumbItem* out, int max);

}  // extern "C"

static_assert(sizeof(vmr_info) == 208 && offsetof(vmr_info, timestamp) == 48 && offsetof(vmr_info, make) == 72 &&
              offsetof(vmr_info, model) == 136 && offsetof(vmr_info, has_thumbnail) == 200);
static_assert(sizeof(vmr_params) == 32 && offsetof(vmr_params, bright) == 24);
static_assert(sizeof(ThumbItem) == 20 && offsetof(ThumbItem, length) == 16);
