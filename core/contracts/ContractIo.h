#pragma once

// The generic half of the contract context: how a value of each contract type becomes
// a JSON tree and back. Every contract type describes its members once, in writing
// order, by specialising `contract::Members<T>`:
//
//   template <> struct Members<GuideEdit> {
//       static constexpr auto List = MemberList(Field("crown_y", &GuideEdit::CrownY),
//                                               Field("chin_y", &GuideEdit::ChinY));
//   };
//
// A type without such a description cannot be written or read: the set of contract
// types is closed at compile time. Reading builds a fresh default object (so absent
// members keep their defaults, and a nested object replaces its default instead of
// being merged into it), then assigns the members present, in document order.

#include <cmath>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/DateTimeOffset.h"
#include "base/Json.h"
#include "core/contracts/Nullable.h"
#include "core/contracts/OrderedMap.h"

namespace velmaro::contract {

template <typename T>
struct Members;

// A stored member: written and read.
template <typename Owner, typename M>
struct FieldOf {
    std::string_view Name;
    M Owner::*Member;
};

template <typename Owner, typename M>
constexpr FieldOf<Owner, M> Field(std::string_view name, M Owner::*member) {
    return {name, member};
}

// A computed, get-only member: written (after the stored ones it follows), never read.
template <typename Owner, typename Getter>
struct ComputedOf {
    std::string_view Name;
    Getter Get;
};

template <typename Owner, typename Getter>
constexpr ComputedOf<Owner, Getter> Computed(std::string_view name, Getter getter) {
    return {name, getter};
}

// The entries of a member table, handed to a visitor all at once. A std::tuple
// would do the same, but its constructors weigh every entry's type against every
// other's, and the tables are long and instantiated for every contract type.
template <std::size_t Index, typename Entry>
struct MemberSlot {
    Entry Value;
};

template <typename Indices, typename... Entries>
class MemberListOf;

template <std::size_t... Index, typename... Entries>
class MemberListOf<std::index_sequence<Index...>, Entries...> : MemberSlot<Index, Entries>... {
public:
    constexpr explicit MemberListOf(Entries... entries) : MemberSlot<Index, Entries>{entries}... {}

    // visit(entries...), in table order.
    template <typename Visit>
    constexpr decltype(auto) Apply(Visit&& visit) const {
        return visit(static_cast<const MemberSlot<Index, Entries>&>(*this).Value...);
    }
};

template <typename... Entries>
constexpr MemberListOf<std::index_sequence_for<Entries...>, Entries...> MemberList(Entries... entries) {
    return MemberListOf<std::index_sequence_for<Entries...>, Entries...>(entries...);
}

template <typename T>
concept Described = requires {
    Members<T>::List;
};

template <typename T>
concept Enumeration = std::is_enum_v<T>;

template <typename T>
inline constexpr bool IsOptional = false;
template <typename T>
inline constexpr bool IsOptional<std::optional<T>> = true;

template <typename T>
inline constexpr bool IsNullable = false;
template <typename T>
inline constexpr bool IsNullable<Nullable<T>> = true;

// ---- writing ----

json::Value ToValue(bool value);
json::Value ToValue(int32_t value);
json::Value ToValue(int64_t value);
json::Value ToValue(float value);
json::Value ToValue(double value);
json::Value ToValue(const std::string& value);
json::Value ToValue(const DateTimeOffset& value);

template <Enumeration E>
json::Value ToValue(E value) {
    return ToValue(static_cast<int32_t>(value));
}

template <typename T>
json::Value ToValue(const std::optional<T>& value);
template <typename T>
json::Value ToValue(const std::vector<T>& values);
template <typename T>
json::Value ToValue(const OrderedMap<T>& map);
template <typename T>
json::Value ToValue(const Nullable<T>& value);
template <Described T>
json::Value ToValue(const T& value);

template <typename T>
json::Value ToValue(const std::optional<T>& value) {
    return value ? ToValue(*value) : json::Value();
}

template <typename T>
json::Value ToValue(const std::vector<T>& values) {
    json::Array items;
    items.reserve(values.size());
    for (const auto& item : values)
        items.push_back(ToValue(item));
    return json::Value(std::move(items));
}

template <typename T>
json::Value ToValue(const OrderedMap<T>& map) {
    json::Object members;
    for (const auto& [key, item] : map)
        members.push_back(json::Member{key, ToValue(item)});
    return json::Value(std::move(members));
}

template <typename T>
json::Value ToValue(const Nullable<T>& value) {
    return value.IsNull() ? json::Value() : ToValue(value.Get());
}

// A member is left out when it holds nothing: an empty optional or a null.
template <typename M>
bool IsLeftOut(const M& value) {
    if constexpr (IsOptional<M>) {
        return !value.has_value();
    } else if constexpr (IsNullable<M>) {
        return value.IsNull();
    } else {
        return false;
    }
}

template <typename Owner, typename M>
void WriteMember(json::Object& out, const Owner& owner, const FieldOf<Owner, M>& field) {
    const M& value = owner.*(field.Member);
    if (!IsLeftOut(value)) out.push_back(json::Member{std::string(field.Name), ToValue(value)});
}

template <typename Owner, typename Getter>
void WriteMember(json::Object& out, const Owner& owner, const ComputedOf<Owner, Getter>& computed) {
    out.push_back(json::Member{std::string(computed.Name), ToValue(computed.Get(owner))});
}

template <Described T>
json::Value ToValue(const T& value) {
    json::Object members;
    Members<T>::List.Apply([&](const auto&... member) { (WriteMember(members, value, member), ...); });
    return json::Value(std::move(members));
}

// ---- reading ----

// Where the reader is in the document, as "$.analysis.notes[2]".
class Path {
public:
    explicit Path(std::string root = "$") : text_(std::move(root)) {}
    const std::string& Text() const { return text_; }

