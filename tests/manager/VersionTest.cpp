// SPDX-License-Identifier: GPL-3.0-or-later
#include "manager/core/Version.h"

#include <gtest/gtest.h>

namespace korvale::manager
{
namespace
{
// The strict form is three dot-separated decimal fields, each 0 to 99999, with no leading zero
// unless the field is exactly "0", and no sign, space or extra dot. "100000.0.0" fails only on the
// upper bound.
TEST (Version, ParseRule)
{
    struct Case { const char* text; bool ok; int major, minor, patch; };
    const Case cases[] = {
        { "1.2.3", true, 1, 2, 3 },
        { "0.0.0", true, 0, 0, 0 },
        { "99999.99999.99999", true, 99999, 99999, 99999 },
        { "10.0.20", true, 10, 0, 20 },
        { "1.2", false, 0, 0, 0 },
        { "1.2.3.4", false, 0, 0, 0 },
        { "01.2.3", false, 0, 0, 0 },
        { "1.02.3", false, 0, 0, 0 },
        { "1.2.00", false, 0, 0, 0 },
        { "1..2", false, 0, 0, 0 },
        { ".1.2.3", false, 0, 0, 0 },
        { "1.2.3.", false, 0, 0, 0 },
        { "1.2.a", false, 0, 0, 0 },
        { "100000.0.0", false, 0, 0, 0 },
        { " 1.2.3", false, 0, 0, 0 },
        { "1.2.-3", false, 0, 0, 0 },
        { "", false, 0, 0, 0 },
        { "...", false, 0, 0, 0 },
    };

    for (const auto& c : cases)
    {
        // The outputs start at -1, so a parse that reports success without writing a field fails
        // the checks below. On failure the outputs are not checked at all.
        int major = -1, minor = -1, patch = -1;
        EXPECT_EQ (parseVersion (c.text, major, minor, patch), c.ok) << c.text;

        if (c.ok)
        {
            EXPECT_EQ (major, c.major) << c.text;
            EXPECT_EQ (minor, c.minor) << c.text;
            EXPECT_EQ (patch, c.patch) << c.text;
        }
    }
}

// The result is the sign of a minus b, compared field by field as numbers. "1.10.0" beats "1.9.9"
// because 10 > 9, where text order would say the opposite. Text that does not parse counts as
// 0.0.0, so two broken texts compare equal.
TEST (Version, Compare)
{
    struct Case { const char* a; const char* b; int expected; };
    const Case cases[] = {
        { "1.10.0", "1.9.9", 1 },
        { "1.9.9", "1.10.0", -1 },
        { "1.2.3", "1.2.3", 0 },
        { "2.0.0", "1.99999.99999", 1 },
        { "1.0.6", "1.0.5", 1 },
        { "0.0.1", "1.2", 1 },       // a broken text counts as 0.0.0
        { "0.0.0", "01.2.3", 0 },
        { "1.2.3.4", "", 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (compareVersions (c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

// This check is looser than parseVersion: leading zeros pass. It still needs exactly three fields
// of at most five digits each, so "123456" fails.
TEST (Version, PluginVersionsAllowLeadingZeros)
{
    EXPECT_TRUE (isPluginVersion ("01.02.03"));
    EXPECT_TRUE (isPluginVersion ("00000.0.99999"));
    EXPECT_FALSE (isPluginVersion ("1.2"));
    EXPECT_FALSE (isPluginVersion ("1.2.3.4"));
    EXPECT_FALSE (isPluginVersion ("1.2.123456"));
    EXPECT_FALSE (isPluginVersion ("1.2."));
    EXPECT_FALSE (isPluginVersion ("1.2.x"));
}
} // namespace
} // namespace korvale::manager
