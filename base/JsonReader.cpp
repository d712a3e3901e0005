// The strict recursive-descent reader behind json::Parse.

#include <functional>
#include <iterator>
#include <vector>

#include "base/Json.h"
#include "base/LargePages.h"
#include "base/Utf8.h"

namespace velmaro::json {
namespace {

// Turns UTF-8 JSON text into a Value tree and stops at the first fault with a ReadError.
// ReadDocument drives it: ReadValue notes the position, ReadValueAt picks a reader from the next
// character, and ReadArray and ReadObject call back into ReadValue one level deeper. They share
// the cursor pos_, expect it on the first character of their token and leave it just behind the
// last. The line fields change only while white space and comments are skipped, which suffices
// because strings may not hold a bare line feed. Items gather in a Collector until their container
// closes.
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

// Bytes a string may hold as they stand: ASCII other than control characters, the
// quotation mark and the backslash. Runs of them are copied in one step.
constexpr bool IsPlainStringByte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x20 && byte < 0x80 && byte != '"' && byte != '\\';
}

// Accepts these bytes in any order and leaves the grammar to Number::FromText. "1-2" is thus taken
// as one token and rejected as a whole.
constexpr bool IsNumberByte(char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// Gathers the items of one container. The first items wait on a stack shared by
// all containers of the document, so that a small container gets one allocation
// of its exact size instead of one per growth step. A container that outgrows
// the first batch moves to its own vector, sized once from a count of the items
// ahead: a vector grown step by step would touch twice the memory of the result.
// A large container's storage is fresh memory from the system, advised for
// large pages: touched page by page it cost more than the reading itself, so
// that the cost per item grew with the size of the container.
template <typename Item>
class Collector {
public:
    static constexpr std::size_t Batch = 64;

    // countAhead: how many more items the container seems to hold (an estimate).
    Collector(std::vector<Item>& pending, std::function<std::size_t()> countAhead)
        : pending_(pending), start_(pending.size()), countAhead_(std::move(countAhead)) {}
    ~Collector() { pending_.resize(start_); }  // after a failure too
    Collector(const Collector&) = delete;
    Collector& operator=(const Collector&) = delete;

    // The item must be fully read before the call. Nested containers use the same stack, and the
    // size test is right only once they have removed their items.
    void Add(Item item) {
        if (!spilled_ && pending_.size() - start_ < Batch) {
            pending_.push_back(std::move(item));
            return;
        }
        if (!spilled_) {
            spilled_ = true;
            // The 65th item is read but not yet stored, and the cursor stands behind it, so each
            // separator ahead announces one more item. For 100 items this reserves 64 + 1 + 35 =
            // 100; a trailing comma costs one spare slot.
            own_.reserve(Batch + 1 + countAhead_());
            if (own_.capacity() * sizeof(Item) >= LargePageWorthyBytes) {
                // The advice comes before the items move in, so that the first writes to the
                // storage already fall under it.
                AdviseLargePages(own_.data(), own_.capacity() * sizeof(Item));
            }
            MovePendingInto(own_);
        }
        own_.push_back(std::move(item));
    }

    // Call once, after the last Add: the items are moved out, not copied.
    std::vector<Item> Finish() {
        if (spilled_) return std::move(own_);
        std::vector<Item> items;
        items.reserve(pending_.size() - start_);
        MovePendingInto(items);
        return items;
    }

private:
    void MovePendingInto(std::vector<Item>& items) {
        items.insert(items.end(), std::make_move_iterator(pending_.begin() + static_cast<std::ptrdiff_t>(start_)),
                     std::make_move_iterator(pending_.end()));
        // Drops the moved-from shells, which gives the stack back to the enclosing container
        // exactly as it was.
        pending_.resize(start_);
    }

    std::vector<Item>& pending_;
    // Entries of pending_ from this index on belong to this collector, those below it to enclosing
    // containers. This holds because containers end innermost first.
    const std::size_t start_;
    std::function<std::size_t()> countAhead_;
    bool spilled_ = false;
    std::vector<Item> own_;
};

class Reader {
public:
    Reader(std::string_view text, const ReadOptions& options) : text_(text), options_(options) {}

    Value ReadDocument() {
        if (text_.substr(0, ByteOrderMark.size()) == ByteOrderMark) {
            if (!options_.SkipByteOrderMark) Fail("bayt sırası işareti (BOM) beklenmiyor");
            // lineStart_ stays at 0, so byte positions on the first line include the three bytes
            // of the mark.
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
    // Yields a zero character at the end, which matches no token, so callers can compare without a
    // bounds check. Where a real zero byte must be told from the end, AtEnd decides.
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
            // The line feed itself is left for SkipWhiteSpace, which counts the line.
            while (!AtEnd() && Peek() != '\n')
                Advance();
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
        // Taken before reading, since the cursor is behind the value afterwards. Callers have
        // already skipped white space, so this is the value's first character.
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
        // Only the word itself is compared. "truex" passes here and fails on the x, when the
        // caller looks for a separator or the end of the document.
        if (text_.substr(pos_, word.size()) != word) Fail("geçersiz değer");
        Advance(word.size());
        return value;
    }

    void EnterContainer(int depth) {
        // The outermost container has depth 1, so a limit of 64 admits 64 nested containers and a
        // limit of 0 only scalars. The test precedes Advance so that the error points at the
        // opening bracket.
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
        // Only a single comma before the closing character gets here; in "[1,,]" the second comma
        // is left to ReadValue, which rejects it under any setting.
        if (Peek() == close) {
            if (!options_.AllowTrailingCommas) Fail("sondaki virgüle izin verilmiyor");
            Advance();
            return false;
        }
        return true;
    }

    // The separators of the current container from here to its end, skipping
    // strings and nested containers: only a size hint, the reading checks the text.
    std::size_t CountItemsAhead() const {
        std::size_t separators = 0;
        int nesting = 0;
        for (std::size_t at = pos_; at < text_.size(); ++at) {
            switch (text_[at]) {
                case '"':
                    for (++at; at < text_.size() && text_[at] != '"'; ++at) {
                        // Steps over the escaped character too, so that \" does not end the
                        // string.
                        if (text_[at] == '\\') ++at;
                    }
                    break;
                case '[':
                case '{': ++nesting; break;
                case ']':
                case '}':
                    // The first closing character without an opening one ends the current
                    // container. With ",[2,3],4]" ahead the result is 2, as the comma inside the
                    // nested array is not counted.
                    if (--nesting < 0) return separators;
                    break;
                case ',':
                    if (nesting == 0) ++separators;
                    break;
                default: break;
            }
        }
        return separators;
    }

    Value ReadArray(int depth) {
        EnterContainer(depth);
        if (Peek() == ']') {
            Advance();
            return Value(Array{});
        }
        // The count runs only if the array outgrows its batch, and then once, so small arrays are
        // not scanned twice.
        Collector<Value> items(pendingValues_, [this] { return CountItemsAhead(); });
        do {
            items.Add(ReadValue(depth));
        } while (NextItem(']'));
        return Value(items.Finish());
    }

    Value ReadObject(int depth) {
        EnterContainer(depth);
        if (Peek() == '}') {
            Advance();
            return Value(Object{});
        }
        // Members wait on a stack of their own, apart from array items, as the two have different
        // types.
        Collector<Member> members(pendingMembers_, [this] { return CountItemsAhead(); });
        do {
            if (Peek() != '"') Fail("üye adı bekleniyordu");
            std::string name = ReadString();
            SkipWhiteSpace();
            Expect(':');
            SkipWhiteSpace();
            // Braced initialisers are evaluated from left to right, and the value is complete
            // before Add is entered. A repeated name is appended like any other.
            members.Add(Member{std::move(name), ReadValue(depth)});
        } while (NextItem('}'));
        return Value(members.Finish());
    }

    Number ReadNumber() {
        std::size_t start = pos_;
        while (!AtEnd() && IsNumberByte(Peek()))
            Advance();
        try {
            return Number::FromText(std::string(text_.substr(start, pos_ - start)));
        } catch (const ArgumentError&) {
            // Moves back so that the error names the start of the number instead of the character
            // behind it.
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
        // A low surrogate is valid only as the second half of a pair, which the code below
        // consumes itself; one met here stands alone.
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
            // Both Advance calls have run, even when the text ends after the backslash, so
            // stepping back two puts the error on the backslash.
            default: pos_ -= 2; Fail("geçersiz kaçış dizisi");
        }
    }

    std::string ReadString() {
        Advance();  // the opening quotation mark
        std::string out;
        while (true) {
            std::size_t run = pos_;
            while (run < text_.size() && IsPlainStringByte(text_[run]))
                ++run;
            // May append nothing, for instance when two escapes follow each other.
            out.append(text_.data() + pos_, run - pos_);
            pos_ = run;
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
            } else {
                // Only bytes from 0x80 up get here. Next moves the cursor even though the sequence
                // may be bad, hence the saved start; a valid sequence is copied unchanged.
                std::size_t start = pos_;
                if (utf8::Next(text_, pos_) == utf8::Invalid) {
                    pos_ = start;
                    Fail("geçersiz UTF-8");
                }
                out.append(text_.substr(start, pos_ - start));
            }
        }
    }

    // A view, not a copy: the text has to stay alive while the reader runs. The finished tree
    // holds its own strings and does not refer to it.
    std::string_view text_;
    const ReadOptions& options_;
    std::vector<Value> pendingValues_;
    std::vector<Member> pendingMembers_;
    std::size_t pos_ = 0;
    std::size_t line_ = 1;
    std::size_t lineStart_ = 0;
};

}  // namespace

Value Parse(std::string_view text, const ReadOptions& options) {
    return Reader(text, options).ReadDocument();
}

}  // namespace velmaro::json
