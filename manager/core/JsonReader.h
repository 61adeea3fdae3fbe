// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace korvale::manager
{
/** One node of a parsed JSON document; owns its children by value.
    For an object, keys[i] names items[i] and duplicate names are all kept;
    an array uses items only. */
struct JsonValue
{
    enum class Kind { null, boolean, number, string, array, object };

    Kind kind = Kind::null;
    bool boolValue = false;
    double number = 0.0;
    juce::String text;
    std::vector<juce::String> keys;
    std::vector<JsonValue> items;

    JsonValue() = default;
    JsonValue (JsonValue&&) = default;
    JsonValue& operator= (JsonValue&&) = default;
    JsonValue (const JsonValue&) = delete;
    JsonValue& operator= (const JsonValue&) = delete;

    /** The value of the member called name (compared exactly), or null. The
        last of several equal names wins. [any thread] */
    const JsonValue* find (const juce::String& name) const;

    /** Like find, but null when the found member is not a string. [any thread] */
    const JsonValue* findString (const juce::String& name) const;
};

/** Strict JSON reader over raw UTF-8 bytes (the input is neither owned nor
    copied and need not be zero-terminated). Containers nest at most 64 deep. */
class JsonReader
{
public:
    JsonReader (const std::uint8_t* data, std::size_t size) noexcept;

    /** True when the whole input is exactly one JSON value with optional
        surrounding whitespace. On false, result holds junk. [any thread] */
    bool parseDocument (JsonValue& result);

    static constexpr int maxDepth = 64;

private:
    bool atEnd() const noexcept { return pos == end; }
    std::uint8_t peek() const noexcept { return pos < end ? *pos : 0; }

    void skipWhitespace() noexcept;
    bool matchLiteral (const char* literal) noexcept;
    bool parseValue (JsonValue& value, int depth);
    bool parseString (juce::String& target);
    bool parseArray (JsonValue& value, int depth);
    bool parseObject (JsonValue& value, int depth);
    bool parseNumber (JsonValue& value);
    bool readHex4 (std::uint32_t& codePoint) noexcept;

    const std::uint8_t* pos;
    const std::uint8_t* end;
};

/** Parses size bytes at data into result; see JsonReader::parseDocument. [any thread] */
bool parseJson (const void* data, std::size_t size, JsonValue& result);

/** Converts a number already checked against the JSON grammar, given as its
    parts: integer digits, fraction digits (fraction null when the text had
    none) and the exponent's value. Out-of-range values become infinity or a
    signed zero. False only when the conversion itself fails. [any thread] */
bool decimalToDouble (bool negative,
                      const char* integerDigits, std::size_t integerCount,
                      const char* fractionDigits, std::size_t fractionCount,
                      std::int64_t exponent, double& result);

/** Appends codePoint as 1 to 4 bytes of UTF-8; zero and surrogates become
    U+FFFD. [any thread] */
void appendUtf8 (std::string& out, std::uint32_t codePoint);

/** 0 to 15 for a hexadecimal digit, else -1. [any thread] */
int hexDigitValue (std::uint8_t c) noexcept;
} // namespace korvale::manager
