#pragma once

// The shared check of the core documents read through CoreJson: a document reads,
// is the literal null, or fails with InvalidDataError; what reads is written to a
// text that reads again, and from the second writing on writes as the same text.

#include "core/contracts/CoreJson.h"
#include "fuzz/FuzzTarget.h"

namespace velmaro::fuzz {

// A document that has been read, written by `write` to a text that `read` takes
// again without throwing; from the second writing on the text stays the same. A
// null member is left out when written, and a member that is not there reads as
// its default, so a null member with a default of its own changes the first text.
template <typename Document, typename Read, typename Write>
void CheckWritesBackSettled(const Document& document, Read read, Write write) {
    NoThrow([&] {
        const std::string written = write(document);
        const std::string settled = write(read(written));
        FUZZ_CHECK(write(read(settled)) == settled);
    });
}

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
    const auto read = [](std::string_view text) {
        std::optional<T> reread = CoreJson::FromText<T>(text);
        FUZZ_CHECK(reread.has_value());
        return std::move(*reread);
    };
    CheckWritesBackSettled(*document, read, [](const T& value) { return CoreJson::ToText(value); });
}

}  // namespace velmaro::fuzz
