// Decodes a RAW file at half size through the bridge with the settings of
// `dcraw_emu -h -g 2.4 12.92`: 8 bits, sRGB primaries, the sRGB tone curve,
// automatic brightening, camera colours without the camera's white balance.
// Writes the picture as binary PPM to standard output, as dcraw_emu -Z - does.
#include <cstdio>

#include "rawbridge/VelmaroRaw.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: velmaro_raw_probe <raw file>\n");
        return 2;
    }
    int err = 0;
    vmr_handle handle = vmr_open_utf8(argv[1], &err);
    if (handle == nullptr) {
        std::fprintf(stderr, "%s\n", vmr_strerror(err));
        return 1;
    }
    const vmr_params params{1, 0, 8, 1, 0, 0, 1.0f, -1};
    uint8_t* data = nullptr;
    int width = 0, height = 0, colors = 0, bits = 0;
    const int code = vmr_process(handle, &params, &data, &width, &height, &colors, &bits);
    if (code != 0 || colors != 3 || bits != 8) {
        std::fprintf(stderr, "%s\n", vmr_strerror(code));
        vmr_close(handle);
        return 1;
    }
    std::printf("P6\n%d %d\n255\n", width, height);
    std::fwrite(data, 3, static_cast<size_t>(width) * static_cast<size_t>(height), stdout);
    vmr_close(handle);
    return 0;
}
