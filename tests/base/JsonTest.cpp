/*
 * Exercises JSON from both ends: formatting numbers and strings, parsing with strict and relaxed
 * options, typed access to the parsed tree, and writing. Many tests are tables that pair an input
 * with its expected result, so a new case is usually a new row. Text goes through Parse into a
 * Value tree whose accessors convert on request, and Write turns a tree back into text. Failures
 * are told apart by type: ReadError for bad text, InvalidDataError for a wrong kind or range,
 * ArgumentError for bad input when building a number or writing too deep a tree.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "base/Json.h"

namespace velmaro::json {
namespace {

struct Float64Case {
    double Value;
    const char* Written;
};

TEST(JsonNumbers, Float64IsWrittenShortestWithExponentOnlyAtTheLimits) {
    const Float64Case cases[] = {
        {0.0001, "0.0001"},
        {0.00012, "0.00012"},
        {1e-5, "1E-05"},
        {-2.5e-7, "-2.5E-07"},
        {1e16, "10000000000000000"},
        {1e17, "1E+17"},
        {12345678901234567.0, "12345678901234568"},
        {1.5e20, "1.5E+20"},
        {5e-324, "5E-324"},
        {1.7976931348623157e308, "1.7976931348623157E+308"},
        {34.0, "34"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.30000000000000004"},
        {-123.456, "-123.456"},
        {0.0, "0"},
        {-0.0, "-0"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatFloat64(c.Value), c.Written) << c.Written;
    }
}

struct Float32Case {
    float Value;
    const char* Written;
};

// Widening to double first would expose digits the float never had: 0.1f would print as
// 0.10000000149011612. The switch to exponents also comes earlier than for doubles, between 1e8
// and 1e9. For 123456792 the shortest identifying digits are 12345679, and a zero fills the last
// place.
TEST(JsonNumbers, Float32IsWrittenAtItsOwnWidth) {
    const Float32Case cases[] = {
        {0.1f, "0.1"},
        {0.015f, "0.015"},
        {0.7f, "0.7"},
        {1e8f, "100000000"},
        {1e9f, "1E+09"},
        {123456792.0f, "123456790"},
        {1.5e-5f, "1.5E-05"},
        {16777216.0f, "16777216"},
        {3.4028235e38f, "3.4028235E+38"},
        {-0.0f, "-0"},
        {std::numeric_limits<float>::infinity(), "Infinity"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatFloat32(c.Value), c.Written) << c.Written;
    }
}

// JSON has no literal for NaN or infinity, so the writer puts them in quotes. Reading such output
// back therefore gives a string, not a number.
TEST(JsonNumbers, NonFiniteFloatsAreWrittenAsStrings) {
    Array values{Value(std::numeric_limits<double>::quiet_NaN()), Value(-std::numeric_limits<float>::infinity())};
    WriteOptions compact;
    compact.Indented = false;
    EXPECT_EQ(Write(Value(values), compact), R"(["NaN","-Infinity"])");
}

// One token with both expected readings, because the float result is not simply the double result
// narrowed.
struct FloatReadCase {
    const char* Text;
    double AsDouble;
    float AsFloat;
};

TEST(JsonNumbers, FloatsAreReadDirectlyAtTheirWidthAndSaturate) {
    const double inf = std::numeric_limits<double>::infinity();
    const float finf = std::numeric_limits<float>::infinity();
    // The row starting 1.00000005960464477 lies just above the midpoint between 1.0f and the next
    // float. Going through double would round it to exactly that midpoint, and ties-to-even would
    // then drop it to 1.0f; reading straight to float gives the upper neighbour. Exponents too
    // long for an integer type must still saturate instead of failing.
    const FloatReadCase cases[] = {
        {"1e39", 1e39, finf},
        {"-1e39", -1e39, -finf},
        {"1e400", inf, finf},
        {"-1e400", -inf, -finf},
        {"123456789012345678901234567890e999999999999999999999", inf, finf},
        {"1e-50", 1e-50, 0.0f},
        {"0.000000000000000000000000000000000000000000000000001e-400", 0.0, 0.0f},
        {"1.0000000596046447753906250000001", 1.0000000596046448, std::nextafter(1.0f, 2.0f)},
        {"0.1", 0.1, 0.1f},
        {"5E-324", 5e-324, 0.0f},
    };
    for (const auto& c : cases) {
        Value value = Parse(c.Text);
        EXPECT_EQ(value.AsNumber().ToDouble(), c.AsDouble) << c.Text;
        EXPECT_EQ(value.AsNumber().ToFloat(), c.AsFloat) << c.Text;
    }
}

TEST(JsonNumbers, SignOfZeroSurvivesReadingAndUnderflow) {
    // The last entry underflows only as a float; -1e-50 is an ordinary double. The sign has to
    // come from the token, since the magnitude has become zero. signbit is needed because -0.0
    // compares equal to 0.0.
    const char* negativeZeros[] = {"-0", "-0.0", "-1e-400", "-1e-50"};
    for (const char* text : negativeZeros) {
        EXPECT_TRUE(std::signbit(Parse(text).AsNumber().ToFloat())) << text;
    }
    EXPECT_TRUE(std::signbit(Parse("-0").AsNumber().ToDouble()));
    EXPECT_FALSE(std::signbit(Parse("1e-400").AsNumber().ToDouble()));
}

struct IntegerCase {
    const char* Text;
    bool FitsInt64;
    bool FitsInt32;
};

// The spelling decides, not the value: 1.0 and 1e2 are whole numbers but are refused because they
// carry a fraction or an exponent. Range is checked per width, so 2147483648 passes as 64-bit and
// throws as 32-bit.
TEST(JsonNumbers, IntegersAcceptOnlyIntegerTokensInRange) {
    const IntegerCase cases[] = {
        {"0", true, true},
        {"-17", true, true},
        {"2147483647", true, true},
        {"-2147483648", true, true},
        {"2147483648", true, false},
        {"-9223372036854775808", true, false},
        {"9223372036854775808", false, false},
        {"1.5", false, false},
        {"1.0", false, false},
        {"1e2", false, false},
        {"-0", true, true},
    };
    for (const auto& c : cases) {
        Value value = Parse(c.Text);
        const Number& number = value.AsNumber();
        if (c.FitsInt64) {
            EXPECT_NO_THROW(number.ToInt64()) << c.Text;
        } else {
            EXPECT_THROW(number.ToInt64(), InvalidDataError) << c.Text;
        }
        if (c.FitsInt32) {
            EXPECT_NO_THROW(number.ToInt32()) << c.Text;
        } else {
            EXPECT_THROW(number.ToInt32(), InvalidDataError) << c.Text;
        }
    }
    // The magnitude of the smallest int64 is one more than the largest int64, so a conversion that
    // reads the digits as a positive number and then negates would overflow here.
    EXPECT_EQ(Parse("-9223372036854775808").AsNumber().ToInt64(), std::numeric_limits<int64_t>::min());
}

TEST(JsonNumbers, ReadNumbersAreWrittenBackAsTheirSourceText) {
    WriteOptions compact;
    compact.Indented = false;
    EXPECT_EQ(Write(Parse("[1.50, -0, 1E+2, 123456789012345678901234567890]"), compact),
              "[1.50,-0,1E+2,123456789012345678901234567890]");
    EXPECT_EQ(Write(Value(Number::FromText("7.000")), compact), "7.000");
    // FromText checks the JSON number grammar itself, and reports a violation as ArgumentError
    // where Parse would throw ReadError.
    EXPECT_THROW(Number::FromText("1,5"), ArgumentError);
}

struct EscapeCase {
    const char* Text;
    const char* Strict;
    const char* Minimal;
};

TEST(JsonStrings, EscapingFollowsTheChosenPolicy) {
    // Both policies share the short escapes for backslash, backspace, tab, line feed, form feed
    // and carriage return. They differ on the quote, on HTML-sensitive characters, on DEL and on
    // non-ASCII text, which the strict policy writes as uppercase hex escapes, with a surrogate
    // pair for a four-byte character. Malformed UTF-8 does not throw: each bad byte becomes one
    // replacement character, so the three-byte encoded surrogate gives three.
    const EscapeCase cases[] = {
        {"abc XYZ 09 /:;=?@[]^_{|}~", R"("abc XYZ 09 /:;=?@[]^_{|}~")", R"("abc XYZ 09 /:;=?@[]^_{|}~")"},
        {"\"", R"("\u0022")", R"("\"")"},
        {"&'+<>`", R"("\u0026\u0027\u002B\u003C\u003E\u0060")", R"("&'+<>`")"},
        {"\\", R"("\\")", R"("\\")"},
        {"\b\t\n\f\r", R"("\b\t\n\f\r")", R"("\b\t\n\f\r")"},
        {"\x01\x1F", R"("\u0001\u001F")", R"("\u0001\u001F")"},
        {"\x7F", R"("\u007F")", "\"\x7F\""},
        {"şğı", R"("\u015F\u011F\u0131")", "\"şğı\""},
        {"\xF0\x9F\x98\x80", R"("\uD83D\uDE00")", "\"\xF0\x9F\x98\x80\""},
        {"a\xFFz", R"("a\uFFFDz")", "\"a\xEF\xBF\xBDz\""},
        {"\xED\xA0\x80", R"("\uFFFD\uFFFD\uFFFD")", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QuoteString(c.Text, Escaping::AsciiStrict), c.Strict) << c.Strict;
        EXPECT_EQ(QuoteString(c.Text, Escaping::Minimal), c.Minimal) << c.Strict;
    }
}

struct UnescapeCase {
    const char* Json;
    // Held as std::string because one expected result is a single zero byte, which would read as
    // empty through a C string.
    std::string Text;
};

TEST(JsonStrings, ReaderDecodesEveryEscapeForm) {
    // Hex digits are accepted in either case, the slash may be escaped although the writer leaves
    // it bare, and a surrogate pair joins into one character.
    const UnescapeCase cases[] = {
        {R"("\u015f\u015F")", "şş"},
        {R"("\"\u0022")", "\"\""},
        {R"("\/\\\b\f\n\r\t")", "/\\\b\f\n\r\t"},
        {R"("\uD83D\uDE00")", "\xF0\x9F\x98\x80"},
        {"\"raw şğı \xF0\x9F\x98\x80\"", "raw şğı \xF0\x9F\x98\x80"},
        {R"("\u0000")", std::string(1, '\0')},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Parse(c.Json).AsString(), c.Text) << c.Json;
    }
}

TEST(JsonStrings, StrictTextRoundTripsThroughTheWriter) {
    std::string text = "Çağrı & \"Şule\" <ı> +1 \\ `x` \xF0\x9F\x98\x80\t";
    EXPECT_EQ(Parse(QuoteString(text, Escaping::AsciiStrict)).AsString(), text);
    EXPECT_EQ(Parse(QuoteString(text, Escaping::Minimal)).AsString(), text);
}

TEST(JsonReader, RejectsMalformedDocuments) {
    // Beyond grammar errors the list covers string content: a raw control character, a lone or
    // mismatched surrogate escape, and invalid UTF-8, including an overlong form and an encoded
    // surrogate. The reader rejects such bytes, whereas QuoteString replaces them.
    const char* bad[] = {
        "",
        "   ",
        "{} x",
        "{}{}",
        "[1,]",
        "{\"a\":1,}",
        "/*c*/{}",
        "{} // c",
        "[1 2]",
        "{\"a\" 1}",
        "{a:1}",
        "{'a':1}",
        "01",
        "+1",
        ".5",
        "1.",
        "-",
        "1e",
        "0x10",
        "NaN",
        "Infinity",
        "tru",
        "nul",
        "\"open",
        "\"tab\there\"",
        "\"\\x\"",
        "\"\\u12G4\"",
        "\"\\uD83D\"",
        "\"\\uDE00\"",
        "\"\\uD83D\\u0041\"",
        "\"\xFF\"",
        "\"\xC0\xAF\"",
        "\"\xED\xA0\x80\"",
        "[",
        "{\"a\":}",
    };
    for (const char* text : bad) {
        EXPECT_THROW(Parse(text), ReadError) << text;
    }
}

