// Verification time of the strict verifier against OpenSSL's EVP Ed25519 on the
// same 1,000 signatures (random keys and messages, made once).
#include "updates/Ed25519.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

struct Sample {
    std::vector<std::uint8_t> Key;
    std::vector<std::uint8_t> Message;
    std::vector<std::uint8_t> Signature;
};

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Ctx = std::unique_ptr<EVP_MD_CTX, CtxFree>;

void Check(bool ok) {
    if (!ok) {
        throw std::runtime_error("OpenSSL call failed");
    }
}

const std::vector<Sample>& Samples() {
    static const std::vector<Sample> samples = [] {
        std::vector<Sample> made;
        std::mt19937 random(42);
        for (int i = 0; i < 1000; ++i) {
            Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
            Check(key != nullptr);
            Sample s;
            s.Message.resize(64 + random() % 192);
            for (auto& byte : s.Message) {
                byte = static_cast<std::uint8_t>(random());
            }
            s.Key.resize(32);
            std::size_t length = 32;
            Check(EVP_PKEY_get_raw_public_key(key.get(), s.Key.data(), &length) == 1);
            s.Signature.resize(64);
            length = 64;
            Ctx ctx(EVP_MD_CTX_new());
            Check(EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1);
            Check(EVP_DigestSign(ctx.get(), s.Signature.data(), &length, s.Message.data(), s.Message.size()) == 1);
            made.push_back(std::move(s));
        }
        return made;
    }();
    return samples;
}

bool OpenSslVerify(const Sample& s) {
    Key key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, s.Key.data(), s.Key.size()));
    Ctx ctx(EVP_MD_CTX_new());
    return key && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
           EVP_DigestVerify(ctx.get(), s.Signature.data(), s.Signature.size(), s.Message.data(), s.Message.size()) ==
               1;
}

void BM_StrictVerifier(benchmark::State& state) {
    const auto& samples = Samples();
    for (auto _ : state) {
        for (const Sample& s : samples) {
            if (!velmaro::updates::Ed25519::Verify(s.Key, s.Message, s.Signature)) {
                state.SkipWithError("valid signature refused");
                return;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(samples.size()));
}

void BM_OpenSslEvp(benchmark::State& state) {
    const auto& samples = Samples();
    for (auto _ : state) {
        for (const Sample& s : samples) {
            if (!OpenSslVerify(s)) {
                state.SkipWithError("valid signature refused");
                return;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(samples.size()));
}

BENCHMARK(BM_StrictVerifier)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSslEvp)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
