#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace velmaro {

// A text-keyed map that keeps the order in which keys were first set. Keys compare
// exactly (ordinal, case-sensitive). Setting a key again keeps its first position and
// takes the new value.
//
// Keys are also hashed, so that reading a document with many keys (a damaged or
// hostile file from a shared folder) stays linear instead of quadratic.
template <typename V>
class OrderedMap {
public:
    using Entry = std::pair<std::string, V>;

    OrderedMap() = default;
    OrderedMap(std::initializer_list<Entry> entries) {
        for (const auto& entry : entries)
            Set(entry.first, entry.second);
    }

    void Set(std::string key, V value) {
        if (V* existing = Find(key)) {
            *existing = std::move(value);
            return;
        }
        positions_.emplace(key, entries_.size());
        entries_.emplace_back(std::move(key), std::move(value));
    }

    const V* Find(std::string_view key) const {
        auto found = positions_.find(key);
        return found == positions_.end() ? nullptr : &entries_[found->second].second;
    }
    V* Find(std::string_view key) { return const_cast<V*>(static_cast<const OrderedMap&>(*this).Find(key)); }
    bool Contains(std::string_view key) const { return Find(key) != nullptr; }

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

    bool operator==(const OrderedMap& other) const { return entries_ == other.entries_; }

private:
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
    };

    std::vector<Entry> entries_;
    std::unordered_map<std::string, std::size_t, KeyHash, std::equal_to<>> positions_;
};

}  // namespace velmaro
