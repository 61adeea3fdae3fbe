// SPDX-License-Identifier: GPL-3.0-or-later
#include "manager/core/Base64Url.h"

namespace korvale::manager
{
namespace
{
// Maps each character of the URL-safe alphabet to its 6-bit value. '+', '/', '=' and all other
// characters give -1, so padding fails the decode.
int base64UrlValue (char c) noexcept
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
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

    // One leftover character holds only 6 bits, less than a byte, so it cannot be valid; 2 and 3
    // leftover characters give 1 and 2 bytes.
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

        // Pending bits never exceed 12 before a byte is taken, so 16 bits hold them all. Example:
        // two characters of value 16 give 16, then 1040 with 12 bits pending, and the byte is 1040
        // >> 4 = 65.
        accumulator = ((accumulator << 6) | static_cast<std::uint32_t> (value)) & 0xFFFFu;
        pendingBits += 6;

        if (pendingBits >= 8)
        {
            pendingBits -= 8;
            bytes.push_back (static_cast<std::uint8_t> (accumulator >> pendingBits));
        }
    }

    // Low bits left after the last character are dropped without being checked.
    out = std::move (bytes);
    return true;
}
} // namespace korvale::manager
