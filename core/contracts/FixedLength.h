#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/Errors.h"

namespace velmaro {

// Documents read arrays of any length; a consumer that needs exactly N values takes
// them through here, so that a short or long array is reported as damaged data
// instead of being read past its end.
template <std::size_t N, typename T>
std::array<T, N> ExactlyN(const std::vector<T>& values, std::string_view what) {
    if (values.size() != N) {
        throw InvalidDataError(std::string(what) + ": " + std::to_string(N) + " değer bekleniyordu, " +
                               std::to_string(values.size()) + " bulundu");
    }
    std::array<T, N> result{};
    for (std::size_t i = 0; i < N; ++i)
        result[i] = values[i];
    return result;
}

}  // namespace velmaro
