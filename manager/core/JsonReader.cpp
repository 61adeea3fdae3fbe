// SPDX-License-Identifier: GPL-3.0-or-later
#include "manager/core/JsonReader.h"

#include <charconv>
#include <limits>
#include <system_error>

namespace korvale::manager
{
namespace
{
// Takes the raw byte, so no byte of a multi-byte UTF-8 sequence can pass as a digit.
bool isDigit (std::uint8_t c) noexcept { return c >= '0' && c <= '9'; }

// Exponent digits beyond this value no longer change the result.
constexpr std::int64_t exponentCap = 1000000000000;
// Decimal exponents beyond this are certainly out of a double's range.
constexpr std::int64_t decimalExponentLimit = 400;
} // namespace

//==============================================================================
const JsonValue* JsonValue::find (const juce::String& name) const
{
    // Searching from the back makes the last duplicate the first hit; keys[i] and items[i] stay
    // parallel because parseObject pushes them together.
    for (auto i = keys.size(); i > 0; --i)
        if (keys[i - 1] == name)
            return &items[i - 1];

    return nullptr;
}

const JsonValue* JsonValue::findString (const juce::String& name) const
{
    auto* value = find (name);
    return value != nullptr && value->kind == Kind::string ? value : nullptr;
}

//==============================================================================
JsonReader::JsonReader (const std::uint8_t* data, std::size_t size) noexcept
    : pos (data), end (data + size)
{
}

bool JsonReader::parseDocument (JsonValue& result)
{
    skipWhitespace();

    // The top-level value has depth 1 and each nested container adds one, so 64 levels of arrays
    // or objects pass and a 65th fails.
    if (! parseValue (result, 1))
        return false;

    skipWhitespace();
    // Anything but whitespace after the first value, such as a second value, makes the whole
    // document fail.
    return atEnd();
}

void JsonReader::skipWhitespace() noexcept
{
    while (pos < end && (*pos == ' ' || *pos == '\t' || *pos == '\n' || *pos == '\r'))
        ++pos;
}

bool JsonReader::matchLiteral (const char* literal) noexcept
{
    // Also false when the input ends partway, as with "tru" at the end; pos is then left inside
    // the literal, but the parse has failed anyway.
    for (; *literal != 0; ++literal, ++pos)
        if (atEnd() || *pos != static_cast<std::uint8_t> (*literal))
            return false;

    return true;
}

bool JsonReader::parseValue (JsonValue& value, int depth)
{
    // peek gives 0 at the end of input, which falls to parseNumber and fails there, so empty input
    // is refused.
    switch (peek())
    {
        case '"':
            value.kind = JsonValue::Kind::string;
            return parseString (value.text);
        case '[':
            return parseArray (value, depth);
        case '{':
            return parseObject (value, depth);
        case 't':
            value.kind = JsonValue::Kind::boolean;
            value.boolValue = true;
            return matchLiteral ("true");
        case 'f':
            value.kind = JsonValue::Kind::boolean;
            value.boolValue = false;
            return matchLiteral ("false");
        case 'n':
            value.kind = JsonValue::Kind::null;
            return matchLiteral ("null");
        default:
            // Anything that does not start a string, container or literal is tried as a number; a
            // stray character such as ',' fails in parseNumber.
            return parseNumber (value);
    }
}

bool JsonReader::readHex4 (std::uint32_t& codePoint) noexcept
{
    codePoint = 0;

    // Exactly four hex digits of either case are consumed, most significant first: "00e9" gives
    // 0xE9.
    for (int i = 0; i < 4; ++i, ++pos)
    {
        if (atEnd())
            return false;

        auto digit = hexDigitValue (*pos);

        if (digit < 0)
            return false;

        codePoint = (codePoint << 4) | static_cast<std::uint32_t> (digit);
    }

    return true;
}

bool JsonReader::parseString (juce::String& target)
{
    ++pos; // opening quote
    std::string bytes;

    for (;;)
    {
        auto* runStart = pos;

        // Unescaped runs are copied in one append; bytes of 0x80 and above pass through as they
        // are and are only decoded by juce::String::fromUTF8 at the closing quote.
        while (pos < end && *pos >= 0x20 && *pos != '"' && *pos != '\\')
            ++pos;

        bytes.append (reinterpret_cast<const char*> (runStart), static_cast<std::size_t> (pos - runStart));

        // Raw control characters below 0x20 inside a string are refused, as is input that ends
        // before the closing quote.
        if (atEnd() || *pos < 0x20)
            return false;

        if (*pos == '"')
        {
            ++pos;
            target = juce::String::fromUTF8 (bytes.data(), static_cast<int> (bytes.size()));
            return true;
        }

        // A backslash.
        ++pos;

        if (atEnd())
            return false;

        switch (*pos++)
        {
            case '"':  bytes += '"'; break;
            case '\\': bytes += '\\'; break;
            case '/':  bytes += '/'; break;
            case 'b':  bytes += '\b'; break;
            case 'f':  bytes += '\f'; break;
            case 'n':  bytes += '\n'; break;
            case 'r':  bytes += '\r'; break;
            case 't':  bytes += '\t'; break;
            case 'u':
            {
                std::uint32_t codePoint = 0;

                if (! readHex4 (codePoint))
                    return false;

                if (codePoint >= 0xD800 && codePoint <= 0xDBFF
                     && end - pos >= 2 && pos[0] == '\\' && pos[1] == 'u')
                {
                    // Kept so that a second escape that is not a low surrogate is rolled back and
                    // decoded on its own in the next pass of the loop.
                    auto* secondEscape = pos;
                    pos += 2;
                    std::uint32_t low = 0;

                    if (readHex4 (low) && low >= 0xDC00 && low <= 0xDFFF)
                        codePoint = 0x10000 + (codePoint - 0xD800) * 0x400 + (low - 0xDC00);
                    else
                        pos = secondEscape; // read again as an escape of its own
                }

                appendUtf8 (bytes, codePoint);
                break;
            }
            default:
                return false;
        }
    }
}

bool JsonReader::parseArray (JsonValue& value, int depth)
{
    // Checked before anything is consumed, which bounds the recursion through parseValue on deeply
    // nested input.
    if (depth > maxDepth)
        return false;

    value.kind = JsonValue::Kind::array;
    ++pos;
    skipWhitespace();

    if (peek() == ']')
    {
        ++pos;
        return true;
    }

    for (;;)
    {
        skipWhitespace();
        JsonValue item;

        // A trailing comma, as in [1,], fails here because ']' does not start a value.
        if (! parseValue (item, depth + 1))
            return false;

        value.items.push_back (std::move (item));
        skipWhitespace();

        auto c = peek();

        if (c != ',' && c != ']')
            return false;

        ++pos;

        if (c == ']')
            return true;
    }
}

bool JsonReader::parseObject (JsonValue& value, int depth)
{
    if (depth > maxDepth)
        return false;

    value.kind = JsonValue::Kind::object;
    ++pos;
    skipWhitespace();

    if (peek() == '}')
    {
        ++pos;
        return true;
    }

    for (;;)
    {
        skipWhitespace();

        // Member names must be quoted strings; an unquoted key, or a trailing comma before '}',
        // fails here.
        if (peek() != '"')
            return false;

        juce::String name;

        if (! parseString (name))
            return false;

        skipWhitespace();

        if (peek() != ':')
            return false;

        ++pos;
        skipWhitespace();
        JsonValue member;

        if (! parseValue (member, depth + 1))
            return false;

        // Name and value are pushed only after both have parsed, which keeps keys and items the
        // same length.
        value.keys.push_back (std::move (name));
        value.items.push_back (std::move (member));
        skipWhitespace();

        auto c = peek();

        if (c != ',' && c != '}')
            return false;

        ++pos;

        if (c == '}')
            return true;
    }
}

bool JsonReader::parseNumber (JsonValue& value)
{
    bool negative = false;

    if (peek() == '-')
    {
        negative = true;
        ++pos;
    }

    auto* integerStart = pos;

    // A leading zero stands alone: in "012" the number ends after "0" and the leftover "12" is
    // then refused by parseDocument or the enclosing container.
    if (peek() == '0')
        ++pos;
    else if (peek() >= '1' && peek() <= '9')
        while (isDigit (peek()))
            ++pos;
    else
        return false;

    auto integerCount = static_cast<std::size_t> (pos - integerStart);
    const std::uint8_t* fractionStart = nullptr;
    std::size_t fractionCount = 0;

    if (peek() == '.')
    {
        ++pos;

        // A dot needs at least one digit after it, so "1." and "1.e5" fail.
        if (! isDigit (peek()))
            return false;

        fractionStart = pos;

        while (isDigit (peek()))
            ++pos;

        fractionCount = static_cast<std::size_t> (pos - fractionStart);
    }

    std::int64_t exponent = 0;

    if (peek() == 'e' || peek() == 'E')
    {
        ++pos;
        bool exponentNegative = false;

        if (peek() == '+' || peek() == '-')
            exponentNegative = *pos++ == '-';

        if (! isDigit (peek()))
            return false;

        // Digits after the cap are still consumed but no longer added; the last step from below
        // the cap stays under 10^13, so the int64 cannot overflow.
        for (; isDigit (peek()); ++pos)
            if (exponent < exponentCap)
                exponent = exponent * 10 + (*pos - '0');

        if (exponentNegative)
            exponent = -exponent;
    }

    value.kind = JsonValue::Kind::number;
    // integerStart lies past any minus sign; the sign travels separately as negative.
    return decimalToDouble (negative,
                            reinterpret_cast<const char*> (integerStart), integerCount,
                            reinterpret_cast<const char*> (fractionStart), fractionCount,
                            exponent, value.number);
}

//==============================================================================
bool parseJson (const void* data, std::size_t size, JsonValue& result)
{
    JsonReader reader (static_cast<const std::uint8_t*> (data), size);
    return reader.parseDocument (result);
}

bool decimalToDouble (bool negative,
                      const char* integerDigits, std::size_t integerCount,
                      const char* fractionDigits, std::size_t fractionCount,
                      std::int64_t exponent, double& result)
{
    const double signedZero = negative ? -0.0 : 0.0;
    const double signedInfinity = negative ? -std::numeric_limits<double>::infinity()
                                           : std::numeric_limits<double>::infinity();

    // Fast path: up to 15 integer digits with no fraction or exponent fit exactly in an int64 and
    // in a double's 53-bit mantissa, so "-42" gives -42.0 with no string work.
    if (fractionDigits == nullptr && exponent == 0 && integerCount <= 15)
    {
        std::int64_t whole = 0;

        for (std::size_t i = 0; i < integerCount; ++i)
            whole = whole * 10 + (integerDigits[i] - '0');

        result = negative ? -static_cast<double> (whole) : static_cast<double> (whole);
        return true;
    }

    std::string digits;
    std::size_t skip = 0;

    // Leading zeros are dropped so that digits holds only significant ones; zeros of the fraction
    // are dropped only when no integer digit is left, so 0.0025 keeps "25".
    while (skip < integerCount && integerDigits[skip] == '0')
        ++skip;

    digits.append (integerDigits + skip, integerCount - skip);

    if (fractionDigits != nullptr)
    {
        skip = 0;

        if (digits.empty())
            while (skip < fractionCount && fractionDigits[skip] == '0')
                ++skip;

        digits.append (fractionDigits + skip, fractionCount - skip);
    }

    // Text of zeros only, such as 0.000 or -0e5, gives zero with the sign of the text.
    if (digits.empty())
    {
        result = signedZero;
        return true;
    }

    // Trace for 12.5e3: digits "125", decimalExponent 3 - 1 = 2, leadExponent 3 - 1 + 2 = 4, and
    // the string "125e2" reads as 12500.
    const auto decimalExponent = exponent - static_cast<std::int64_t> (fractionCount);
    const auto leadExponent = static_cast<std::int64_t> (digits.size()) - 1 + decimalExponent;

    // Judged by the power of ten of the first significant digit, not the written exponent, so many
    // leading fraction zeros cannot hide an overflow or underflow.
    if (leadExponent > decimalExponentLimit)
    {
        result = signedInfinity;
        return true;
    }

    if (leadExponent < -decimalExponentLimit)
    {
        result = signedZero;
        return true;
    }

    digits += 'e';
    digits += std::to_string (decimalExponent);

    double magnitude = 0.0;
    const auto* last = digits.data() + digits.size();
    // The joined digits have no dot, and std::from_chars does not depend on the locale, so the
    // same text always reads the same.
    auto [stop, error] = std::from_chars (digits.data(), last, magnitude, std::chars_format::general);

    // A value inside the ±400 bounds can still leave a double's range, as 1e350 does; the sign of
    // leadExponent picks infinity or a signed zero.
    if (error == std::errc::result_out_of_range)
    {
        result = leadExponent >= 1 ? signedInfinity : signedZero;
        return true;
    }

    if (error != std::errc() || stop != last)
        return false;

    result = negative ? -magnitude : magnitude;
    return true;
}

void appendUtf8 (std::string& out, std::uint32_t codePoint)
{
    // Zero, lone surrogates and values above U+10FFFF all become U+FFFD, so this function never
    // writes a NUL byte or an encoded surrogate.
    if (codePoint == 0 || (codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF)
        codePoint = 0xFFFD;

    auto put = [&out] (std::uint32_t byte) { out += static_cast<char> (byte); };

    if (codePoint < 0x80)
    {
        put (codePoint);
    }
    else if (codePoint < 0x800)
    {
        // Two bytes up to U+07FF: U+00E9 gives 0xC3 0xA9.
        put (0xC0 | (codePoint >> 6));
        put (0x80 | (codePoint & 0x3F));
    }
    else if (codePoint < 0x10000)
    {
        put (0xE0 | (codePoint >> 12));
        put (0x80 | ((codePoint >> 6) & 0x3F));
        put (0x80 | (codePoint & 0x3F));
    }
    else
    {
        // Four bytes from U+10000 to U+10FFFF: U+1F600 gives F0 9F 98 80.
        put (0xF0 | (codePoint >> 18));
        put (0x80 | ((codePoint >> 12) & 0x3F));
        put (0x80 | ((codePoint >> 6) & 0x3F));
        put (0x80 | (codePoint & 0x3F));
    }
}

// Returns -1 rather than failing, so readHex4 only has to test the sign.
int hexDigitValue (std::uint8_t c) noexcept
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
} // namespace korvale::manager
