#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/print/PrintRecords.h"

namespace velmaro::print {

// The page that goes to the printer: one PDF page of exactly the form's size with
// the sheet image on it at the paper's true size, centred, turned a quarter turn
// clockwise when the form holds the paper only turned. A JPEG sheet is embedded
// as it is, never re-encoded.
struct FormPage {
    // Throws InvalidDataError when the file is not a readable JPEG or PNG.
    static std::vector<uint8_t> Pdf(const std::string& pageFile, const Paper& paper, const PaperForm& form, bool turned,
                                    const std::string& title);
};

}  // namespace velmaro::print