TEST(JsonReader, CommentsAndTrailingCommasCanBeAllowedForOtherFormats) {
    ReadOptions lenient;
    // The two relaxations are separate switches; with default options both the comment rows and
    // the trailing comma rows of the test above are errors.
    lenient.AllowComments = true;
    lenient.AllowTrailingCommas = true;
    Value value = Parse("// head\n{ /* a */ \"a\": [1, 2,], // tail\n \"b\": 3,}", lenient);
    EXPECT_EQ(value.Find("a")->AsArray().size(), 2u);
    EXPECT_EQ(value.Find("b")->AsNumber().ToInt32(), 3);
    // Allowing comments does not allow one to run off the end of the text.
    EXPECT_THROW(Parse("/* open", lenient), ReadError);
}

struct BomCase {
    bool Skip;
    const char* Text;
    bool Reads;
};

TEST(JsonReader, ByteOrderMarkIsRejectedUnlessSkippingIsAsked) {
    // Skipping removes one complete mark at the very first byte. A mark after a space, a second
    // mark or a truncated one is left in the text and fails as an unexpected character.
    const BomCase cases[] = {
        {false, "\xEF\xBB\xBF{}", false},
        {true, "\xEF\xBB\xBF{}", true},
        {true, "{}", true},
        {true, " \xEF\xBB\xBF{}", false},
        {true, "\xEF\xBB\xBF\xEF\xBB\xBF{}", false},
        {false, "\xEF\xBB{}", false},
    };
    for (const auto& c : cases) {
        ReadOptions options;
        options.SkipByteOrderMark = c.Skip;
        if (c.Reads) {
            EXPECT_TRUE(Parse(c.Text, options).IsObject()) << c.Text;
        } else {
            EXPECT_THROW(Parse(c.Text, options), ReadError) << c.Text;
        }
    }
}

