// The libFuzzer entry points shared by every target: exceptions are sorted into the
// system's own kinds (allowed) and everything else (a finding), and
// VELMARO_FUZZ_WRITE_SEEDS=<folder> writes the target's seeds instead of fuzzing.

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <typeinfo>

#include "base/Errors.h"
#include "core/contracts/EmbeddedResources.h"
#include "fuzz/FuzzTarget.h"

namespace velmaro::fuzz {

void Fail(const char* file, int line, std::string_view what) {
    std::cerr << file << ":" << line << ": " << what << std::endl;
    std::abort();
}

std::vector<uint8_t> EmbeddedDocument(std::string_view name, const ResourceLookup& lookup) {
    const std::optional<std::string_view> text = lookup(name);
    if (!text) Fail(__FILE__, __LINE__, "no compiled-in document " + std::string(name));
    return Bytes(*text);
}

void FailOnException(const char* file, int line, std::string_view context) {
    try {
        throw;
    } catch (const std::exception& error) {
        Fail(file, line, std::string(context) + ": " + typeid(error).name() + ": " + error.what());
    } catch (...) {
        Fail(file, line, std::string(context) + ": an exception of no std::exception kind");
    }
}

namespace {

void WriteSeeds(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    for (const Seed& seed : Seeds()) {
        std::ofstream out(folder / seed.Name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(seed.Bytes.data()), static_cast<std::streamsize>(seed.Bytes.size()));
        if (!out) Fail(__FILE__, __LINE__, "cannot write seed " + (folder / seed.Name).string());
    }
}

}  // namespace
}  // namespace velmaro::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* folder = std::getenv("VELMARO_FUZZ_WRITE_SEEDS")) {
        velmaro::fuzz::WriteSeeds(folder);
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        velmaro::fuzz::TestOne({data, size});
    } catch (const velmaro::Error&) {
        // The system's own error kinds are how a reader turns bad input away.
    } catch (...) {
        velmaro::fuzz::FailOnException(__FILE__, __LINE__, "an error of a foreign kind escaped");
    }
    return 0;
}