    // Appends a step for the lifetime of the returned guard.
    class Step {
    public:
        Step(Path& path, std::string_view step) : path_(path), size_(path.text_.size()) { path.text_ += step; }
        // "[<index>]": built in place, as a temporary "[" + std::to_string(i) trips
        // GCC 12's -Wrestrict in optimised builds.
        Step(Path& path, std::size_t index) : path_(path), size_(path.text_.size()) {
            path.text_ += '[';
            path.text_ += std::to_string(index);
            path.text_ += ']';
        }
        ~Step() { path_.text_.resize(size_); }
        Step(const Step&) = delete;
        Step& operator=(const Step&) = delete;

    private:
        Path& path_;
        std::size_t size_;
    };

private:
    std::string text_;
};

[[noreturn]] void Fail(const std::string& reason, const json::Value& value, const Path& path);

void FromValue(const json::Value& value, bool& out, Path& path);
void FromValue(const json::Value& value, int32_t& out, Path& path);
void FromValue(const json::Value& value, int64_t& out, Path& path);
void FromValue(const json::Value& value, float& out, Path& path);
void FromValue(const json::Value& value, double& out, Path& path);
// A null element of a list or map of texts reads as the empty text.
void FromValue(const json::Value& value, std::string& out, Path& path);
void FromValue(const json::Value& value, DateTimeOffset& out, Path& path);

template <Enumeration E>
void FromValue(const json::Value& value, E& out, Path& path) {
    int32_t number = 0;
    FromValue(value, number, path);
    out = static_cast<E>(number);
}

template <typename T>
void FromValue(const json::Value& value, std::optional<T>& out, Path& path);
template <typename T>
void FromValue(const json::Value& value, std::vector<T>& out, Path& path);
template <typename T>
void FromValue(const json::Value& value, OrderedMap<T>& out, Path& path);
template <typename T>
void FromValue(const json::Value& value, Nullable<T>& out, Path& path);
template <Described T>
void FromValue(const json::Value& value, T& out, Path& path);

template <typename T>
void FromValue(const json::Value& value, std::optional<T>& out, Path& path) {
    if (value.IsNull()) {
        out.reset();
        return;
    }
    T item{};
    FromValue(value, item, path);
    out = std::move(item);
}

template <typename T>
void FromValue(const json::Value& value, Nullable<T>& out, Path& path) {
    if (value.IsNull()) {
        out = Nullable<T>::Null();
        return;
    }
    T item{};
    FromValue(value, item, path);
    out = Nullable<T>(std::move(item));
}

template <typename T>
void FromValue(const json::Value& value, std::vector<T>& out, Path& path) {
    if (!value.IsArray()) Fail("dizi beklendi", value, path);
    std::vector<T> items;
    const json::Array& source = value.AsArray();
    items.reserve(source.size());
    for (std::size_t i = 0; i < source.size(); ++i) {
        Path::Step step(path, i);
        T item{};
        FromValue(source[i], item, path);
        items.push_back(std::move(item));
    }
    out = std::move(items);
}

template <typename T>
void FromValue(const json::Value& value, OrderedMap<T>& out, Path& path) {
    if (!value.IsObject()) Fail("nesne beklendi", value, path);
    OrderedMap<T> map;
    for (const auto& member : value.AsObject()) {
        Path::Step step(path, "." + member.Name);
        T item{};
        FromValue(member.Val, item, path);
        map.Set(member.Name, std::move(item));
    }
    out = std::move(map);
}

template <typename Owner, typename M>
bool ReadMember(const json::Member& source, Owner& owner, const FieldOf<Owner, M>& field, Path& path) {
    if (source.Name != field.Name) return false;
    Path::Step step(path, "." + source.Name);
    M item{};
    FromValue(source.Val, item, path);
    owner.*(field.Member) = std::move(item);
    return true;
}

template <typename Owner, typename Getter>
bool ReadMember(const json::Member&, Owner&, const ComputedOf<Owner, Getter>&, Path&) {
    return false;
}

template <Described T>
void FromValue(const json::Value& value, T& out, Path& path) {
    if (!value.IsObject()) Fail("nesne beklendi", value, path);
    T object{};
    for (const auto& member : value.AsObject()) {
        Members<T>::List.Apply([&](const auto&... field) { return (ReadMember(member, object, field, path) || ...); });
    }
    out = std::move(object);
}

// ---- whole values ----

// The JSON names of a contract type's written members, in writing order.
template <Described T>
std::vector<std::string> MemberNames() {
    std::vector<std::string> names;
    Members<T>::List.Apply([&](const auto&... member) { (names.emplace_back(member.Name), ...); });
    return names;
}

template <Described T>
T FromTree(const json::Value& tree) {
    Path path;
    T value{};
    FromValue(tree, value, path);
    return value;
}

}  // namespace velmaro::contract