// Repeats the opening text depth times, adds the inner text, then closes as often: Nested(2, "[",
// "1", "]") gives [[1]]. A depth of zero returns just the inner text.
std::string Nested(int depth, const std::string& open, const std::string& inner, const std::string& close) {
    std::string text;
    for (int k = 0; k < depth; ++k)
        text += open;
    text += inner;
    for (int k = 0; k < depth; ++k)
        text += close;
    return text;
}

TEST(JsonReader, NestingIsLimitedTo64Levels) {
    EXPECT_NO_THROW(Parse(Nested(64, "[", "", "]")));
    EXPECT_THROW(Parse(Nested(65, "[", "", "]")), ReadError);
    // Objects count towards the same limit as arrays; the scalar inside adds no level.
    EXPECT_NO_THROW(Parse(Nested(64, "{\"a\":", "1", "}")));
    EXPECT_THROW(Parse(Nested(65, "{\"a\":", "1", "}")), ReadError);
    // Input this deep must end in an ordinary ReadError; a recursive reader without a limit could
    // exhaust the stack instead.
    EXPECT_THROW(Parse(Nested(100000, "[", "", "]")), ReadError);
    ReadOptions shallow;
    shallow.MaxDepth = 2;
    EXPECT_NO_THROW(Parse("[[1]]", shallow));
    EXPECT_THROW(Parse("[[[1]]]", shallow), ReadError);
}

