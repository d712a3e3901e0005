// A held program is checked and then the file it was copied from changes (as
// an attacker or a broken disk would change it between the check and the
// start): what starts is always what was checked.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "base/Errors.h"
#include "platform/Digest.h"
#include "platform/HeldProgram.h"
#include "support/TempDir.h"

namespace velmaro::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Writes each argument and then its working folder, and only then shows the record.
std::string Program(const std::string& word) {
    return "#!/bin/sh\nprintf '%s|' " + word + " \"$@\" > kayit.tmp\npwd >> kayit.tmp\nmv kayit.tmp kayit.txt\n";
}

void WriteProgram(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    // Runnable by its path too, so that only the held copy tells the two apart.
    fs::permissions(path, fs::perms::owner_all);
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The record the started program leaves in its working folder.
std::string RecordIn(const fs::path& folder) {
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (!fs::exists(folder / "kayit.txt") && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(10ms);
    return ReadFile(folder / "kayit.txt");
}

TEST(HeldProgramTest, WhatStartsIsWhatWasCheckedWhateverHappensToTheFileAfterwards) {
    const std::string checked = Program("dogru");
    const std::string other = Program("sahte");  // as long as the checked one
    struct Case {
        std::string Name;
        std::function<void(const fs::path&)> AfterTheCheck;
    };
    const std::vector<Case> cases{
        {"unchanged", [](const fs::path&) {}},
        {"replaced",
         [&](const fs::path& path) {
             WriteProgram(path.parent_path() / "yeni.run", other);
             fs::rename(path.parent_path() / "yeni.run", path);
         }},
        {"changed in place",
         [&](const fs::path& path) {
             std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
             file.seekp(static_cast<std::streamoff>(checked.find("dogru")));
             file.write("sahte", 5);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        testing::TempDir dir;
        const fs::path path = dir / "kurulum.run";
        WriteProgram(path, checked);

        const HeldProgram held = HeldProgram::Hold(path);
        ASSERT_EQ(held.Size(), static_cast<std::int64_t>(checked.size()));
        ASSERT_EQ(held.Sha256Hex(), Digest::Sha256Hex(std::string_view(checked)));
        c.AfterTheCheck(path);

        const fs::path folder = dir / "calisma";
        fs::create_directories(folder);
        EXPECT_GT(held.Start({"/VERYSILENT", "iki kelime", "$HOME;x"}, folder), 0);
        EXPECT_EQ(RecordIn(folder), "dogru|/VERYSILENT|iki kelime|$HOME;x|" + fs::canonical(folder).string() + "\n");
        // The held bytes stay as they were checked.
        EXPECT_EQ(held.Sha256Hex(), Digest::Sha256Hex(std::string_view(checked)));
    }
}

TEST(HeldProgramTest, AFileThatCannotBeReadIsNotHeld) {
    testing::TempDir dir;
    EXPECT_THROW(HeldProgram::Hold(dir / "yok.run"), FileNotFoundError);
    EXPECT_THROW(HeldProgram::Hold(dir.Path()), IoError);
}

}  // namespace
}  // namespace velmaro::platform
