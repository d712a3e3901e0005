// Job numbers as typed by users and as found in records, the index and other PCs'
// messages. Nothing here throws; a lenient reading prints as a strict folder name
// that reads back to itself; a strict folder name (other than a family sub-number)
// reads leniently, as the number it prints unless it holds look-alike letters.

#include "archive/JobNumber.h"
#include "fuzz/FuzzTarget.h"

namespace velmaro::fuzz {

using archive::JobNumber;

namespace {

// "K7M-2418-0A-2": longer than any printed number ("K7M-2418-100").
bool IsFamilyName(std::string_view folderName) {
    return folderName.size() > 12;
}

std::string WithoutDashes(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c != '-') out += c;
    }
    return out;
}

}  // namespace

std::vector<Seed> Seeds() {
    return {{"printed", Bytes("K7M-2418-0A")},
            {"family", Bytes("K7M-2418-0A-2")},
            {"long", Bytes("K7M-2418-100")},
            {"typed", Bytes(" k7m 24l8 oa ")},
            {"turkish", Bytes("Kİ7-2418-ÇA")}};
}

void TestOne(Input input) {
    const std::string_view text = Text(input);
    NoThrow([&] {
        const std::string normalized = JobNumber::Normalize(text);
        FUZZ_CHECK(JobNumber::Normalize(normalized) == normalized);
        const bool folderName = JobNumber::IsFolderName(text);
        const auto number = JobNumber::TryParse(text);
        if (folderName && !IsFamilyName(text)) {
            FUZZ_CHECK(number.has_value());
            // Look-alike letters ("I7M") are read as digits, as typed input is.
            if (WithoutDashes(text) == normalized) FUZZ_CHECK(number->ToString() == text);
        }
        if (!number) return;
        FUZZ_CHECK(number->Seq >= 0 && number->Seq <= JobNumber::MaxSeq);
        const std::string printed = number->ToString();
        FUZZ_CHECK(JobNumber::IsFolderName(printed));
        FUZZ_CHECK(JobNumber::TryParse(printed) == number);
    });
}

}  // namespace velmaro::fuzz
