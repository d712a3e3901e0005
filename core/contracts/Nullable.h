#pragma once

#include <concepts>
#include <type_traits>
#include <utility>

namespace velmaro {

// A text, list, map or contract object that a document may set to JSON null.
//
// It is used exactly like the value it wraps (it derives from it), and a null reads
// as that type's empty value, so consumers never meet a missing object. The null is
// remembered only so that writing the document again leaves the member out, as long
// as nothing has been put into it since: assigning a value clears it, and a value
// that differs from the empty one is always written.
template <typename T>
class Nullable : public T {
public:
    using T::T;
    Nullable() = default;
    Nullable(const T& value) : T(value) {}
    Nullable(T&& value) : T(std::move(value)) {}

    static Nullable Null() {
        Nullable value;
        value.null_ = true;
        return value;
    }

    template <typename U>
    requires(!std::same_as<std::remove_cvref_t<U>, Nullable> && std::is_assignable_v<T&, U&&>) Nullable&
    operator=(U&& value) {
        T::operator=(std::forward<U>(value));
        null_ = false;
        return *this;
    }

    // A member that the document read did not have: while it stays empty it is
    // left out when written again, like a null, so that what was read writes back
    // in the same shape.
    void MarkAbsent() { null_ = true; }

    bool IsNull() const { return null_ && Get() == T{}; }
    const T& Get() const { return *this; }
    T& Get() { return *this; }

private:
    bool null_ = false;
};

}  // namespace velmaro
