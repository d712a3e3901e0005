/*
 * Builds the words a job is indexed under and the FTS5 expression that finds them again. Tokens
 * gathers customer, phone, job-number and product words, while BuildMatch turns typed text into
 * quoted prefixes, with OR between the readings of one term and AND between terms. Both sides
 * share the same folding and compacting helpers, so a change to one side's normalisation must be
 * made on the other or typed text stops matching. UniqueList keeps words and readings distinct in
 * first-seen order.
 */
#include "archive/SearchText.h"

#include <algorithm>
#include <vector>

#include "archive/JobNumber.h"
#include "archive/SearchFolding.h"
#include "base/AsciiText.h"

namespace velmaro::archive {

namespace {

std::string CompactLower(std::string_view text) {
    return ascii::ToLower(JobNumber::Compact(text));
}

// Ordered list of distinct, non-empty entries.
class UniqueList {
public:
    void Add(std::string entry) {
        if (!entry.empty() && std::find(entries_.begin(), entries_.end(), entry) == entries_.end()) {
            entries_.push_back(std::move(entry));
        }
    }
    const std::vector<std::string>& Entries() const { return entries_; }
    std::string Join(std::string_view separator) const {
        std::string out;
        for (const auto& entry : entries_) {
            // An empty result reliably means the first entry, because Add refuses empty ones.
            if (!out.empty()) out += separator;
            out += entry;
        }
        return out;
    }

private:
    std::vector<std::string> entries_;
};

std::vector<std::string> SplitOn(std::string_view text, char separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // Empty pieces are skipped, so "a--b" gives "a" and "b". Setting start one past the end of the
    // text is what finishes the loop.
    while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) pieces.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

// A prefix search matches only from the start of a token, so each way of beginning a number needs
// a token of its own. "+90 555 123 45 67" yields 905551234567, 5551234567, 05551234567, 1234567
// and 4567.
void AddPhoneForms(UniqueList& tokens, const std::optional<std::string>& phone) {
    std::string digits = SearchFolding::AsciiDigits(phone.value_or(""));
    if (digits.empty()) {
        return;
    }
    std::string local;
    if (digits.size() == 12 && digits.starts_with("90")) {
        local = digits.substr(2);
    } else {
        // For a number of zeros only, find_first_not_of returns npos and substr would throw. The
        // min turns that into an empty local part, which Add ignores.
        local = digits.substr(std::min(digits.find_first_not_of('0'), digits.size()));
    }
    tokens.Add(digits);
    tokens.Add(local);
    tokens.Add("0" + local);
    if (digits.size() >= 7) tokens.Add(digits.substr(digits.size() - 7));
    if (digits.size() >= 4) tokens.Add(digits.substr(digits.size() - 4));
}

// The forms of a stored number, as written: the index must tell "K7M-2418-0L"
// from "K7M-2418-01".
void AddJobNumberForms(UniqueList& tokens, std::string_view jobNo) {
    std::string n = CompactLower(jobNo);
    if (n.empty()) {
        return;
    }
    tokens.Add(n);
    // "K7M-2418-0L" compacts to "k7m24180l", which adds "24180l" and "0l", so a search may begin
    // at the middle or last part. The size test keeps both offsets inside the text.
    if (n.size() > 8) {
        tokens.Add(n.substr(3));
        tokens.Add(n.substr(7));
    }
    for (const auto& piece : SplitOn(jobNo, '-')) {
        tokens.Add(CompactLower(piece));
    }
}

bool LooksLikePhone(std::string_view text) {
    // Text without a single digit, such as "--", passes as well, which is why Terms also counts
    // the digits.
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == ' ' || c == '(' || c == ')' || c == '+' || c == '-' || c == '.';
    });
}

std::vector<std::string> Terms(const std::string& trimmed) {
    // A number typed with gaps must stay one term: "0555 123" becomes "0555123" and not two
    // separate prefixes. "2418-01" takes this path too and still meets the "241801" token of its
    // job number. With fewer than three digits the text is split like ordinary words.
    if (LooksLikePhone(trimmed)) {
        std::string digits = SearchFolding::AsciiDigits(trimmed);
        if (digits.size() >= 3) {
            return {digits};
        }
    }
    return SearchFolding::SplitWhiteSpace(trimmed);
}

