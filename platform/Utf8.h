// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>

/** The family's one rule for which bytes from outside are text: every reader
    of outside bytes (the kit's documents, the Manager's signed payload, the
    install record, the instance channel) checks them here before JUCE turns
    them into a String. Needs nothing but the standard library, so that the
    fuzz builds compile it alone. [any thread] */
namespace kv::platform
{
/** Whether size bytes are well-formed UTF-8 (RFC 3629; Unicode's table
    3-7): every character in its shortest form, no surrogate (U+D800 to
    U+DFFF), nothing above U+10FFFF, and no zero byte. No text is empty.
    JUCE's own check (CharPointer_UTF8::isValidString) takes the longer
    forms and the surrogates, and stops at a zero byte; JUCE's decoder
    reads a longer form such as E0 80 BC as the character it encodes ('<'),
    so text that passes holds markup characters only as the ASCII bytes a
    byte-wise scanner sees; and JUCE's String functions that step over
    characters take a lead byte's word for its length, running past the end
    of a character cut short. */
bool isWellFormedUtf8 (const char* bytes, std::size_t size) noexcept;

/** How many of size bytes of UTF-8 to keep so that at most maxBytes are
    kept and no character is cut: size when it is at most maxBytes, else
    maxBytes less the start of a character that would straddle the limit
    (the cut then comes after the last whole character). For bytes that
    are not well-formed, some length of at most maxBytes. [any thread] */
std::size_t utf8PrefixLength (const char* bytes, std::size_t size, std::size_t maxBytes) noexcept;
} // namespace kv::platform
