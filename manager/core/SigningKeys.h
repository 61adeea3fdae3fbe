// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>

namespace korvale::manager
{
using PublicKey = std::array<std::uint8_t, 32>;

/** Orders key ids by their exact text (letter case matters). */
struct ExactStringLess
{
    bool operator() (const juce::String& a, const juce::String& b) const noexcept
    {
        return a.compare (b) < 0;
    }
};

/** Key id to Ed25519 public key of every update-signing key the Manager trusts. */
using SigningKeyTable = std::map<juce::String, PublicKey, ExactStringLess>;

/** One entry of a key list compiled into the program. */
struct BuiltInSigningKey
{
    const char* kid; // zero-terminated ASCII; null marks an entry to skip
    std::uint8_t key[32];
};

/** Builds a table from entries in order: entries without a key id are
    skipped, a later entry replaces an earlier one with the same id. [any thread] */
SigningKeyTable buildSigningKeyTable (const BuiltInSigningKey* entries, std::size_t count);

/** The process-wide table of the keys this build was configured with (the
    build setting KORVALE_MANAGER_SIGNING_KEYS), built on first use and never
    changed. Empty unless a release build was given its key. [any thread] */
const SigningKeyTable& signingKeys();
} // namespace korvale::manager