TEST(JsonReader, ErrorsTellWhere) {
    try {
        Parse("{\r\n  \"a\": 1,\r\n  \"b\": tru\r\n}");
        FAIL() << "no error";
    } catch (const ReadError& error) {
        // Lines count from one and bytes within a line from zero, with CR LF as a single break. On
        // the third line two spaces, the quoted name, the colon and a space take bytes 0 to 6, so
        // the bad word starts at 7.
        EXPECT_EQ(error.Position().Line, 3u);
        EXPECT_EQ(error.Position().BytePosition, 7u);
        EXPECT_NE(std::string(error.what()).find("satır 3"), std::string::npos);
    }
    Value value = Parse("[\n  1,\n  {\"x\": 2}\n]");
    // Values remember where they began, which allows later complaints about content to point into
    // the source. In the third line the brace sits at byte 2 and the member's value at byte 8.
    EXPECT_EQ(value.AsArray()[1].Position(), (SourcePosition{3, 2}));
    EXPECT_EQ(value.AsArray()[1].Find("x")->Position(), (SourcePosition{3, 8}));
}

TEST(JsonReader, RepeatedMembersAreKeptAndTheLaterWins) {
    Value value = Parse(R"({"a":1,"A":3,"a":2})");
    // Lookup is case-sensitive and returns the last duplicate, while the object still holds both
    // copies. A missing name, or a lookup on something that is not an object, gives null instead
    // of throwing.
    EXPECT_EQ(value.Find("a")->AsNumber().ToInt32(), 2);
    EXPECT_EQ(value.Find("A")->AsNumber().ToInt32(), 3);
    EXPECT_EQ(value.AsObject().size(), 3u);
    EXPECT_EQ(value.Find("b"), nullptr);
    EXPECT_EQ(Value(1).Find("a"), nullptr);
}

