// SPDX-License-Identifier: GPL-3.0-or-later
#include "manager/core/SigningKeys.h"

#include <algorithm>

namespace korvale::manager
{
SigningKeyTable buildSigningKeyTable (const BuiltInSigningKey* entries, std::size_t count)
{
    SigningKeyTable table;

    for (std::size_t i = 0; i < count; ++i)
    {
        const auto& entry = entries[i];

        // Entries whose kid is null or an empty string are skipped.
        if (entry.kid == nullptr || entry.kid[0] == 0)
            continue;

        PublicKey key {};
        std::copy (std::begin (entry.key), std::end (entry.key), key.begin());
        // operator[] overwrites an existing entry, so for a repeated id the last entry wins.
        table[juce::String (entry.kid)] = key;
    }

    return table;
}
} // namespace korvale::manager
