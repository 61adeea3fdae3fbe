// SPDX-License-Identifier: GPL-3.0-or-later
#include "manager/core/Base64Url.h"

namespace korvale::manager
{
namespace
{
int base64UrlValue (char c) noexcept
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
}

bool inRange (std::uint8_t byte, std::uint8_t low, std::uint8_t high) noexcept
{
    return byte >= low && byte <= high;
}
} // namespace

bool decodeBase64 (const juce::String& text, std::vector<std::uint8_t>& out)
{
    // Any non-ASCII character fails below, so counting bytes instead of
    // characters changes no result.
    return decodeBase64 (text.toRawUTF8(), text.getNumBytesAsUTF8(), out);
}

bool decodeBase64 (const char* text, std::size_t size, std::vector<std::uint8_t>& out)
{
    out.clear();

    if (size % 4 == 1)
        return false;

    std::vector<std::uint8_t> bytes;
    bytes.reserve (size * 3 / 4 + 3);
    std::uint32_t accumulator = 0;
    int pendingBits = 0;

    for (std::size_t i = 0; i < size; ++i)
    {
        auto value = base64UrlValue (text[i]);

        if (value < 0)
            return false;

        accumulator = ((accumulator << 6) | static_cast<std::uint32_t> (value)) & 0xFFFFu;
        pendingBits += 6;

        if (pendingBits >= 8)
        {
            pendingBits -= 8;
            bytes.push_back (static_cast<std::uint8_t> (accumulator >> pendingBits));
        }
    }

    out = std::move (bytes);
    return true;
}

bool isValidUtf8 (const std::uint8_t* bytes, std::size_t size) noexcept
{
    std::size_t i = 0;

    while (i < size)
    {
        const auto first = bytes[i];

        if (first >= 0x01 && first <= 0x7F)
        {
            ++i;
            continue;
        }

        std::size_t length = 0;
        std::uint8_t secondLow = 0x80, secondHigh = 0xBF;

        if (inRange (first, 0xC2, 0xDF))      length = 2;
        else if (first == 0xE0)               { length = 3; secondLow = 0xA0; }
        else if (first == 0xED)               { length = 3; secondHigh = 0x9F; }
        else if (inRange (first, 0xE1, 0xEF)) length = 3;
        else if (first == 0xF0)               { length = 4; secondLow = 0x90; }
        else if (inRange (first, 0xF1, 0xF3)) length = 4;
        else if (first == 0xF4)               { length = 4; secondHigh = 0x8F; }
        else                                  return false; // 00, 80 to C1, F5 to FF

        if (size - i < length || ! inRange (bytes[i + 1], secondLow, secondHigh))
            return false;

        for (std::size_t k = 2; k < length; ++k)
            if (! inRange (bytes[i + k], 0x80, 0xBF))
                return false;

        i += length;
    }

    return true;
}
} // namespace korvale::manager
