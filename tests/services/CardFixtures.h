#pragma once

// Cards made on the fly: folders of generated frames with the times a camera
// would give them, and a processor over the stand-in networks, whose detector
// finds the coloured markers of the synthetic faces.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/WholeFile.h"
#include "core/compose/JpegEncoder.h"
#include "core/pipeline/Processor.h"
#include "tests/analyze/SyntheticFaces.h"
#include "tests/support/ModelFolders.h"

namespace velmaro::testing {

namespace fs = std::filesystem;

inline constexpr Colour LightSkin{215, 200, 190};
inline constexpr Colour DarkSkin{90, 70, 60};

// A 900 x 700 frame with one synthetic face, or plain grey without.
inline std::vector<uint8_t> FrameJpeg(std::optional<Colour> skin) {
    Canvas canvas(900, 700);
    if (skin) canvas.Face(ReferenceFace.Scaled(1.0f, 130, 60), 18, *skin);
    const imaging::SourceImage image = canvas.ToSource();
    return compose::JpegEncoder::Encode(imaging::Bitmap{image.Width(), image.Height(), *image.Rgba8()}, 300, 95);
}

inline void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes, int64_t secondsAfterBase = 0) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // 2026-05-02 10:00:00 UTC and on, as a camera would stamp its shots.
    const auto base = std::chrono::sys_seconds{std::chrono::seconds{1777716000}};
    fs::last_write_time(path, std::chrono::file_clock::from_sys(base + std::chrono::seconds{secondsAfterBase}));
}

// The processor's worker count in these tests. oneTBB, which runs the row loops
// on more than one worker, synchronises inside its own library, where
// ThreadSanitizer cannot see it and reports its hand-overs as races; under that
// sanitizer the loops therefore run on the calling thread, and the threads the
// sanitizer checks are the session's, the decode queue's and the watcher's.
inline int32_t TestProcessorThreads() {
#if defined(__SANITIZE_THREAD__)
    return 1;
#else
    return 2;
#endif
}

// The stand-in networks in a model folder of their own, with or without "sface".
struct StandinProcessor {
    ModelFolder Models;
    std::shared_ptr<pipeline::Processor> Proc;

    explicit StandinProcessor(bool withSface = true) {
        Models.PutStandins();
        if (!withSface) fs::remove(Models.PathOf("sface"));
        Proc = std::make_shared<pipeline::Processor>(models::ModelStore(Models.Path(), Models.Manifest()),
                                                     TestProcessorThreads());
    }
};

}  // namespace velmaro::testing
