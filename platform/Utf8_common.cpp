// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Utf8.h"

namespace kv::platform
{
namespace
{
bool isContinuation (unsigned char c) noexcept
{
    return (c & 0xc0) == 0x80;
}
} // namespace

bool isWellFormedUtf8 (const char* bytes, std::size_t size) noexcept
{
    // The well-formed byte sequences of Unicode's table 3-7: each lead byte
    // admits one range for the byte after it, and every further byte is 80
    // to BF. Every other sequence is refused.
    const auto* b = reinterpret_cast<const unsigned char*> (bytes);
    for (std::size_t i = 0; i < size;)
    {
        const unsigned char lead = b[i];
        if (lead == 0)
            return false;
        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        std::size_t extra = 0;
        unsigned char low = 0x80, high = 0xbf; // the range of the second byte
        if (lead >= 0xc2 && lead <= 0xdf)
            extra = 1;
        else if (lead >= 0xe0 && lead <= 0xef)
            extra = 2;
        else if (lead >= 0xf0 && lead <= 0xf4)
            extra = 3;
        else
            return false; // a continuation byte, C0, C1 (only longer forms of ASCII) or F5 to FF

        if (lead == 0xe0)
            low = 0xa0; // below: a longer form of U+0000 to U+07FF
        else if (lead == 0xed)
            high = 0x9f; // above: the surrogates U+D800 to U+DFFF
        else if (lead == 0xf0)
            low = 0x90; // below: a longer form of U+0000 to U+FFFF
        else if (lead == 0xf4)
            high = 0x8f; // above: beyond U+10FFFF

        if (extra > size - i - 1 || b[i + 1] < low || b[i + 1] > high)
            return false;
        for (std::size_t k = 2; k <= extra; ++k)
            if (! isContinuation (b[i + k]))
                return false;
        i += extra + 1;
    }
    return true;
}

std::size_t utf8PrefixLength (const char* bytes, std::size_t size, std::size_t maxBytes) noexcept
{
    if (size <= maxBytes)
        return size;

    // The byte after the cut continues a character when it is a continuation
    // byte: step back to that character's lead byte (at most three steps in
    // well-formed text).
    const auto* b = reinterpret_cast<const unsigned char*> (bytes);
    std::size_t end = maxBytes;
    while (end > 0 && maxBytes - end < 3 && isContinuation (b[end]))
        --end;
    return isContinuation (b[end]) ? maxBytes : end;
}
} // namespace kv::platform
