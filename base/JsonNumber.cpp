// Number conversion of the JSON module: culture-free, through to_chars/from_chars only.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "base/Json.h"
#include "base/JsonFloat.h"
#include "base/ShortestDecimal.h"

namespace velmaro::json {
namespace {

// True when text is a number token of the JSON grammar:
// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool IsNumberToken(std::string_view text) {
    std::size_t i = 0;
    auto digits = [&] {
        std::size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;
        return i > start;
    };
    if (i < text.size() && text[i] == '-') ++i;
    // A leading zero ends the integer part at once. So "01" leaves the 1 unread and fails the
    // length comparison at the end, while "-" alone fails because digits() finds nothing.
    if (i < text.size() && text[i] == '0') {
        ++i;
    } else if (!digits()) {
        return false;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (!digits()) return false;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        if (!digits()) return false;
    }
    return i == text.size();
}

// Presumes a token that already passed IsNumberToken, where only a point or an exponent can make a
// number something other than an integer literal. "1e3" therefore does not count, although its
// value is whole.
bool IsIntegerToken(std::string_view text) {
    return text.find_first_of(".eE") == std::string_view::npos;
}

// The decimal exponent of the first significant digit of a number token (clamped);
// only its sign matters, to tell an overflow from an underflow.
long LeadingExponent(std::string_view text) {
    std::size_t exponentAt = std::min(text.find_first_of("eE"), text.size());
    std::string_view mantissa = text.substr(0, exponentAt);
    if (!mantissa.empty() && mantissa[0] == '-') mantissa.remove_prefix(1);
    std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    long integerDigits = static_cast<long>(point);
    long index = 0;
    long leading = 0;
    bool found = false;
    for (char c : mantissa) {
        if (c == '.') continue;
        if (c != '0') {
            // For "0.0012" there is one integer digit and three zeros come first, giving 1 - 1 - 3
            // = -3; for "1200" it gives 4 - 1 - 0 = 3.
            leading = integerDigits - 1 - index;
            found = true;
            break;
        }
        ++index;
    }
    // With no digit but zeros the value is zero whatever its exponent says.
    if (!found) return 0;
    long exponent = 0;
    std::string_view tail = exponentAt < text.size() ? text.substr(exponentAt + 1) : std::string_view{};
    bool negative = !tail.empty() && tail[0] == '-';
    if (!tail.empty() && (tail[0] == '+' || tail[0] == '-')) tail.remove_prefix(1);
    // Capping at every step keeps the product small enough for a 32-bit long, however many
    // exponent digits the text has.
    for (char c : tail)
        exponent = std::min(exponent * 10 + (c - '0'), 100000000L);
    return leading + (negative ? -exponent : exponent);
}

template <typename T>
T ParseFloatToken(std::string_view text) {
    T value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars reports overflow and underflow with the same code, so the size of the number has
    // to be worked out from the text. As a double, "1e400" has leading exponent 400 and becomes
    // infinity; "1e-400" has -400 and becomes zero.
    if (error == std::errc::result_out_of_range) {
        bool negative = !text.empty() && text[0] == '-';
        T magnitude = LeadingExponent(text) > 0 ? std::numeric_limits<T>::infinity() : T{0};
        return negative ? -magnitude : magnitude;
    }
    // from_chars stops without an error at the first character it cannot use, so the end pointer
    // must be compared as well.
    if (error != std::errc{} || end != text.data() + text.size()) {
        throw InvalidDataError("geçersiz sayı: " + std::string(text));
    }
    return value;
}

template <typename T>
void AppendFloatText(std::string& out, T value, int exponentThreshold) {
    // NaN has to leave before the sign test below, or one with its sign bit set would come out as
    // "-NaN".
    if (std::isnan(value)) {
        out += "NaN";
        return;
    }
    if (std::isinf(value)) {
        out += value > 0 ? "Infinity" : "-Infinity";
        return;
    }
    // signbit also sees the sign of negative zero, which value < 0 would miss; -0.0 is written as
    // "-0".
    if (std::signbit(value)) out += '-';
    if (value == 0) {
        out += '0';
        return;
    }
    const ShortestDecimal decimal = ShortestDecimal::Of(std::fabs(value));
    // With threshold 17, 1e16 stays in plain digits and 1e17 turns scientific. Taking the larger
    // of threshold and digit count keeps a low threshold from splitting an integer: 123456 has
    // exponent 5 and 6 digits, so threshold 5 still leaves it plain.
    const bool scientific = decimal.Exponent <= -5 || decimal.Exponent >= std::max(exponentThreshold, decimal.Count);
    if (scientific) {
        decimal.AppendScientific(out);
    } else {
        decimal.AppendFixed(out);
    }
}

}  // namespace

