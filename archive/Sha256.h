#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace velmaro::archive {

// An incremental SHA-256 whose result is the archive's hash text: 64
// lower-case hexadecimal digits.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void Update(std::string_view bytes);
    std::string FinishHex();

    static std::string Hex(std::string_view bytes);

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

}  // namespace velmaro::archive
