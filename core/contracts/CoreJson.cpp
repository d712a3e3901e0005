/*
 * Holds the shared writer and reader settings and the stream reading behind CoreJson's templates.
 * Each settings object is built once, on first use, and handed out by const reference.
 */
#include "core/contracts/CoreJson.h"

#include <iterator>

namespace velmaro {

const json::WriteOptions& CoreJson::WriterSettings() {
    static const json::WriteOptions settings = [] {
        json::WriteOptions options;
        options.Indented = true;
        options.Indent = "  ";
        options.LineEnd = "\r\n";
        options.NameSeparator = ": ";
        options.FinalLineEnd = false;
        options.Escape = json::Escaping::AsciiStrict;
        options.MaxDepth = 64;
        return options;
    }();
    return settings;
}

const json::ReadOptions& CoreJson::ReaderSettings() {
    static const json::ReadOptions settings = [] {
        json::ReadOptions options;
        options.MaxDepth = 64;
        // FromStream turns this on in its own copy, leaving text and byte input strict.
        options.SkipByteOrderMark = false;
        options.AllowComments = false;
        options.AllowTrailingCommas = false;
        return options;
    }();
    return settings;
}

// An empty stream gives an empty string, which json::Parse then has to judge.
std::string CoreJson::ReadAll(std::istream& stream) {
    std::string text{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    if (stream.bad()) throw IoError("JSON akışı okunamadı");
    return text;
}

}  // namespace velmaro
