/*
 * Implements equality and text output for the print records. Each ToText chains RecordText::Add
 * calls in a fixed field order and closes with Done; nested records are turned into text first and
 * inserted as plain values. The equality operators compare strings and flags directly and pass
 * doubles to equality::Same, so one rule for doubles holds across the records.
 */
#include "core/print/PrintRecords.h"

#include <tuple>

#include "core/contracts/RecordEquality.h"
#include "core/print/NumberText.h"

namespace velmaro::print {

namespace {

using equality::Same;

// The record text form: "Type { A = v, B = w }".
class RecordText {
public:
    // Opens the text; Done must come last to add the closing brace. A PhotoSize reads like
    // "PhotoSize { Id = a, Name = b, WidthMm = 50, HeightMm = 60 }".
    explicit RecordText(std::string type) : text_(std::move(type) + " { ") {}

    RecordText& Add(const char* name, const std::string& value) {
        // The separator goes before each field except the first, so none is left hanging at the
        // end.
        if (!first_) text_ += ", ";
        first_ = false;
        text_ += name;
        text_ += " = ";
        text_ += value;
        return *this;
    }
    // Needed for overload choice: without it a string literal would convert to bool rather than
    // std::string, and the bool overload, which passes "True" or "False" on, would call itself
    // endlessly.
    RecordText& Add(const char* name, const char* value) { return Add(name, std::string(value)); }
    RecordText& Add(const char* name, double value) { return Add(name, NumberText::Shortest(value)); }
    // Takes int32_t exactly. An int64_t argument would be ambiguous between the double, int32_t
    // and bool overloads and must be converted first.
    RecordText& Add(const char* name, int32_t value) { return Add(name, std::to_string(value)); }
    RecordText& Add(const char* name, bool value) { return Add(name, value ? "True" : "False"); }
    // A missing value and an empty string give the same text, although the equality operators tell
    // them apart.
    RecordText& Add(const char* name, const std::optional<std::string>& value) {
        return Add(name, value ? *value : std::string());
    }

    std::string Done() const { return text_ + " }"; }

private:
    std::string text_;
    bool first_ = true;
};

// Lists strings as they are and records through their ToText; an empty list gives "[]". The branch
// is chosen at compile time because std::string has no ToText.
template <typename T>
std::string ListText(const std::vector<T>& items) {
    std::string text = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) text += ", ";
        if constexpr (std::is_same_v<T, std::string>) {
            text += items[i];
        } else {
            text += items[i].ToText();
        }
    }
    return text + "]";
}

}  // namespace

// Also decides the equality of Group, whose defaulted operator compares its Size with this one.
bool PhotoSize::operator==(const PhotoSize& o) const {
    return Id == o.Id && Name == o.Name && Same(WidthMm, o.WidthMm) && Same(HeightMm, o.HeightMm);
}

std::string PhotoSize::ToText() const {
    return RecordText("PhotoSize")
        .Add("Id", Id)
        .Add("Name", Name)
        .Add("WidthMm", WidthMm)
        .Add("HeightMm", HeightMm)
        .Done();
}

// Used by SheetLayout below and by the defaulted equality of PrintJob. Name counts as well, so two
// papers with the same id and size but different names are unequal.
bool Paper::operator==(const Paper& o) const {
    return Id == o.Id && Name == o.Name && Same(WidthMm, o.WidthMm) && Same(HeightMm, o.HeightMm);
}

std::string Paper::ToText() const {
    return RecordText("Paper").Add("Id", Id).Add("Name", Name).Add("WidthMm", WidthMm).Add("HeightMm", HeightMm).Done();
}

std::string Group::ToText() const {
    return RecordText("Group").Add("Size", Size.ToText()).Add("Count", Count).Done();
}

bool LayoutOptions::operator==(const LayoutOptions& o) const {
    return Same(GapMm, o.GapMm) && Same(MarginMm, o.MarginMm) && AllowRotate == o.AllowRotate &&
           AllowZeroGapFallback == o.AllowZeroGapFallback && ForceRotate == o.ForceRotate;
}

std::string LayoutOptions::ToText() const {
    return RecordText("LayoutOptions")
        .Add("GapMm", GapMm)
        .Add("MarginMm", MarginMm)
        .Add("AllowRotate", AllowRotate)
        .Add("AllowZeroGapFallback", AllowZeroGapFallback)
        .Add("ForceRotate", ForceRotate)
        .Done();
}

bool Cell::operator==(const Cell& o) const {
    return SizeId == o.SizeId && Same(X, o.X) && Same(Y, o.Y) && Same(W, o.W) && Same(H, o.H) && Rotated == o.Rotated;
}

std::string Cell::ToText() const {
    return RecordText("Cell")
        .Add("SizeId", SizeId)
        .Add("X", X)
        .Add("Y", Y)
        .Add("W", W)
        .Add("H", H)
        .Add("Rotated", Rotated)
        .Done();
}

// Cells and warnings are compared element by element, so the same cells in another order make a
// different layout.
bool SheetLayout::operator==(const SheetLayout& o) const {
    return Paper == o.Paper && Cells == o.Cells && Same(GapX, o.GapX) && Same(GapY, o.GapY) && Warnings == o.Warnings;
}

std::string SheetLayout::ToText() const {
    return RecordText("SheetLayout")
        .Add("Paper", Paper.ToText())
        .Add("Cells", ListText(Cells))
        .Add("GapX", GapX)
        .Add("GapY", GapY)
        .Add("Warnings", ListText(Warnings))
        .Done();
}

// Caption is compared as an optional: two missing captions are equal, but a missing one differs
// from an empty one.
bool RenderOptions::operator==(const RenderOptions& o) const {
    return Same(CutLineMm, o.CutLineMm) && CutLines == o.CutLines && Caption == o.Caption;
}

std::string RenderOptions::ToText() const {
    return RecordText("RenderOptions")
        .Add("CutLineMm", CutLineMm)
        .Add("CutLines", CutLines)
        .Add("Caption", Caption)
        .Done();
}

std::string PrinterInfo::ToText() const {
    return RecordText("PrinterInfo")
        .Add("Name", Name)
        .Add("IsDefault", IsDefault)
        .Add("Description", Description)
        .Done();
}

// Key takes part, so forms of the same name and size with different keys are unequal. The
// defaulted equality of PrintResult relies on this for Form.
bool PaperForm::operator==(const PaperForm& o) const {
    return Name == o.Name && Same(WidthMm, o.WidthMm) && Same(HeightMm, o.HeightMm) && Key == o.Key;
}

std::string PaperForm::ToText() const {
    return RecordText("PaperForm")
        .Add("Name", Name)
        .Add("WidthMm", WidthMm)
        .Add("HeightMm", HeightMm)
        .Add("Key", Key)
        .Done();
}

std::string PrintJob::ToText() const {
    return RecordText("PrintJob")
        .Add("Printer", Printer)
        .Add("File", File)
        .Add("Paper", Paper.ToText())
        .Add("Copies", Copies)
        .Add("Title", Title)
        .Done();
}

// Without a form the field is still written, with nothing after the equals sign, so the set of
// fields stays constant.
std::string PrintResult::ToText() const {
    return RecordText("PrintResult")
        .Add("Ok", Ok)
        .Add("Backend", Backend)
        .Add("Detail", Detail)
        .Add("Form", Form ? Form->ToText() : std::string())
        .Done();
}

}  // namespace velmaro::print
