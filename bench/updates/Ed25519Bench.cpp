// Verification time of the strict verifier against OpenSSL's EVP Ed25519 on the
// same 1,000 signatures (random keys and messages, made once). Both sides start
// from the raw 32 key bytes, the message and the 64 signature bytes of each
// sample, as an update check does.
//
// The two are measured in alternating rounds in one process, so that a change in
// the machine's load hits both; each round gives one ratio (ours divided by
// OpenSSL's time per signature). The last line is "ratio ed25519-verify <median>".
#include "updates/Ed25519.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Also the divisor in RatioReporter, so it must stay the number of signatures one benchmark
// iteration verifies.
constexpr int kSamples = 1000;
// An odd count gives the median a true middle round when none is dropped. With two sides at 0.3 s
// or more each, 15 rounds measure for at least 9 s.
constexpr int kRounds = 15;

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

// Built on the first call and shared by both sides. The fixed seed repeats the message lengths and
// bytes from run to run; the keys come from OpenSSL's own generator and differ, and so do the
// signatures.
const std::vector<Sample>& Samples() {
    static const std::vector<Sample> samples = [] {
        std::vector<Sample> made;
        std::mt19937 random(42);
        for (int i = 0; i < kSamples; ++i) {
            Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
            Check(key != nullptr);
            Sample s;
            // The remainder is 0 to 191, so messages are 64 to 255 bytes long.
            s.Message.resize(64 + random() % 192);
            for (auto& byte : s.Message) {
                byte = static_cast<std::uint8_t>(random());
            }
            s.Key.resize(32);
            // Goes in as the buffer's capacity and comes back as the bytes written, so it is set
            // again before signing.
            std::size_t length = 32;
            Check(EVP_PKEY_get_raw_public_key(key.get(), s.Key.data(), &length) == 1);
            s.Signature.resize(64);
            length = 64;
            Ctx ctx(EVP_MD_CTX_new());
            // Ed25519 hashes internally: the digest type must be null, and the message is signed
            // in one call, not in pieces.
            Check(EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1);
            Check(EVP_DigestSign(ctx.get(), s.Signature.data(), &length, s.Message.data(), s.Message.size()) == 1);
            made.push_back(std::move(s));
        }
        return made;
    }();
    return samples;
}

bool OursVerify(const Sample& s) {
    return velmaro::updates::Ed25519::Verify(s.Key, s.Message, s.Signature);
}

// Key and context are made anew for each signature, so that turning the raw bytes into a key
// counts in OpenSSL's time. A key that cannot be made ends in false before the context is used.
bool OpenSslVerify(const Sample& s) {
    Key key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, s.Key.data(), s.Key.size()));
    Ctx ctx(EVP_MD_CTX_new());
    return key && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
           EVP_DigestVerify(ctx.get(), s.Signature.data(), s.Signature.size(), s.Message.data(), s.Message.size()) == 1;
}

// One round of one side: every iteration verifies all samples.
void VerifyAll(benchmark::State& state, bool (*verify)(const Sample&)) {
    const auto& samples = Samples();
    for (auto _ : state) {
        for (const Sample& s : samples) {
            // One refusal ends the run with an error, which RatioReporter remembers and main turns
            // into exit status 1.
            if (!verify(s)) {
                state.SkipWithError("valid signature refused");
                return;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(samples.size()));
}

// Keeps the time per signature of every run by name, beside the usual console output.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) {
                failed_ = true;
            } else if (run.iterations > 0) {
                // The accumulated time covers all iterations of the run: 5 s over 100 iterations
                // is 5 / (100 * 1000), or 50 us per signature. A second run of the same name
                // replaces the first.
                secondsPerItem_[run.run_name.function_name] =
                    run.real_accumulated_time / static_cast<double>(run.iterations * kSamples);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    bool Failed() const { return failed_; }
    // Gives 0 for a name that has no recorded run, which main takes as a missing measurement.
    double SecondsPerItem(const std::string& name) const {
        const auto found = secondsPerItem_.find(name);
        return found == secondsPerItem_.end() ? 0.0 : found->second;
    }

private:
    std::map<std::string, double> secondsPerItem_;
    bool failed_ = false;
};

// Used both to register a run and to look up its time, so the two always agree on the key.
std::string RoundName(const char* side, int round) {
    return std::string(side) + "/round:" + std::to_string(round);
}

// Needs at least one value, since an empty vector would be indexed out of range; main checks for
// that first. An even count averages the middle two: 1, 2, 3, 4 gives 2.5.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Samples();  // made before any timing
    // Registration order is the default running order, so the two sides of a round run next to
    // each other.
    for (int round = 0; round < kRounds; ++round) {
        benchmark::RegisterBenchmark(RoundName("ours", round).c_str(), VerifyAll, &OursVerify)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.3);
        benchmark::RegisterBenchmark(RoundName("openssl", round).c_str(), VerifyAll, &OpenSslVerify)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.3);
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::vector<double> ours, reference, ratios;
    for (int round = 0; round < kRounds; ++round) {
        const double a = reporter.SecondsPerItem(RoundName("ours", round));
        const double b = reporter.SecondsPerItem(RoundName("openssl", round));
        // A round counts only when both sides were measured; a command-line filter that leaves out
        // one side drops the pair.
        if (a > 0 && b > 0) {
            ours.push_back(a);
            reference.push_back(b);
            ratios.push_back(a / b);
        }
    }
    if (reporter.Failed() || ratios.empty()) {
        std::fprintf(stderr, "no ratio: a run failed or was filtered out\n");
        return 1;
    }
    // These iterators point into ratios and stay valid below, because Median sorts its own copy.
    const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
    std::printf("ed25519-verify: ours %.1f us, OpenSSL %.1f us per signature (medians of %zu rounds)\n",
                Median(ours) * 1e6, Median(reference) * 1e6, ratios.size());
    std::printf("ed25519-verify: ratio per round min %.3f, median %.3f, max %.3f\n", *low, Median(ratios), *high);
    // The median of the per-round ratios, not the ratio of the medians: ours 50, 60, 100 against
    // 50, 40, 100 gives ratios 1, 1.5, 1 and so 1, where the medians would give 60 / 50 = 1.2.
    std::printf("ratio ed25519-verify %.3f\n", Median(ratios));
    return 0;
}
