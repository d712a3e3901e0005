#pragma once

#include <string>
#include <string_view>

namespace velmaro::app {

// The operating system and SQLite explain failures in English ("No space left
// on device", "database or disk is full"). For the window their common causes
// are put into Turkish words; the log keeps the original text.
struct SystemTexts {
    // message with every known English cause replaced; anything else unchanged.
    static std::string InTurkish(std::string_view message);
    // message as one clause of a longer line: without the full stop that ended it
    // as a sentence, so that it joins with "; " or ")." and not ".;" or ".).".
    static std::string Clause(std::string message);
};

}  // namespace velmaro::app
