#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmaro::platform {

// An incremental SHA-2 hash (the system's one place for SHA-256 and SHA-512).
// Hash texts are lower-case hexadecimal digits. The first hash of a process
// loads OpenSSL's libcrypto; NotSupportedError when it cannot be loaded.
class Digest {
public:
    static Digest Sha256();
    static Digest Sha512();

    // SHA-256 of the bytes as a hash text, in one call.
    static std::string Sha256Hex(std::span<const std::uint8_t> bytes);
    static std::string Sha256Hex(std::string_view bytes);

    void Update(std::span<const std::uint8_t> bytes);
    void Update(std::string_view bytes);
    // The digest of everything fed so far; the object is spent afterwards.
    std::vector<std::uint8_t> Final();
    // Final() as lower-case hexadecimal digits.
    std::string FinalHex();

private:
    struct State;  // the algorithm's running context
    struct Free {
        void operator()(State* state) const;
    };
    explicit Digest(std::unique_ptr<State, Free> state);

    std::unique_ptr<State, Free> state_;
};

}  // namespace velmaro::platform
