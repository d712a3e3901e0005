// Demonstrates, end to end, what the system can do so far: the neural-network
// runtime that face analysis will use loads a model file and computes with it.
#include <onnxruntime_cxx_api.h>

#include <array>
#include <cstdio>
#include <exception>

namespace {

int RunModel(const char* modelPath) {
    Ort::Env env(ORT_LOGGING_LEVEL_WARNING, "velmaro-demo");
    Ort::SessionOptions options;
    options.SetIntraOpNumThreads(1);
    Ort::Session session(env, modelPath, options);

    std::array<float, 4> input{0.0f, 1.0f, -2.5f, 100.0f};
    const std::array<int64_t, 2> shape{1, 4};
    auto memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
    Ort::Value tensor = Ort::Value::CreateTensor<float>(memory, input.data(), input.size(), shape.data(), shape.size());
    const char* inputNames[] = {"x"};
    const char* outputNames[] = {"y"};
    auto outputs = session.Run(Ort::RunOptions{nullptr}, inputNames, &tensor, 1, outputNames, 1);
    const float* y = outputs[0].GetTensorData<float>();

    std::printf("ONNX Runtime %s: model %s\n", Ort::GetVersionString().c_str(), modelPath);
    for (size_t i = 0; i < input.size(); ++i) {
        std::printf("  x = %8.2f  ->  y = %8.2f\n", input[i], y[i]);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: velmaro-demo MODEL.onnx\n");
        return 2;
    }
    try {
        return RunModel(argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velmaro-demo: %s\n", e.what());
        return 1;
    }
}
