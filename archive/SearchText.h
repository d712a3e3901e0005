#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmaro::archive {

// The derived search texts of a job and the translation of typed text into a
// full-text match. Typed text only ever reaches the index as quoted prefix terms
// made of letters and digits, so it cannot change the structure of a query.
class SearchText {
public:
    // Folded customer, phone digits and the job number's letters and digits as
    // written ("jobs.search").
    static std::string SearchKey(std::string_view jobNo, const std::optional<std::string>& customer,
                                 const std::optional<std::string>& phone);
    // The folded parts (package name, id, paper, item specifications) joined with
    // single spaces ("jobs.product").
    static std::string ProductKey(const std::vector<std::string>& parts);
    // Texts joined with single spaces ("jobs.aliases" from the former numbers).
    static std::string JoinSpaced(const std::vector<std::string>& texts);
    // The token text of the full-text row: customer words, phone forms, job-number
    // forms (also of former numbers) and product words, first occurrences only.
    static std::string Tokens(std::string_view jobNo, const std::optional<std::string>& customer,
                              const std::optional<std::string>& phone, std::string_view product,
                              std::string_view aliases);
    // The full-text match for typed text, or nothing when it holds no term.
    // Letters in job numbers are taken as typed.
    static std::optional<std::string> MatchExpr(std::string_view text);
    // The match widened by the look-alike reading of typed job numbers ("OA"
    // also as "0A"); nothing when that reading adds no alternative. For when the
    // text as typed finds nothing: an existing job named exactly is never
    // joined or replaced by a look-alike.
    static std::optional<std::string> LookAlikeMatchExpr(std::string_view text);
    // A LIKE pattern that finds the text anywhere; \, % and _ typed by the user
    // match themselves (the query uses ESCAPE '\').
    static std::string ContainsPattern(std::string_view text);
};

}  // namespace velmaro::archive
