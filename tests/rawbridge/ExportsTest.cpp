/*
 * Loads the built shared library into memory, walks its ELF section headers to the dynamic symbol
 * table, and compares the names defined there with a fixed list. The comparison is exact, so an
 * added, missing or renamed export fails the test. The existence check must come first, because
 * the reader interprets the bytes as ELF headers straight away.
 */
#include <gtest/gtest.h>

#include <elf.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The names a 64-bit ELF shared object defines in its dynamic symbol table.
std::vector<std::string> DefinedDynamicSymbols(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto header = reinterpret_cast<const Elf64_Ehdr*>(file.data());
    auto sections = reinterpret_cast<const Elf64_Shdr*>(file.data() + header->e_shoff);
    std::vector<std::string> names;
    for (int i = 0; i < header->e_shnum; ++i) {
        if (sections[i].sh_type != SHT_DYNSYM) {
            continue;
        }
        // A symbol table's sh_link is the index of its string table section; st_name is a byte
        // offset into that.
        const char* strings = file.data() + sections[sections[i].sh_link].sh_offset;
        auto symbols = reinterpret_cast<const Elf64_Sym*>(file.data() + sections[i].sh_offset);
        size_t count = sections[i].sh_size / sizeof(Elf64_Sym);
        // Entry 0 is the reserved null symbol: 312 bytes / 24 give 13 entries, so s runs from 1 to
        // 12.
        for (size_t s = 1; s < count; ++s) {
            // Undefined entries are imports from other libraries.
            if (symbols[s].st_shndx != SHN_UNDEF) {
                names.emplace_back(strings + symbols[s].st_name);
            }
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(RawBridgeExportsTest, LibraryExportsExactlyTheTwelveFunctions) {
    std::filesystem::path library = std::filesystem::path(VELMARO_BINARY_DIR) / "lib" / "libvelmaro_raw.so";
    ASSERT_TRUE(std::filesystem::exists(library)) << library;
    // Keep this in byte order to match the sorted result: '_' precedes 's', so vmr_thumb_ex comes
    // before vmr_thumbs.
    std::vector<std::string> expected = {
        "vmr_abi",    "vmr_close",   "vmr_info_get", "vmr_libraw_version", "vmr_open_buffer", "vmr_open_utf8",
        "vmr_open_w", "vmr_process", "vmr_strerror", "vmr_thumb",          "vmr_thumb_ex",    "vmr_thumbs",
    };
    EXPECT_EQ(DefinedDynamicSymbols(library), expected);
}

}  // namespace
