// Proves that the ONNX Runtime the build provisions loads, creates a session
// from a model file and computes with it.
#include <onnxruntime_cxx_api.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>

#include "support/TempDir.h"

namespace {

using velmaro::testing::DebianPython;
using velmaro::testing::SourceDir;
using velmaro::testing::TempDir;

// Has the Python script write the model into the test's folder and returns its path. The file
// lives only as long as dir, so the caller keeps dir until the session is loaded.
std::filesystem::path MakeTinyModel(const TempDir& dir) {
    const auto model = dir / "tiny.onnx";
    const std::string command = std::string(DebianPython()) + " '" +
                                (SourceDir() / "tools/models/make_tiny_model.py").string() + "' '" + model.string() +
                                "'";
    // Throwing here fails the test with the command in its message, instead of later with a model
    // that cannot be opened.
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error("model generator failed: " + command);
    }
    return model;
}

TEST(OnnxRuntimeSmoke, ReportsTheProvisionedRelease) {
    // The left side is asked of the library loaded at run time, the right side is fixed at compile
    // time, so a different library picked up by the loader shows here.
    EXPECT_EQ(std::string(Ort::GetVersionString()), VELMARO_ORT_VERSION);
}

TEST(OnnxRuntimeSmoke, RunsAGeneratedModel) {
    TempDir dir;
    const auto model = MakeTinyModel(dir);

    Ort::Env env(ORT_LOGGING_LEVEL_WARNING, "smoke");
    Ort::SessionOptions options;
    options.SetIntraOpNumThreads(1);
    Ort::Session session(env, model.c_str(), options);

    ASSERT_EQ(session.GetInputCount(), 1u);
    ASSERT_EQ(session.GetOutputCount(), 1u);
    Ort::AllocatorWithDefaultOptions allocator;
    // The returned name is freed with its smart pointer at the end of the statement; std::string
    // copies it first.
    EXPECT_EQ(std::string(session.GetInputNameAllocated(0, allocator).get()), "x");
    EXPECT_EQ(std::string(session.GetOutputNameAllocated(0, allocator).get()), "y");

    std::array<float, 4> input{0.0f, 1.0f, -2.5f, 100.0f};
    const std::array<int64_t, 2> shape{1, 4};
    auto memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
    // The tensor borrows the array's memory without copying it, so input must stay alive and
    // unmoved until Run returns.
    Ort::Value tensor = Ort::Value::CreateTensor<float>(memory, input.data(), input.size(), shape.data(), shape.size());
    const char* inputNames[] = {"x"};
    const char* outputNames[] = {"y"};
    auto outputs = session.Run(Ort::RunOptions{nullptr}, inputNames, &tensor, 1, outputNames, 1);

    ASSERT_EQ(outputs.size(), 1u);
    const float* y = outputs[0].GetTensorData<float>();
    // The model computes y = 2x + 1: -2.5 gives -4 and 100 gives 201.
    const std::array<float, 4> expected{1.0f, 3.0f, -4.0f, 201.0f};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_FLOAT_EQ(y[i], expected[i]) << "element " << i;
    }
}

TEST(OnnxRuntimeSmoke, RefusesAMissingModel) {
    TempDir dir;
    // Logging only fatal messages keeps the load error provoked here out of the test output.
    Ort::Env env(ORT_LOGGING_LEVEL_FATAL, "smoke");
    Ort::SessionOptions options;
    EXPECT_THROW(Ort::Session(env, (dir / "absent.onnx").c_str(), options), Ort::Exception);
}

}  // namespace
