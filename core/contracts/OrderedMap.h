#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmaro {

// A text-keyed map that keeps the order in which keys were first set. Keys compare
// exactly (ordinal, case-sensitive). Setting a key again keeps its first position and
// takes the new value.
template <typename V>
class OrderedMap {
public:
    using Entry = std::pair<std::string, V>;

    OrderedMap() = default;
    OrderedMap(std::initializer_list<Entry> entries) {
        for (const auto& entry : entries) Set(entry.first, entry.second);
    }

    void Set(std::string key, V value) {
        if (V* existing = Find(key)) {
            *existing = std::move(value);
        } else {
            entries_.emplace_back(std::move(key), std::move(value));
        }
    }

    const V* Find(std::string_view key) const {
        for (const auto& entry : entries_) {
            if (entry.first == key) return &entry.second;
        }
        return nullptr;
    }
    V* Find(std::string_view key) {
        return const_cast<V*>(static_cast<const OrderedMap&>(*this).Find(key));
    }
    bool Contains(std::string_view key) const { return Find(key) != nullptr; }

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

    bool operator==(const OrderedMap&) const = default;

private:
    std::vector<Entry> entries_;
};

}  // namespace velmaro
