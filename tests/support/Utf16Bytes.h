// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace kvtest
{
/** ASCII text as a UTF-16LE file holds it: the byte-order mark FF FE, then
    each character and a zero byte. */
inline std::string utf16leBytes (const std::string& ascii)
{
    std::string bytes = "\xff\xfe";
    for (const char c : ascii)
        bytes += { c, '\0' };
    return bytes;
}
} // namespace kvtest
