/*
 * Feeds one float tensor to an ONNX Runtime session, requests the outputs by name and copies each
 * result into a plain vector. Named then searches that list from the front and returns a reference
 * into it, so the list must outlive the reference.
 */
#include "core/models/ModelRun.h"

#include "base/Errors.h"

namespace velmaro::models {

std::vector<TensorOutput> ModelRun::All(Ort::Session& session, const std::optional<std::string>& inputName,
                                        const std::vector<int64_t>& shape, std::vector<float>& values) {
    Ort::AllocatorWithDefaultOptions allocator;
    if (session.GetInputCount() == 0) throw InvalidDataError("modelin girdisi yok");
    const std::string input = inputName ? *inputName : session.GetInputNameAllocated(0, allocator).get();

    std::vector<std::string> names;
    for (size_t i = 0; i < session.GetOutputCount(); ++i) {
        names.emplace_back(session.GetOutputNameAllocated(i, allocator).get());
    }
    // These pointers borrow from names, so they are collected only after it is full: growing it
    // could move the strings and leave earlier pointers dangling.
    std::vector<const char*> outputNames;
    for (const std::string& name : names)
        outputNames.push_back(name.c_str());
    const char* inputNames[] = {input.c_str()};

    const Ort::MemoryInfo memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
    // The tensor wraps the caller's buffer without copying it, so values must not be resized or
    // freed before the run ends.
    Ort::Value tensor =
        Ort::Value::CreateTensor<float>(memory, values.data(), values.size(), shape.data(), shape.size());
    std::vector<Ort::Value> results =
        session.Run(Ort::RunOptions{nullptr}, inputNames, &tensor, 1, outputNames.data(), outputNames.size());

    std::vector<TensorOutput> outputs;
    for (size_t i = 0; i < results.size(); ++i) {
        const Ort::TensorTypeAndShapeInfo info = results[i].GetTensorTypeAndShapeInfo();
        // Reading the data below converts nothing, so any other element type has to stop here.
        if (info.GetElementType() != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT) {
            throw InvalidDataError("model çıktısı float değil: " + names[i]);
        }
        const float* data = results[i].GetTensorData<float>();
        outputs.push_back({names[i], info.GetShape(), std::vector<float>(data, data + info.GetElementCount())});
    }
    return outputs;
}

const TensorOutput& ModelRun::Named(const std::vector<TensorOutput>& outputs, const std::string& name) {
    for (const TensorOutput& output : outputs) {
        if (output.Name == name) return output;
    }
    throw NotFoundError("model çıktısı yok: " + name);
}

}  // namespace velmaro::models
