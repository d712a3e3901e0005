// The JSON reader under every combination of its settings: a document either reads
// or fails with ReadError, and whatever reads is written back (in each escaping,
// indented and on one line) to a text that reads as the same tree and writes as
// the same text again.

#include "base/Json.h"
#include "core/specs/SpecDb.h"
#include "fuzz/FuzzTarget.h"

namespace velmaro::fuzz {
namespace {

std::vector<uint8_t> Strict(std::vector<uint8_t> document) {
    document.insert(document.begin(), 0);
    return document;
}

}  // namespace

std::vector<Seed> Seeds() {
    // The first byte picks the reader settings (bit 0 comments, 1 trailing commas, 2 BOM).
    return {
        {"specs", Strict(EmbeddedDocument("Velmaro.Core.Specs.specs.json", SpecDb::FindEmbedded))},
        {"scoring", Strict(EmbeddedDocument("Velmaro.Core.Analyze.scoring.json"))},
        {"models", Strict(EmbeddedDocument("Velmaro.Core.Models.models.json"))},
        {"lenient",
         Bytes("\x07\xEF\xBB\xBF{ /* c */ \"a\": [1, 2.5e-3, -0, ], // x\n \"b\": {\"\\ud83d\\ude00\": null,},}")},
        {"scalars", Strict(Bytes("[true,false,null,\"\\u00e7\\n\",1e400,-1E-400,12345678901234567890]"))},
    };
}

namespace {

json::ReadOptions OptionsFrom(uint8_t flags) {
    json::ReadOptions options;
    options.AllowComments = flags & 1;
    options.AllowTrailingCommas = flags & 2;
    options.SkipByteOrderMark = flags & 4;
    return options;
}

void CheckWritesBack(const json::Value& tree, json::Escaping escaping, bool indented) {
    json::WriteOptions options;
    options.Escape = escaping;
    options.Indented = indented;
    const std::string written = json::Write(tree, options);
    const json::Value reread = json::Parse(written);
    FUZZ_CHECK(reread == tree);
    FUZZ_CHECK(json::Write(reread, options) == written);
}

}  // namespace

void TestOne(Input input) {
    if (input.empty()) return;
    json::Value tree;
    try {
        tree = json::Parse(Text(input.subspan(1)), OptionsFrom(input[0]));
    } catch (const json::ReadError&) {
        return;
    } catch (...) {
        FailOnException(__FILE__, __LINE__, "the reader failed other than with ReadError");
    }
    NoThrow([&] {
        for (json::Escaping escaping : {json::Escaping::AsciiStrict, json::Escaping::Minimal}) {
            CheckWritesBack(tree, escaping, true);
            CheckWritesBack(tree, escaping, false);
        }
    });
}

}  // namespace velmaro::fuzz
