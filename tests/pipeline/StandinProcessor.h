#pragma once

// A processor over the stand-in networks with a temporary folder for sources
// ("kaynak") and outputs ("cikti").

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/master/MasterPng.h"
#include "core/pipeline/Processor.h"
#include "tests/pipeline/PipelinePortrait.h"
#include "tests/support/ModelFolders.h"
#include "tests/support/TempDir.h"

namespace velmaro::testing {

namespace fs = std::filesystem;
using pipeline::ProcessOptions;
using pipeline::Processor;

struct Standins {
    ModelFolder Models;
    velmaro::testing::TempDir Out;
    std::unique_ptr<Processor> Proc;

    Standins() {
        Models.PutStandins();
        Proc = std::make_unique<Processor>(models::ModelStore(Models.Path(), Models.Manifest()), 4);
    }

    // The portrait (drawn plain: the face alone) saved as a PNG named name.
    fs::path Source(PipelinePortrait& portrait, const std::string& name, bool plain = false) {
        const imaging::SourceImage image = plain ? portrait.Plain() : portrait.Make(Proc->Pool());
        imaging::Rgb rgb(image.Width(), image.Height());
        const std::vector<uint8_t>& px = *image.Rgba8();
        for (size_t i = 0; i < rgb.R.size(); ++i) {
            rgb.R[i] = px[i * 4] / 255.0f;
            rgb.G[i] = px[i * 4 + 1] / 255.0f;
            rgb.B[i] = px[i * 4 + 2] / 255.0f;
        }
        const fs::path path = Out.Path() / "kaynak" / name;
        fs::create_directories(path.parent_path());
        const size_t count = rgb.R.size();
        master::MasterPng::Save(imaging::MasterImage(std::move(rgb), imaging::Plane(count, 1.0f)), path);
        return path;
    }

    ProcessOptions Options(std::vector<std::string> specs) const {
        ProcessOptions o;
        o.Specs = std::move(specs);
        o.OutDir = (Out.Path() / "cikti").string();
        // The stand-in matte needs the greenish backdrop as drawn.
        o.Develop = develop::DevelopOptions{};
        o.Develop->AutoWb = false;
        o.Develop->AutoExposure = false;
        return o;
    }
};

// The stage names of a timings map, in their order.
inline std::vector<std::string> Keys(const OrderedMap<double>& map) {
    std::vector<std::string> keys;
    for (const auto& entry : map)
        keys.push_back(entry.first);
    return keys;
}

}  // namespace velmaro::testing
