// SPDX-License-Identifier: GPL-3.0-or-later
#include "manager/core/JsonReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace korvale::manager
{
namespace
{
bool parses (const std::string& text, JsonValue& value)
{
    // Reset first so a tree left from an earlier call cannot stand in for what parseJson fills.
    value = JsonValue();
    // Pointer and length are passed, so bytes after an embedded zero still reach the parser.
    return parseJson (text.data(), text.size(), value);
}

bool parses (const std::string& text)
{
    JsonValue value;
    return parses (text, value);
}

std::string nested (int depth)
{
    // depth 64 gives 64 '[' then 64 ']', i.e. 64 arrays nested inside one another.
    return std::string ((size_t) depth, '[') + std::string ((size_t) depth, ']');
}

std::string bytesOf (const JsonValue& value)
{
    // The string's raw bytes, for comparison byte for byte.
    return value.text.toStdString();
}

struct GrammarCase
{
    const char* name;
    std::string text;
    bool ok;
};

TEST (JsonReader, GrammarTable)
{
    // Whitespace is only space, tab, CR and LF; exactly one value with only whitespace after it;
    // literals are lowercase and may not run into letters; numbers follow the strict grammar, with
    // no leading zero, lone sign or bare point.
    const GrammarCase cases[] = {
        { "empty input", "", false },
        { "whitespace only", " \t\r\n", false },
        { "empty object", "{}", true },
        { "empty object with whitespace", "{ \t\r\n}", true },
        { "empty array", "[]", true },
        { "empty array with whitespace", "[ \n ]", true },
        { "top-level number", "42", true },
        { "top-level true", "true", true },
        { "top-level string", "\"x\"", true },
        { "whitespace set between tokens", "\t{\r\n\"a\" :\t[1 ,\r2]\n}\r\n", true },
        { "form feed between tokens", "[1,\f2]", false },
        { "vertical tab between tokens", "[1,\v2]", false },
        { "non-ASCII space between tokens", "[1,\xC2\xA0" "2]", false },
        { "object followed by a letter", "{}x", false },
        { "two values", "{} {}", false },
        { "array with trailing comma", "[1,]", false },
        { "array starting with a comma", "[,1]", false },
        { "object with trailing comma", "{\"a\":1,}", false },
        { "member without colon", "{\"a\" 1}", false },
        { "member name without quotes", "{a:1}", false },
        { "single-quoted name", "{'a':1}", false },
        { "unclosed array", "[1,2", false },
        { "unclosed object", "{\"a\":1", false },
        { "zero followed by a digit", "01", false },
        { "zeros before a fraction", "00.5", false },
        { "capitalised true", "True", false },
        { "capitalised null", "NULL", false },
        { "true followed by a space", "true ", true },
        { "true followed by a letter", "truex", false },
        { "cut literal", "fals", false },
        { "trailing decimal point", "1.", false },
        { "leading decimal point", ".5", false },
        { "leading plus", "+1", false },
        { "lone minus", "-", false },
        { "exponent without digits", "1e", false },
        { "exponent sign without digits", "1e+", false },
        { "hex number", "0x10", false },
        { "NaN", "NaN", false },
        { "raw tab in string", "\"a\tb\"", false },
        { "raw line feed in string", "\"a\nb\"", false },
        { "unterminated string", "\"abc", false },
        { "backslash at end", "\"abc\\", false },
        { "unknown escape", "\"\\x41\"", false },
        { "escaped single quote", "\"\\'\"", false },
        { "short unicode escape", "\"\\u41\"", false },
        { "unicode escape with non-hex", "\"\\u00G1\"", false },
        { "unicode escape cut by end", "\"\\u00", false },
        { "zero byte inside", std::string ("[1,\0 2]", 7), false },
        { "64 nested arrays", nested (64), true },
        { "65 nested arrays", nested (65), false },
        { "64 nested objects", [] { std::string s; for (int i = 0; i < 63; ++i) s += "{\"a\":"; s += "{}"; for (int i = 0; i < 63; ++i) s += "}"; return s; }(), true },
        { "65 nested objects", [] { std::string s; for (int i = 0; i < 64; ++i) s += "{\"a\":"; s += "{}"; for (int i = 0; i < 64; ++i) s += "}"; return s; }(), false },
    };

    // Nesting is limited to 64 levels, arrays and objects alike; the object builders wrap {} in 63
    // or 64 members, giving 64 or 65 levels.
    for (const auto& c : cases)
        EXPECT_EQ (parses (c.text), c.ok) << c.name;
}

TEST (JsonReader, BuildsTreeWithDuplicatesKeptInOrder)
{
    JsonValue root;
    ASSERT_TRUE (parses (R"({"a":"first","b":[true,false,null],"a":2})", root));
    ASSERT_EQ (root.kind, JsonValue::Kind::object);
    // Duplicate keys are all kept, each with its own item, in text order: a, b, a.
    ASSERT_EQ (root.keys.size(), 3u);
    EXPECT_EQ (root.keys[0], "a");
    EXPECT_EQ (root.keys[2], "a");
    EXPECT_EQ (root.items[0].text, "first");

    const auto& array = root.items[1];
    ASSERT_EQ (array.kind, JsonValue::Kind::array);
    ASSERT_EQ (array.items.size(), 3u);
    EXPECT_TRUE (array.items[0].boolValue);
    EXPECT_EQ (array.items[1].kind, JsonValue::Kind::boolean);
    EXPECT_FALSE (array.items[1].boolValue);
    EXPECT_EQ (array.items[2].kind, JsonValue::Kind::null);
    // Arrays fill only items; keys stays empty.
    EXPECT_TRUE (array.keys.empty());

    // The last duplicate wins; findString does not fall back to an earlier one.
    ASSERT_NE (root.find ("a"), nullptr);
    // find returns the last "a", the number 2.
    EXPECT_EQ (root.find ("a")->number, 2.0);
    // findString looks at that same last "a", which is a number, so it returns null instead of the
    // earlier string.
    EXPECT_EQ (root.findString ("a"), nullptr);
    // Keys match with letter case.
    EXPECT_EQ (root.find ("A"), nullptr);
    EXPECT_EQ (root.find ("missing"), nullptr);
}

struct EscapeCase
{
    const char* json;
    std::string bytes;
};

TEST (JsonReader, EscapesAndSurrogates)
{
    const EscapeCase cases[] = {
        { R"("\u0041")", "A" },
        { R"("\u00e9")", "\xC3\xA9" },
        { R"("\u00E9")", "\xC3\xA9" },
        { R"("\ud83d\ude00")", "\xF0\x9F\x98\x80" },
        { R"("\uD83D")", "\xEF\xBF\xBD" },
        { R"("\u0000")", "\xEF\xBF\xBD" },
        { R"("\uDE00")", "\xEF\xBF\xBD" },
        { R"("\uD83D\u0041")", "\xEF\xBF\xBD" "A" },
        { R"("\uD83D\uD83D\uDE00")", "\xEF\xBF\xBD\xF0\x9F\x98\x80" },
        { R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t" },
        { "\"caf\xC3\xA9\"", "caf\xC3\xA9" },
        { "\"\xFF\xFE raw\"", "\xFF\xFE raw" },
    };

    for (const auto& c : cases)
    {
        JsonValue value;
        ASSERT_TRUE (parses (c.json, value)) << c.json;
        EXPECT_EQ (value.kind, JsonValue::Kind::string) << c.json;
        EXPECT_EQ (bytesOf (value), c.bytes) << c.json;
    }

    // A broken second escape after a high surrogate is still an error.
    EXPECT_FALSE (parses (R"("\uD83D\u00ZZ")"));
}

struct NumberCase
{
    const char* json;
    double expected;
};

TEST (JsonReader, Numbers)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Overflow gives a signed infinity and underflow a zero, with no rejection, even for an
    // exponent too large for an int; a long digit run rounds the same as strtod.
    const NumberCase cases[] = {
        { "0", 0.0 },
        { "-7", -7.0 },
        { "123456789012345", 123456789012345.0 },
        { "1E5", 100000.0 },
        { "1e+5", 100000.0 },
        { "1e0", 1.0 },
        { "0.000001", 1e-6 },
        { "-2.5e-3", -2.5e-3 },
        { "1e400", inf },
        { "-1e400", -inf },
        { "1e-400", 0.0 },
        { "1e99999999999999999999", inf },
        { "1.7976931348623157e308", 1.7976931348623157e308 },
        { "1e309", inf },
        { "4.9e-324", 4.9e-324 },
        { "0.0000000000000000000000000000001e31", 1.0 },
        { "123456789012345678901234567890", std::strtod ("123456789012345678901234567890", nullptr) },
        { "0.1", 0.1 },
    };

    for (const auto& c : cases)
    {
        JsonValue value;
        ASSERT_TRUE (parses (c.json, value)) << c.json;
        EXPECT_EQ (value.kind, JsonValue::Kind::number) << c.json;
        EXPECT_EQ (value.number, c.expected) << c.json;
    }

    JsonValue value;
    ASSERT_TRUE (parses ("-0", value));
    // == cannot tell -0 from 0, so signbit checks that the sign survives.
    EXPECT_TRUE (value.number == 0.0 && std::signbit (value.number));
    ASSERT_TRUE (parses ("-0.0e5", value));
    EXPECT_TRUE (value.number == 0.0 && std::signbit (value.number));
    ASSERT_TRUE (parses ("-1e-400", value));
    EXPECT_TRUE (value.number == 0.0 && std::signbit (value.number));
    // Underflow keeps the sign: a positive input gives +0, unlike -1e-400 above.
    ASSERT_TRUE (parses ("1e-330", value));
    EXPECT_TRUE (value.number == 0.0 && ! std::signbit (value.number));
}
} // namespace
} // namespace korvale::manager
