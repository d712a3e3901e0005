// Release versions from update manifests. Nothing throws; the input split at its
// first NUL into two versions compares as an order (reflexive, antisymmetric),
// and a version that reads compares equal to itself.

#include "fuzz/FuzzTarget.h"
#include "updates/SemVer.h"

namespace velmaro::fuzz {

using updates::SemVer;

std::vector<Seed> Seeds() {
    return {{"release", Pair("1.4.0", "v1.4.0-rc.1+build.7")},
            {"numeric-pre", Pair("2.0.0-alpha.10", "2.0.0-alpha.9")},
            {"four-parts", Pair("1.2.3.4", "1.2")}};
}

void TestOne(Input input) {
    const auto [first, second] = SplitPair(input);
    const std::string_view a = first, b = second;
    NoThrow([&] {
        const int ab = SemVer::Compare(a, b);
        FUZZ_CHECK(ab >= -1 && ab <= 1);
        FUZZ_CHECK(SemVer::Compare(b, a) == -ab);
        FUZZ_CHECK(SemVer::Compare(a, a) == 0);
        const auto version = SemVer::TryParse(a);
        if (version && SemVer::TryParse(b) == version) FUZZ_CHECK(ab == 0);
    });
}

}  // namespace velmaro::fuzz