// A quoted FTS5 prefix term. Every alternative is made of letters and digits
// only (LettersAndDigits, Compact, Normalize), so nothing inside the quotes can
// end the string or carry query syntax.
std::string QuotedPrefix(std::string_view alternative) {
    return "\"" + std::string(alternative) + "\"*";
}

std::optional<std::string> BuildMatch(std::string_view text, bool readLookAlikes) {
    std::string trimmed = SearchFolding::Trim(text);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    std::vector<std::string> groups;
    for (const auto& term : Terms(trimmed)) {
        UniqueList alternatives;
        alternatives.Add(SearchFolding::LettersAndDigits(SearchFolding::Fold(term)));
        // A digit or a hyphen marks a possible job number, which is also tried without the Turkish
        // folding. Readings that come out equal collapse in the list.
        if (SearchFolding::HasDecimalDigit(term) || term.find('-') != std::string::npos) {
            alternatives.Add(CompactLower(term));
            if (readLookAlikes) alternatives.Add(ascii::ToLower(JobNumber::Normalize(term)));
        }
        // A term of punctuation only adds no group, so "ali & veli" becomes ("ali"*) AND
        // ("veli"*).
        if (alternatives.Entries().empty()) {
            continue;
        }
        std::string group = "(";
        for (const auto& alternative : alternatives.Entries()) {
            // The opening bracket already counts as one character, so a size above 1 means an
            // alternative precedes.
            if (group.size() > 1) group += " OR ";
            group += QuotedPrefix(alternative);
        }
        groups.push_back(group + ")");
    }
    if (groups.empty()) {
        return std::nullopt;
    }
    std::string expression;
    for (const auto& group : groups) {
        if (!expression.empty()) expression += " AND ";
        expression += group;
    }
    return expression;
}

}  // namespace

std::string SearchText::SearchKey(std::string_view jobNo, const std::optional<std::string>& customer,
                                  const std::optional<std::string>& phone) {
    // A missing customer or phone still leaves its space, so neighbouring fields never run
    // together.
    return SearchFolding::Fold(customer.value_or("")) + " " + SearchFolding::AsciiDigits(phone.value_or("")) + " " +
           JobNumber::Compact(jobNo);
}

std::string SearchText::ProductKey(const std::vector<std::string>& parts) {
    std::vector<std::string> folded;
    for (const auto& part : parts)
        folded.push_back(SearchFolding::Fold(part));
    return JoinSpaced(folded);
}

std::string SearchText::JoinSpaced(const std::vector<std::string>& texts) {
    std::string out;
    for (const auto& text : texts) {
        // The addresses are compared, not the contents, so a later text equal to the first still
        // gets its space.
        if (&text != &texts.front()) out += ' ';
        out += text;
    }
    return out;
}

std::string SearchText::Tokens(std::string_view jobNo, const std::optional<std::string>& customer,
                               const std::optional<std::string>& phone, std::string_view product,
                               std::string_view aliases) {
    UniqueList tokens;
    for (auto& word : SearchFolding::Words(SearchFolding::Fold(customer.value_or("")))) {
        tokens.Add(std::move(word));
    }
    AddPhoneForms(tokens, phone);
    AddJobNumberForms(tokens, jobNo);
    // The former numbers are expected separated by spaces, as JoinSpaced writes them. Each gets
    // the same forms as the current number.
    for (const auto& old : SplitOn(aliases, ' ')) {
        AddJobNumberForms(tokens, old);
    }
    // Unlike the customer, the product is not folded here; the caller has to pass text already
    // folded, as ProductKey returns it.
    for (auto& word : SearchFolding::Words(product)) {
        tokens.Add(std::move(word));
    }
    return tokens.Join(" ");
}

std::optional<std::string> SearchText::MatchExpr(std::string_view text) {
    return BuildMatch(text, false);
}

std::optional<std::string> SearchText::LookAlikeMatchExpr(std::string_view text) {
    auto widened = BuildMatch(text, true);
    // Two empty results compare equal as well, so text without any term also gives nothing.
    return widened == BuildMatch(text, false) ? std::nullopt : widened;
}

std::string SearchText::ContainsPattern(std::string_view text) {
    std::string pattern = "%";
    for (char c : text) {
        // The backslash must be escaped along with the wildcards, or a typed one would act on the
        // character after it. "50%_a" becomes "%50\%\_a%", and an empty text gives "%%", which
        // matches any text.
        if (c == '\\' || c == '%' || c == '_') pattern += '\\';
        pattern += c;
    }
    return pattern + "%";
}

}  // namespace velmaro::archive
