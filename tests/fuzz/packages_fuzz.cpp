// The packages file "paketler.json": a document either reads or is refused with
// one of the system's own errors; what reads, written again, reads as the same
// packages and writes as the same bytes, and every id it keeps is a safe file
// name part.

#include <memory>

#include "app/services/PackageCatalog.h"
#include "fuzz/FuzzTarget.h"

namespace velmaro::fuzz {
namespace {

using app::PackageCatalog;

std::shared_ptr<const SpecDb> Specs() {
    static const auto specs = std::make_shared<const SpecDb>(SpecDb::LoadEmbedded());
    return specs;
}

bool IsSafeId(const std::string& id) {
    if (id.empty() || id.size() > 32) return false;
    return id.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-") ==
           std::string::npos;
}

}  // namespace

std::vector<Seed> Seeds() {
    const PackageCatalog defaults = PackageCatalog::Parse(PackageCatalog::DefaultJson(), Specs());
    return {{"default", Bytes(PackageCatalog::DefaultJson())},
            {"saved", Bytes(PackageCatalog::ToJson(defaults.Packages()))},
            {"odd", Bytes(R"({"packages":[{"id":"a","name":"n","paper":"a4","rotate":"90","gap_mm":-1,"desc":null,)"
                          R"("items":[{"spec":"TR-OKUL","count":2},{"spec":"xx","count":1}]}]})")}};
}

void TestOne(Input input) {
    const PackageCatalog catalog = PackageCatalog::Parse(Text(input), Specs());
    for (const auto& def : catalog.Packages())
        FUZZ_CHECK(IsSafeId(def.Id));
    NoThrow([&] {
        const std::string written = PackageCatalog::ToJson(catalog.Packages());
        const PackageCatalog reread = PackageCatalog::Parse(written, Specs());
        FUZZ_CHECK(reread.Packages() == catalog.Packages());
        FUZZ_CHECK(PackageCatalog::ToJson(reread.Packages()) == written);
    });
}

}  // namespace velmaro::fuzz
