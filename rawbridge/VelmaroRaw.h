#ifndef VELMARO_RAW_H
#define VELMARO_RAW_H
/* The C interface of the RAW bridge library: an opaque handle over LibRaw and
 * three records of fixed layout, so callers never depend on LibRaw's own
 * structures. Only the twelve vmr_ functions below are exported (C linkage).
 * This one header is the interface for both sides: the bridge implements it and
 * the program's loader binds the same declarations, so a record cannot be read
 * with another layout than the one the bridge writes. It compiles as C11 and as
 * C++; the layout checks at the end hold in both. */

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#define VMR_ABI 2
#define VMR_ERR_NO_MEMORY (-100007)
#define VMR_ERR_DATA (-100008) /* LibRaw's code for corrupt or missing image data */
#define VMR_ERR_WRONG_OUTPUT (-1)
#define VMR_THUMB_FORMAT_JPEG 4

#define VMR_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

typedef struct vmr_handle_s* vmr_handle;

typedef struct vmr_info {
    int32_t abi;
    int32_t width; /* visible size before the orientation is applied */
    int32_t height;
    int32_t raw_width; /* full sensor, margins included */
    int32_t raw_height;
    int32_t flip; /* LibRaw's orientation code */
    int32_t colors;
    float iso;
    float shutter;   /* seconds */
    float aperture;  /* f-number */
    float focal_len; /* millimetres */
    int32_t reserved0;
    int64_t timestamp; /* LibRaw's capture time stamp, seconds since 1970 */
    float cam_mul[4];
    char make[64]; /* zero-terminated, zero-padded */
    char model[64];
    int32_t has_thumbnail;
    int32_t reserved1;
} vmr_info;

typedef struct vmr_params {
    int32_t half_size;
    int32_t use_camera_wb;
    int32_t bits; /* 8, else 16 */
    int32_t srgb;
    int32_t no_auto_bright;
    int32_t highlight;
    float bright; /* 1.0 when not above 0 */
    int32_t user_qual;
} vmr_params;

typedef struct ThumbItem {
    int32_t format; /* VMR_THUMB_FORMAT_JPEG for a JPEG */
    int32_t width;
    int32_t height;
    int32_t flip;
    uint32_t length; /* bytes as stored */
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
/* Fails with VMR_ERR_DATA when LibRaw reported damaged image data while decoding. */
VMR_API int vmr_process(vmr_handle handle, const vmr_params* params, uint8_t** data, int* width, int* height,
                        int* colors, int* bits);
VMR_API int vmr_thumb(vmr_handle handle, uint8_t** data, int* length);
VMR_API int vmr_thumb_ex(vmr_handle handle, int index, uint8_t** data, int* length);
VMR_API int vmr_thumbs(vmr_handle handle, ThumbItem* out, int max);

/* The exports' types, for a loader that binds them by name. */
typedef int (*vmr_abi_fn)(void);
typedef const char* (*vmr_libraw_version_fn)(void);
typedef const char* (*vmr_strerror_fn)(int);
typedef vmr_handle (*vmr_open_w_fn)(const char16_t*, int*);
typedef vmr_handle (*vmr_open_buffer_fn)(const void*, size_t, int*);
typedef void (*vmr_close_fn)(vmr_handle);
typedef int (*vmr_info_get_fn)(vmr_handle, vmr_info*);
typedef int (*vmr_process_fn)(vmr_handle, const vmr_params*, uint8_t**, int*, int*, int*, int*);
typedef int (*vmr_thumb_ex_fn)(vmr_handle, int, uint8_t**, int*);
typedef int (*vmr_thumbs_fn)(vmr_handle, ThumbItem*, int);

#ifdef __cplusplus
}  // extern "C"
#define VMR_LAYOUT_CHECK(condition) static_assert(condition, #condition)
#else
#define VMR_LAYOUT_CHECK(condition) _Static_assert(condition, #condition)
#endif

/* The records' layout is the interface: every field at its fixed offset. */
VMR_LAYOUT_CHECK(sizeof(vmr_info) == 208);
VMR_LAYOUT_CHECK(offsetof(vmr_info, abi) == 0);
VMR_LAYOUT_CHECK(offsetof(vmr_info, width) == 4);
VMR_LAYOUT_CHECK(offsetof(vmr_info, height) == 8);
VMR_LAYOUT_CHECK(offsetof(vmr_info, raw_width) == 12);
VMR_LAYOUT_CHECK(offsetof(vmr_info, raw_height) == 16);
VMR_LAYOUT_CHECK(offsetof(vmr_info, flip) == 20);
VMR_LAYOUT_CHECK(offsetof(vmr_info, colors) == 24);
VMR_LAYOUT_CHECK(offsetof(vmr_info, iso) == 28);
VMR_LAYOUT_CHECK(offsetof(vmr_info, shutter) == 32);
VMR_LAYOUT_CHECK(offsetof(vmr_info, aperture) == 36);
VMR_LAYOUT_CHECK(offsetof(vmr_info, focal_len) == 40);
VMR_LAYOUT_CHECK(offsetof(vmr_info, timestamp) == 48);
VMR_LAYOUT_CHECK(offsetof(vmr_info, cam_mul) == 56);
VMR_LAYOUT_CHECK(offsetof(vmr_info, make) == 72);
VMR_LAYOUT_CHECK(offsetof(vmr_info, model) == 136);
VMR_LAYOUT_CHECK(offsetof(vmr_info, has_thumbnail) == 200);
VMR_LAYOUT_CHECK(sizeof(vmr_params) == 32);
VMR_LAYOUT_CHECK(offsetof(vmr_params, half_size) == 0);
VMR_LAYOUT_CHECK(offsetof(vmr_params, use_camera_wb) == 4);
VMR_LAYOUT_CHECK(offsetof(vmr_params, bits) == 8);
VMR_LAYOUT_CHECK(offsetof(vmr_params, srgb) == 12);
VMR_LAYOUT_CHECK(offsetof(vmr_params, no_auto_bright) == 16);
VMR_LAYOUT_CHECK(offsetof(vmr_params, highlight) == 20);
VMR_LAYOUT_CHECK(offsetof(vmr_params, bright) == 24);
VMR_LAYOUT_CHECK(offsetof(vmr_params, user_qual) == 28);
VMR_LAYOUT_CHECK(sizeof(ThumbItem) == 20);
VMR_LAYOUT_CHECK(offsetof(ThumbItem, format) == 0);
VMR_LAYOUT_CHECK(offsetof(ThumbItem, width) == 4);
VMR_LAYOUT_CHECK(offsetof(ThumbItem, height) == 8);
VMR_LAYOUT_CHECK(offsetof(ThumbItem, flip) == 12);
VMR_LAYOUT_CHECK(offsetof(ThumbItem, length) == 16);

#undef VMR_LAYOUT_CHECK

#endif /* VELMARO_RAW_H */