// Containers gather their first items on a stack shared by the whole document
// and move to storage of their own when they grow past it; the largest get
// storage of many megabytes. Every item arrives, in order, whatever the size
// and wherever the container sits.
TEST(JsonReader, ContainersOfEverySizeKeepEveryItemInOrder) {
    for (const int count : {0, 1, 64, 65, 1000, 70000}) {
        std::string members, items;
        for (int i = 0; i < count; ++i) {
            // For a count of 2 the loop builds "k0":0,"k1":1 for the object and 0,-1 for the
            // array. Opposite signs reveal items that strayed from one container into the other.
            members += (i > 0 ? "," : "") + std::string("\"k") + std::to_string(i) + "\":" + std::to_string(i);
            items += (i > 0 ? "," : "") + std::to_string(-i);
        }
        // Two large containers side by side, inside a third, with small ones around.
        const std::string text = "[[1,2],{" + members + "},[" + items + "],{\"z\":[3]}]";
        const Value value = Parse(text);
        const Array& outer = value.AsArray();
        ASSERT_EQ(outer.size(), 4u) << count;
        const Object& object = outer[1].AsObject();
        const Array& array = outer[2].AsArray();
        // Sizes are asserted before the loop because a short container would otherwise be indexed
        // past its end.
        ASSERT_EQ(object.size(), static_cast<size_t>(count));
        ASSERT_EQ(array.size(), static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            ASSERT_EQ(object[static_cast<size_t>(i)].Name, "k" + std::to_string(i)) << count;
            ASSERT_EQ(object[static_cast<size_t>(i)].Val.AsNumber().ToInt32(), i) << count;
            ASSERT_EQ(array[static_cast<size_t>(i)].AsNumber().ToInt32(), -i) << count;
        }
        // These also show that equality ignores source positions, since the nested copies start at
        // other bytes than the freshly parsed ones.
        EXPECT_EQ(outer[0], Parse("[1,2]"));
        EXPECT_EQ(outer[3], Parse(R"({"z":[3]})"));
    }
}

