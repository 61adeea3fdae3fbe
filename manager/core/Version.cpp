// SPDX-License-Identifier: GPL-3.0-or-later
#include "manager/core/Version.h"

#include <array>

namespace korvale::manager
{
namespace
{
// Three groups of at most 5 digits plus two dots gives 17 characters; only parseVersion applies
// this limit.
constexpr int maxVersionLength = 17;
constexpr int maxGroupDigits = 5;

/** Splits text into exactly three groups of 1 to 5 digits. */
bool readThreeGroups (const juce::String& text, bool allowLeadingZeros, std::array<int, 3>& parts)
{
    std::array<int, 3> values {};
    int group = 0, digits = 0;
    bool leadingZero = false;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (c == '.')
        {
            if (digits == 0 || ++group > 2)
                return false;

            digits = 0;
            continue;
        }

        if (c < '0' || c > '9' || digits == maxGroupDigits)
            return false;

        // Only the first digit of a group decides leadingZero: "1.0.3" passes, while for "1.02.3"
        // the '2' comes with leadingZero set and fails unless allowLeadingZeros.
        if (digits == 0)
            leadingZero = c == '0';
        else if (leadingZero && ! allowLeadingZeros)
            return false;

        values[(size_t) group] = values[(size_t) group] * 10 + static_cast<int> (c - '0');
        ++digits;
    }

    // Exactly two dots and a non-empty last group: "1.2" and "1.2." fail here.
    if (group != 2 || digits == 0)
        return false;

    // The output is written only on success, so on failure the caller's values stay as they were.
    parts = values;
    return true;
}
} // namespace

bool parseVersion (const juce::String& text, int& major, int& minor, int& patch)
{
    std::array<int, 3> parts {};

    if (text.length() > maxVersionLength || ! readThreeGroups (text, false, parts))
        return false;

    major = parts[0];
    minor = parts[1];
    patch = parts[2];
    return true;
}

bool isPluginVersion (const juce::String& text)
{
    std::array<int, 3> parts {};
    return readThreeGroups (text, true, parts);
}

int compareVersions (const juce::String& a, const juce::String& b)
{
    std::array<int, 3> x {}, y {};

    // Invalid text compares as 0.0.0, so "abc" equals "0.0.0". Parts compare as numbers: "1.10.0"
    // against "1.9.9" gives 1, because 10 > 9.
    if (! parseVersion (a, x[0], x[1], x[2]))
        x = {};

    if (! parseVersion (b, y[0], y[1], y[2]))
        y = {};

    for (size_t i = 0; i < 3; ++i)
        if (x[i] != y[i])
            return x[i] < y[i] ? -1 : 1;

    return 0;
}
} // namespace korvale::manager
