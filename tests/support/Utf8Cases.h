// SPDX-License-Identifier: GPL-3.0-or-later
// The one table of the family's UTF-8 rule (platform/Utf8.h): checked against
// the rule itself (tests/platform/Utf8Test.cpp) and against the kit's
// scanners, which refuse the whole document around every sequence the rule
// refuses (tests/kit_text).
#pragma once

#include <string>
#include <vector>

namespace kvtest
{
struct Utf8Case
{
    const char* what;
    std::string bytes;
    bool wellFormed;
};

inline const std::vector<Utf8Case>& utf8Cases()
{
    using namespace std::string_literals;
    static const std::vector<Utf8Case> cases {
        { "nothing", "", true },
        { "ASCII text", "plain ASCII \x7f", true },
        { "U+007F", "\x7f", true },
        { "U+0080", "\xc2\x80", true },
        { "U+07FF", "\xdf\xbf", true },
        { "U+0800", "\xe0\xa0\x80", true },
        { "U+20AC", "\xe2\x82\xac", true },
        { "U+D7FF", "\xed\x9f\xbf", true },
        { "U+E000", "\xee\x80\x80", true },
        { "U+FFFF", "\xef\xbf\xbf", true },
        { "U+10000", "\xf0\x90\x80\x80", true },
        { "U+1F600", "\xf0\x9f\x98\x80", true },
        { "U+10FFFF", "\xf4\x8f\xbf\xbf", true },
        // A zero byte: JUCE's text ends there.
        { "zero byte", "\0"s, false },
        { "zero byte inside text", "a\0b"s, false },
        // Longer forms than needed: JUCE's decoder reads them as the
        // character they encode, so "\xe0\x80\xbc" is a '<' to its parsers.
        { "U+0000 in two bytes", "\xc0\x80", false },
        { "'<' in two bytes", "\xc0\xbc", false },
        { "'/' in two bytes", "\xc0\xaf", false },
        { "U+007F in two bytes", "\xc1\xbf", false },
        { "'<' in three bytes", "\xe0\x80\xbc", false },
        { "'/' in three bytes", "\xe0\x80\xaf", false },
        { "'>' in three bytes", "\xe0\x80\xbe", false },
        { "'\"' in three bytes", "\xe0\x80\xa2", false },
        { "U+07FF in three bytes", "\xe0\x9f\xbf", false },
        { "'<' in four bytes", "\xf0\x80\x80\xbc", false },
        { "U+FFFF in four bytes", "\xf0\x8f\xbf\xbf", false },
        // Surrogates, and what lies beyond U+10FFFF.
        { "surrogate U+D800", "\xed\xa0\x80", false },
        { "surrogate U+DFFF", "\xed\xbf\xbf", false },
        { "surrogate pair", "\xed\xa0\xbd\xed\xb8\x80", false },
        { "U+110000", "\xf4\x90\x80\x80", false },
        { "lead F5", "\xf5\x80\x80\x80", false },
        { "lead F8", "\xf8\x88\x80\x80\x80", false },
        { "lead FF", "\xff", false },
        // Characters cut short or broken up: JUCE's String functions take a
        // lead byte's word for its length.
        { "lone continuation byte", "\x80", false },
        { "lead byte alone at the end", "a\xc3", false },
        { "three-byte character cut short", "\xe2\x82", false },
        { "four-byte character cut short", "\xf0\x9f\x98", false },
        { "ASCII in a continuation's place", "\xc3\x41", false },
        { "U+007F in a continuation's place", "\xc2\x7f", false },
        { "ASCII as the second of three bytes", "\xe2\x28\xa1", false },
        { "ASCII as the third of three bytes", "\xe2\x82\x28", false },
        { "ASCII as the fourth of four bytes", "\xf0\x9f\x98\x28", false },
    };
    return cases;
}
} // namespace kvtest
