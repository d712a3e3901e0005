#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace velmaro::platform {

// A program copied into a sealed in-memory file. Once held, its bytes cannot
// change any more, whatever happens to the file they were read from, so the
// bytes a caller checks are the bytes that start: a file replaced or rewritten
// after the check runs nowhere.
class HeldProgram {
public:
    // Copies the file at `path`. Failures raise the system's error (IoError kinds).
    static HeldProgram Hold(const std::filesystem::path& path);

    ~HeldProgram();
    HeldProgram(HeldProgram&& other) noexcept;
    HeldProgram& operator=(HeldProgram&& other) noexcept;
    HeldProgram(const HeldProgram&) = delete;
    HeldProgram& operator=(const HeldProgram&) = delete;

    // Length and SHA-256 (lower-case hexadecimal) of the held bytes.
    std::int64_t Size() const;
    std::string Sha256Hex() const;

    // Starts the held bytes, never the file they came from, with an argument
    // list (no shell), in a session of its own with `workingFolder` as working
    // folder and the standard streams on /dev/null, and does not wait for it.
    // Gives the process id; a start that fails raises the system's error.
    int Start(const std::vector<std::string>& arguments, const std::filesystem::path& workingFolder) const;

private:
    explicit HeldProgram(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace velmaro::platform
