// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "manager/core/SigningKeys.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <string>

namespace korvale::manager::test
{
/** Signs envelopes with a key pair made at test time from a fixed seed.
    Only tests ever see this key: it is handed to the code under test through
    a SigningKeyTable, never compiled into a build. */
class TestSigner
{
public:
    explicit TestSigner (std::uint8_t seedByte = 7);

    /** A table that trusts this signer's key under kid. */
    SigningKeyTable table (const juce::String& kid = "t01") const;

    /** The Ed25519 signature over the bytes of text, base64url without padding. */
    std::string sign (const std::string& text) const;

    /** {"kid":kid,"payload":base64url(document),"sig":...}. */
    std::string envelope (const std::string& document, const std::string& kid = "t01") const;

    PublicKey publicKey {};

private:
    std::array<std::uint8_t, 64> secretKey {};
};

/** URL-safe base64 without padding. */
std::string encodeBase64Url (const std::string& bytes);

/** A JSON envelope from already encoded parts. */
std::string makeEnvelope (const std::string& kid, const std::string& payload, const std::string& sig);
} // namespace korvale::manager::test
