// The strict recursive-descent reader behind json::Parse.

#include "base/Json.h"
#include "base/Utf8.h"

namespace velmaro::json {
namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

class Reader {
public:
    Reader(std::string_view text, const ReadOptions& options) : text_(text), options_(options) {}

    Value ReadDocument() {
        if (text_.substr(0, ByteOrderMark.size()) == ByteOrderMark) {
            if (!options_.SkipByteOrderMark) Fail("bayt sırası işareti (BOM) beklenmiyor");
            Advance(ByteOrderMark.size());
        }
        SkipWhiteSpace();
        Value root = ReadValue(0);
        SkipWhiteSpace();
        if (!AtEnd()) Fail("değerden sonra fazladan içerik");
        return root;
    }

private:
    [[noreturn]] void Fail(const std::string& reason) const { throw ReadError(reason, "", Here()); }

    SourcePosition Here() const { return {line_, pos_ - lineStart_}; }
    bool AtEnd() const { return pos_ >= text_.size(); }
    char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }
    void Advance(std::size_t count = 1) { pos_ += count; }

    void Expect(char c) {
        if (Peek() != c) Fail(std::string("'") + c + "' bekleniyordu");
        Advance();
    }

    void SkipWhiteSpace() {
        while (!AtEnd()) {
            char c = Peek();
            if (c == '\n') {
                Advance();
                ++line_;
                lineStart_ = pos_;
            } else if (c == ' ' || c == '\t' || c == '\r') {
                Advance();
            } else if (c == '/') {
                SkipComment();
            } else {
                return;
            }
        }
    }

    void SkipComment() {
        if (!options_.AllowComments) Fail("yorumlara izin verilmiyor");
        char kind = pos_ + 1 < text_.size() ? text_[pos_ + 1] : '\0';
        if (kind == '/') {
            while (!AtEnd() && Peek() != '\n') Advance();
        } else if (kind == '*') {
            std::size_t end = text_.find("*/", pos_ + 2);
            if (end == std::string_view::npos) Fail("kapanmamış yorum");
            for (; pos_ < end + 2; ++pos_) {
                if (text_[pos_] == '\n') {
                    ++line_;
                    lineStart_ = pos_ + 1;
                }
            }
        } else {
            Fail("beklenmeyen '/'");
        }
    }

    Value ReadValue(int depth) {
        SourcePosition start = Here();
        Value value = ReadValueAt(depth);
        value.SetPosition(start);
        return value;
    }

    Value ReadValueAt(int depth) {
        switch (Peek()) {
        case '{': return ReadObject(depth + 1);
        case '[': return ReadArray(depth + 1);
        case '"': return Value(ReadString());
        case 't': return ReadLiteral("true", Value(true));
        case 'f': return ReadLiteral("false", Value(false));
        case 'n': return ReadLiteral("null", Value());
        default: break;
        }
        if (Peek() == '-' || (Peek() >= '0' && Peek() <= '9')) return Value(ReadNumber());
        if (AtEnd()) Fail("beklenmeyen belge sonu");
        Fail(std::string("beklenmeyen karakter '") + Peek() + "'");
    }

    Value ReadLiteral(std::string_view word, Value value) {
        if (text_.substr(pos_, word.size()) != word) Fail("geçersiz değer");
        Advance(word.size());
        return value;
    }

    void EnterContainer(int depth) {
        if (depth > options_.MaxDepth) {
            Fail("iç içe derinlik " + std::to_string(options_.MaxDepth) + " sınırını aşıyor");
        }
        Advance();
        SkipWhiteSpace();
    }

    // After an item: true when another item follows, false at the closing character.
    bool NextItem(char close) {
        SkipWhiteSpace();
        if (Peek() == close) {
            Advance();
            return false;
        }
        Expect(',');
        SkipWhiteSpace();
        if (Peek() == close) {
            if (!options_.AllowTrailingCommas) Fail("sondaki virgüle izin verilmiyor");
            Advance();
            return false;
        }
        return true;
    }

    Value ReadArray(int depth) {
        EnterContainer(depth);
        Array items;
        if (Peek() == ']') {
            Advance();
            return Value(std::move(items));
        }
        do {
            items.push_back(ReadValue(depth));
        } while (NextItem(']'));
        return Value(std::move(items));
    }

    Value ReadObject(int depth) {
        EnterContainer(depth);
        Object members;
        if (Peek() == '}') {
            Advance();
            return Value(std::move(members));
        }
        do {
            if (Peek() != '"') Fail("üye adı bekleniyordu");
            std::string name = ReadString();
            SkipWhiteSpace();
            Expect(':');
            SkipWhiteSpace();
            members.push_back(Member{std::move(name), ReadValue(depth)});
        } while (NextItem('}'));
        return Value(std::move(members));
    }

    Number ReadNumber() {
        std::size_t start = pos_;
        while (!AtEnd() && std::string_view("+-.0123456789eE").find(Peek()) != std::string_view::npos) Advance();
        try {
            return Number::FromText(std::string(text_.substr(start, pos_ - start)));
        } catch (const ArgumentError&) {
            pos_ = start;
            Fail("geçersiz sayı");
        }
    }

    unsigned ReadHex4() {
        unsigned value = 0;
        for (int k = 0; k < 4; ++k) {
            char c = Peek();
            unsigned digit = 0;
            if (c >= '0' && c <= '9') {
                digit = static_cast<unsigned>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                digit = static_cast<unsigned>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                digit = static_cast<unsigned>(c - 'A' + 10);
            } else {
                Fail("geçersiz \\u kaçışı");
            }
            value = value * 16 + digit;
            Advance();
        }
        return value;
    }

    char32_t ReadUnicodeEscape() {
        unsigned unit = ReadHex4();
        if (unit >= 0xDC00 && unit <= 0xDFFF) Fail("eşsiz UTF-16 vekil karakteri");
        if (unit < 0xD800 || unit > 0xDBFF) return unit;
        if (text_.substr(pos_, 2) != "\\u") Fail("eşsiz UTF-16 vekil karakteri");
        Advance(2);
        unsigned low = ReadHex4();
        if (low < 0xDC00 || low > 0xDFFF) Fail("eşsiz UTF-16 vekil karakteri");
        return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }

    void ReadEscape(std::string& out) {
        Advance();  // the backslash
        char c = Peek();
        Advance();
        switch (c) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': utf8::Append(out, ReadUnicodeEscape()); break;
        default: pos_ -= 2; Fail("geçersiz kaçış dizisi");
        }
    }

    std::string ReadString() {
        Advance();  // the opening quotation mark
        std::string out;
        while (true) {
            if (AtEnd()) Fail("kapanmamış metin");
            auto c = static_cast<unsigned char>(Peek());
            if (c == '"') {
                Advance();
                return out;
            }
            if (c == '\\') {
                ReadEscape(out);
            } else if (c < 0x20) {
                Fail("metin içinde kaçışsız denetim karakteri");
            } else if (c < 0x80) {
                out += static_cast<char>(c);
                Advance();
            } else {
                std::size_t start = pos_;
                if (utf8::Next(text_, pos_) == utf8::Invalid) {
                    pos_ = start;
                    Fail("geçersiz UTF-8");
                }
                out.append(text_.substr(start, pos_ - start));
            }
        }
    }

    std::string_view text_;
    const ReadOptions& options_;
    std::size_t pos_ = 0;
    std::size_t line_ = 1;
    std::size_t lineStart_ = 0;
};

}  // namespace

Value Parse(std::string_view text, const ReadOptions& options) {
    return Reader(text, options).ReadDocument();
}

}  // namespace velmaro::json
