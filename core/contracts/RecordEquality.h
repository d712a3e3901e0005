/*
 * Compares records member by member so that NaN equals NaN, also inside optionals and vectors.
 * SameMembers takes two tuples of references and passes each pair of members to the matching Same
 * overload.
 */
#pragma once

#include <cmath>
#include <concepts>
#include <cstddef>
#include <optional>
#include <tuple>
#include <vector>

namespace velmaro::equality {

// Value equality of records in which two NaN floats count as equal; lists compare
// element by element.
template <typename T>
bool Same(const T& a, const T& b);
// These declarations must precede the bodies: argument-dependent lookup on std types does not
// search this namespace, so without them an optional vector would fall to the generic overload and
// its NaN values would differ.
template <typename T>
bool Same(const std::optional<T>& a, const std::optional<T>& b);
template <typename T>
bool Same(const std::vector<T>& a, const std::vector<T>& b);

template <typename T>
bool Same(const T& a, const T& b) {
    if constexpr (std::floating_point<T>) {
        return a == b || (std::isnan(a) && std::isnan(b));
    } else {
        return a == b;
    }
}

template <typename T>
bool Same(const std::optional<T>& a, const std::optional<T>& b) {
    // Two empty optionals are equal; !a keeps them from being dereferenced.
    return a.has_value() == b.has_value() && (!a || Same(*a, *b));
}

template <typename T>
bool Same(const std::vector<T>& a, const std::vector<T>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!Same(a[i], b[i])) return false;
    }
    return true;
}

template <typename... M>
bool SameMembers(const std::tuple<const M&...>& a, const std::tuple<const M&...>& b) {
    return std::apply(
        [&](const auto&... left) {
            return std::apply([&](const auto&... right) { return (Same(left, right) && ...); }, b);
        },
        a);
}

}  // namespace velmaro::equality
