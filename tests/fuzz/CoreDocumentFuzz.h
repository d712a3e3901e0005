#pragma once

// The shared check of the core documents read through CoreJson: a document reads,
// is the literal null, or fails with InvalidDataError; what reads is written to a
// text that reads again, and from the second writing on writes as the same text.

#include "core/contracts/CoreJson.h"
#include "fuzz/FuzzTarget.h"

namespace velmaro::fuzz {

template <CoreRoot T>
void CheckCoreDocument(Input input) {
    std::optional<T> document;
    try {
        document = CoreJson::FromText<T>(Text(input));
    } catch (const InvalidDataError&) {
        return;
    } catch (...) {
        FailOnException(__FILE__, __LINE__, "a document failed other than with InvalidDataError");
    }
    if (!document) return;
    NoThrow([&] {
        const std::string written = CoreJson::ToText(*document);
        const std::optional<T> reread = CoreJson::FromText<T>(written);
        FUZZ_CHECK(reread.has_value());
        // A null member is left out when written, and a member that is not there
        // reads as its default, so the text settles from the second writing on.
        const std::string settled = CoreJson::ToText(*reread);
        const std::optional<T> again = CoreJson::FromText<T>(settled);
        FUZZ_CHECK(again.has_value());
        FUZZ_CHECK(CoreJson::ToText(*again) == settled);
    });
}

}  // namespace velmaro::fuzz
