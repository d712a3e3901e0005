#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <onnxruntime_cxx_api.h>

namespace velmaro::models {

// One output of a model run, copied out of the runtime.
struct TensorOutput {
    std::string Name;
    std::vector<int64_t> Shape;
    std::vector<float> Values;
};

// The one way the face models are fed: a single named float32 tensor in, every
// output of the model requested and copied out as float32 values. The runtime's
// own result objects are released before this returns, on every path.
class ModelRun {
public:
    // inputName absent: the model's first input, whatever its name.
    static std::vector<TensorOutput> All(Ort::Session& session, const std::optional<std::string>& inputName,
                                         const std::vector<int64_t>& shape, std::vector<float>& values);

    // The output of that name; a not-found error naming it when there is none.
    static const TensorOutput& Named(const std::vector<TensorOutput>& outputs, const std::string& name);
};

}  // namespace velmaro::models
