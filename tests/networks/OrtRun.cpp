// Runs an ONNX model with the project's ONNX Runtime on tensors stored as files, so that the
// Python tests of the converted networks can check real outputs without a Python runtime.
//
//   velmaro-ort-run MODEL CASES_DIR [REPEAT]
//
// Every subfolder of CASES_DIR is one case, run with MODEL or, when the folder holds a
// model.onnx, with that one (so that many small models cost one process start). For each model input NAME it holds
// NAME.f32 (raw little-endian float32) and NAME.shape (dimensions separated by blanks). The runner writes every output
// as out.NAME.f32 and out.NAME.shape into the case folder, and prints one line per case:
// "<case> <mean milliseconds per run>" over REPEAT runs (default 1) on one thread.
#include <onnxruntime_cxx_api.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<int64_t> ReadShape(const fs::path& file) {
    std::ifstream in(file);
    if (!in) throw std::runtime_error("missing " + file.string());
    std::vector<int64_t> shape{std::istream_iterator<int64_t>(in), std::istream_iterator<int64_t>()};
    return shape;
}

std::vector<float> ReadFloats(const fs::path& file, size_t count) {
    std::ifstream in(file, std::ios::binary);
    std::vector<float> data(count);
    in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(count * sizeof(float)));
    if (!in || in.peek() != std::char_traits<char>::eof()) {
        throw std::runtime_error(file.string() + " does not hold " + std::to_string(count) + " floats");
    }
    return data;
}

void WriteOutput(const fs::path& dir, const std::string& name, Ort::Value& value) {
    const auto info = value.GetTensorTypeAndShapeInfo();
    if (info.GetElementType() != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT) {
        throw std::runtime_error("output " + name + " is not float32");
    }
    std::ofstream shape(dir / ("out." + name + ".shape"));
    for (const auto d : info.GetShape())
        shape << d << ' ';
    std::ofstream data(dir / ("out." + name + ".f32"), std::ios::binary);
    data.write(reinterpret_cast<const char*>(value.GetTensorData<float>()),
               static_cast<std::streamsize>(info.GetElementCount() * sizeof(float)));
}

size_t Count(const std::vector<int64_t>& shape) {
    size_t n = 1;
    for (const auto d : shape) {
        if (d < 0) throw std::runtime_error("negative dimension");
        n *= static_cast<size_t>(d);
    }
    return n;
}

struct Model {
    explicit Model(Ort::Env& env, const fs::path& file, const Ort::SessionOptions& options)
        : session(env, file.c_str(), options) {
        Ort::AllocatorWithDefaultOptions allocator;
        for (size_t i = 0; i < session.GetInputCount(); ++i)
            inputs.emplace_back(session.GetInputNameAllocated(i, allocator).get());
        for (size_t i = 0; i < session.GetOutputCount(); ++i)
            outputs.emplace_back(session.GetOutputNameAllocated(i, allocator).get());
        for (const auto& n : inputs)
            inputNames.push_back(n.c_str());
        for (const auto& n : outputs)
            outputNames.push_back(n.c_str());
    }
    Ort::Session session;
    std::vector<std::string> inputs, outputs;
    std::vector<const char*> inputNames, outputNames;
};

void RunCase(Model& model, const fs::path& dir, int repeat) {
    const auto memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
    std::vector<std::vector<int64_t>> shapes;
    std::vector<std::vector<float>> buffers;
    std::vector<Ort::Value> tensors;
    for (const auto& name : model.inputs) {
        shapes.push_back(ReadShape(dir / (name + ".shape")));
        buffers.push_back(ReadFloats(dir / (name + ".f32"), Count(shapes.back())));
    }
    for (size_t i = 0; i < model.inputs.size(); ++i) {
        tensors.push_back(Ort::Value::CreateTensor<float>(memory, buffers[i].data(), buffers[i].size(),
                                                          shapes[i].data(), shapes[i].size()));
    }
    std::vector<Ort::Value> results;
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < repeat; ++r) {
        results = model.session.Run(Ort::RunOptions{nullptr}, model.inputNames.data(), tensors.data(), tensors.size(),
                                    model.outputNames.data(), model.outputNames.size());
    }
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    for (size_t i = 0; i < model.outputs.size(); ++i)
        WriteOutput(dir, model.outputs[i], results[i]);
    std::cout << dir.filename().string() << ' ' << elapsed.count() / repeat << '\n';
}

int Run(const fs::path& modelFile, const fs::path& cases, int repeat) {
    Ort::Env env(ORT_LOGGING_LEVEL_WARNING, "ort-run");
    Ort::SessionOptions options;
    options.SetIntraOpNumThreads(1);
    options.SetInterOpNumThreads(1);
    options.SetGraphOptimizationLevel(GraphOptimizationLevel::ORT_ENABLE_ALL);
    std::vector<fs::path> caseDirs;
    for (const auto& entry : fs::directory_iterator(cases)) {
        if (entry.is_directory()) caseDirs.push_back(entry.path());
    }
    std::sort(caseDirs.begin(), caseDirs.end());
    std::unique_ptr<Model> shared;
    for (const auto& dir : caseDirs) {
        if (fs::exists(dir / "model.onnx")) {
            Model own(env, dir / "model.onnx", options);
            RunCase(own, dir, repeat);
            continue;
        }
        if (!shared) shared = std::make_unique<Model>(env, modelFile, options);
        RunCase(*shared, dir, repeat);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::cerr << "usage: velmaro-ort-run MODEL CASES_DIR [REPEAT]\n";
        return 2;
    }
    try {
        return Run(argv[1], argv[2], argc == 4 ? std::max(1, std::stoi(argv[3])) : 1);
    } catch (const std::exception& e) {
        std::cerr << "velmaro-ort-run: " << e.what() << '\n';
        return 1;
    }
}