// The text is kept byte for byte, so "1.50" does not turn into "1.5". ToInt64 and ParseFloatToken
// rely on the grammar check made here.
Number Number::FromText(std::string text) {
    if (!IsNumberToken(text)) throw ArgumentError("geçersiz sayı: " + text);
    Number number;
    number.kind_ = Kind::Text;
    number.text_ = std::move(text);
    return number;
}

int64_t Number::ToInt64() const {
    switch (kind_) {
        case Kind::Integer: return integer_;
        case Kind::Text: {
            int64_t value = 0;
            auto [end, error] = std::from_chars(text_.data(), text_.data() + text_.size(), value);
            // A value beyond 64 bits shows up in error, a fraction or exponent in the token check;
            // nothing is rounded or clamped.
            if (!IsIntegerToken(text_) || error != std::errc{} || end != text_.data() + text_.size()) {
                throw InvalidDataError("tam sayı değil ya da aralık dışında: " + text_);
            }
            return value;
        }
        default: throw InvalidDataError("tam sayı beklendi");
    }
}

int32_t Number::ToInt32() const {
    int64_t value = ToInt64();
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
        throw InvalidDataError("32 bit aralığı dışında: " + std::to_string(value));
    }
    return static_cast<int32_t>(value);
}

double Number::ToDouble() const {
    switch (kind_) {
        case Kind::Integer: return static_cast<double>(integer_);
        case Kind::Float32: return float_;
        case Kind::Float64: return double_;
        case Kind::Text: break;
    }
    return ParseFloatToken<double>(text_);
}

float Number::ToFloat() const {
    switch (kind_) {
        case Kind::Integer: return static_cast<float>(integer_);
        case Kind::Float32: return float_;
        case Kind::Float64: return static_cast<float>(double_);
        case Kind::Text: break;
    }
    return ParseFloatToken<float>(text_);
}

// Kinds are compared first because only the union member named by kind_ may be read. Read numbers
// compare as text, so "1" and "1.0" differ, and a built 1 differs from a read "1". A NaN equals
// nothing, itself included.
bool Number::operator==(const Number& other) const {
    if (kind_ != other.kind_) return false;
    switch (kind_) {
        case Kind::Integer: return integer_ == other.integer_;
        case Kind::Float32: return float_ == other.float_;
        case Kind::Float64: return double_ == other.double_;
        case Kind::Text: return text_ == other.text_;
    }
    return false;
}

void AppendFloat(std::string& out, double value, int exponentThreshold) {
    AppendFloatText(out, value, exponentThreshold);
}

void AppendFloat(std::string& out, float value, int exponentThreshold) {
    AppendFloatText(out, value, exponentThreshold);
}

std::string FormatFloat64(double value, int exponentThreshold) {
    std::string out;
    AppendFloatText(out, value, exponentThreshold);
    return out;
}

std::string FormatFloat32(float value, int exponentThreshold) {
    std::string out;
    AppendFloatText(out, value, exponentThreshold);
    return out;
}

}  // namespace velmaro::json
