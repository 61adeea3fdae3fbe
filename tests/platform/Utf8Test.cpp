// SPDX-License-Identifier: GPL-3.0-or-later
// The family's one UTF-8 rule and the cut of long texts that keeps to it.
// Part of the Linux and of the Windows platform tests.
#include "platform/Utf8.h"

#include "support/Utf8Cases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kv::platform
{
namespace
{
std::string hex (const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const unsigned char b : bytes)
        text += { digits[b >> 4], digits[b & 15], ' ' };
    return text;
}

TEST (Utf8, WellFormedOnly)
{
    for (const auto& c : kvtest::utf8Cases())
        EXPECT_EQ (isWellFormedUtf8 (c.bytes.data(), c.bytes.size()), c.wellFormed) << c.what << ": " << hex (c.bytes);
}

TEST (Utf8, CutAfterTheLastWholeCharacter)
{
    // Every limit across every well-formed row, and across text of
    // characters of each length: the longest start within the limit that
    // ends between two characters.
    auto texts = std::vector<std::string> { "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80z\xf4\x8f\xbf\xbf\xdf\xbf" };
    for (const auto& c : kvtest::utf8Cases())
        if (c.wellFormed)
            texts.push_back (c.bytes);

    for (const auto& text : texts)
        for (std::size_t limit = 0; limit <= text.size() + 1; ++limit)
        {
            const auto kept = utf8PrefixLength (text.data(), text.size(), limit);
            EXPECT_LE (kept, std::min (limit, text.size())) << hex (text) << "limit " << limit;
            EXPECT_TRUE (isWellFormedUtf8 (text.data(), kept)) << hex (text) << "limit " << limit;
            for (auto longer = kept + 1; longer <= std::min (limit, text.size()); ++longer)
                EXPECT_FALSE (isWellFormedUtf8 (text.data(), longer)) << hex (text) << "limit " << limit;
        }

    // Bytes that are not UTF-8 are never kept beyond the limit.
    const std::string continuations (6, '\x80');
    EXPECT_EQ (utf8PrefixLength (continuations.data(), continuations.size(), 4), 4u);
}
} // namespace
} // namespace kv::platform