TEST(JsonReader, WrongKindAccessFails) {
    // Accessors do not convert between kinds: the string "1" is not a number, and null is not
    // false.
    Value value = Parse(R"({"s":"1","n":1,"b":true,"z":null})");
    EXPECT_THROW(value.Find("s")->AsNumber(), InvalidDataError);
    EXPECT_THROW(value.Find("n")->AsString(), InvalidDataError);
    EXPECT_THROW(value.Find("b")->AsArray(), InvalidDataError);
    EXPECT_THROW(value.Find("z")->AsBool(), InvalidDataError);
    EXPECT_TRUE(value.Find("z")->IsNull());
}

TEST(JsonWriter, IndentedLayoutUsesTheGivenLineEndAndNoFinalLineEnd) {
    // Adding a member to a default-built Value makes it an object, and members are written in the
    // order they were added.
    Value doc;
    doc.Add("a", 1);
    doc.Add("list", Array{Value(1), Value(2.5), Value(nullptr)});
    doc.Add("empty_list", Array{});
    doc.Add("empty_object", Object{});
    doc.Add("inner", Object{Member{"x", "y"}});
    // Default layout: two spaces per level, CR LF between lines and nothing after the last brace.
    // Empty containers stay on one line.
    EXPECT_EQ(Write(doc), "{\r\n"
                          "  \"a\": 1,\r\n"
                          "  \"list\": [\r\n"
                          "    1,\r\n"
                          "    2.5,\r\n"
                          "    null\r\n"
                          "  ],\r\n"
                          "  \"empty_list\": [],\r\n"
                          "  \"empty_object\": {},\r\n"
                          "  \"inner\": {\r\n"
                          "    \"x\": \"y\"\r\n"
                          "  }\r\n"
                          "}");

    WriteOptions other;
    other.Indent = "\t";
    other.LineEnd = "\n";
    other.FinalLineEnd = true;
    other.Escape = Escaping::Minimal;
    EXPECT_EQ(Write(Value(Object{Member{"ş", Array{Value(true)}}}), other), "{\n\t\"ş\": [\n\t\ttrue\n\t]\n}\n");

    WriteOptions compact;
    compact.Indented = false;
    // The name separator is an option of its own, and its default puts a space after the colon, as
    // the layouts above show.
    compact.NameSeparator = ":";
    EXPECT_EQ(Write(doc, compact),
              R"({"a":1,"list":[1,2.5,null],"empty_list":[],"empty_object":{},"inner":{"x":"y"}})");
    EXPECT_EQ(Write(Value("x+y")), R"("x\u002By")");
    // Raw text is copied out without quoting or escaping, so the caller must supply valid JSON.
    // The plus sign stays bare here, unlike in the line above.
    EXPECT_EQ(Write(Value(Raw{R"("x+y")"})), R"("x+y")");
}

TEST(JsonWriter, NestingBeyondTheLimitFails) {
    Value deep = Parse(Nested(64, "[", "", "]"));
    EXPECT_NO_THROW(Write(deep));
    // The reader refuses 65 levels, so the extra level is wrapped around the parsed tree by hand.
    // The writer enforces the same limit, which keeps its output readable by the default reader.
    deep = Value(Array{deep});
    EXPECT_THROW(Write(deep), ArgumentError);
}

TEST(JsonWriter, WrittenDocumentsReadBackEqual) {
    const char* documents[] = {
        R"({"a":[1,2,{"b":null}],"c":"ş\"+","d":-0.5,"e":{},"f":[],"g":true})",
        R"([[[]],{"":""}])",
        R"("plain")",
        "null",
    };
    for (const char* text : documents) {
        Value value = Parse(text);
        // The comparison is between trees, not texts, because the default writer changes the
        // layout and the escapes of the source.
        EXPECT_EQ(Parse(Write(value)), value) << text;
    }
}

}  // namespace
}  // namespace velmaro::json
