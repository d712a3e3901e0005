#pragma once

// What every libFuzzer target of tests/fuzz shares. A target is one file
// "<name>_fuzz.cpp" that defines the two functions below, plus one line
// `velmaro_fuzz_target(<name> <libraries>...)` in CMakeLists.txt:
//
//   std::vector<Seed> Seeds() { return {{"minimal", Bytes("{}")}}; }
//   void TestOne(Input input) { ...read input, check what holds for it... }
//
// A reader may throw the system's own error kinds (velmaro::Error and below) for
// bad input; any other exception, a broken check or a sanitizer report is a
// finding. Seeds are the start corpus, built from the same writers the unit tests
// use; tools/fuzz.sh writes them out by running the target with
// VELMARO_FUZZ_WRITE_SEEDS=<folder>.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/contracts/EmbeddedResources.h"

namespace velmaro::fuzz {

using Input = std::span<const uint8_t>;

struct Seed {
    std::string Name;
    std::vector<uint8_t> Bytes;
};

// Defined by each target.
std::vector<Seed> Seeds();
void TestOne(Input input);

inline std::string_view Text(Input input) {
    return {reinterpret_cast<const char*>(input.data()), input.size()};
}

inline std::vector<uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// Two texts for a target that reads a pair, joined by a NUL.
inline std::vector<uint8_t> Pair(std::string_view first, std::string_view second) {
    std::vector<uint8_t> bytes = Bytes(first);
    bytes.push_back(0);
    bytes.insert(bytes.end(), second.begin(), second.end());
    return bytes;
}

// The input split at its first NUL (the second text empty without one).
inline std::pair<std::string_view, std::string_view> SplitPair(Input input) {
    const std::string_view text = Text(input);
    const std::size_t split = text.find('\0');
    if (split == std::string_view::npos) return {text, {}};
    return {text.substr(0, split), text.substr(split + 1)};
}

// A document compiled into the core libraries ("Velmaro.Core.Models.models.json", ...),
// found through `lookup` (SpecDb::FindEmbedded for the photo specifications).
std::vector<uint8_t> EmbeddedDocument(std::string_view name, const ResourceLookup& lookup = EmbeddedResources::Find);

[[noreturn]] void Fail(const char* file, int line, std::string_view what);

// Runs `action`, which promises not to throw at all.
template <typename Action>
void NoThrow(Action&& action);

}  // namespace velmaro::fuzz

// A property that must hold for every input.
#define FUZZ_CHECK(condition)                                                                                          \
    do {                                                                                                               \
        if (!(condition)) ::velmaro::fuzz::Fail(__FILE__, __LINE__, "check failed: " #condition);                      \
    } while (false)

namespace velmaro::fuzz {

// For a format whose reader gives nothing for what it cannot understand and never
// throws: what `read` gets from the text, `write` turns into bytes that read as
// the same value and write as the same bytes.
template <typename Read, typename Write>
void CheckReadsBack(std::string_view text, Read read, Write write) {
    NoThrow([&] {
        const auto value = read(text);
        if (!value) return;
        const std::string written = write(*value);
        const auto reread = read(written);
        FUZZ_CHECK(reread == value);
        FUZZ_CHECK(write(*reread) == written);
    });
}

void FailOnException(const char* file, int line, std::string_view context);

template <typename Action>
void NoThrow(Action&& action) {
    try {
        action();
    } catch (...) {
        FailOnException(__FILE__, __LINE__, "threw where nothing may be thrown");
    }
}

}  // namespace velmaro::fuzz
