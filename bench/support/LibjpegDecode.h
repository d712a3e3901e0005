#pragma once

// libjpeg-turbo alone, the floor of every JPEG decode: a file's bytes decoded at
// n/8 into one RGBA frame that is advised for large pages and never zero-filled.

#include <benchmark/benchmark.h>

#include <jpeglib.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/MemoryAdvice.h"

namespace velmaro::bench {

// The whole file in one read, as the importer's whole-file path does.
inline std::vector<uint8_t> WholeFileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    std::vector<uint8_t> bytes(static_cast<size_t>(file.tellg()));
    file.seekg(0);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// Returns the frame's size in bytes.
inline size_t LibjpegDecode(const std::string& path, unsigned eighths) {
    struct FreeFrame {
        void operator()(uint8_t* frame) const { std::free(frame); }
    };
    const std::vector<uint8_t> bytes = WholeFileBytes(path);
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    info.scale_num = eighths;
    info.scale_denom = 8;
    info.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    const size_t stride = static_cast<size_t>(info.output_width) * 4;
    const size_t length = stride * info.output_height;
    std::unique_ptr<uint8_t, FreeFrame> frame(static_cast<uint8_t*>(std::malloc(length)));
    platform::AdviseLargePages(frame.get(), length);
    std::vector<JSAMPROW> rows(info.output_height);
    for (size_t y = 0; y < rows.size(); ++y) {
        rows[y] = frame.get() + y * stride;
    }
    while (info.output_scanline < info.output_height) {
        jpeg_read_scanlines(&info, rows.data() + info.output_scanline, info.output_height - info.output_scanline);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    benchmark::DoNotOptimize(frame.get()[length - 1]);
    return length;
}

}  // namespace velmaro::bench
