// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "manager/core/SigningKeys.h"

#include <juce_core/juce_core.h>

#include <cstddef>

namespace korvale::manager
{
/** Largest envelope accepted, not counting a leading UTF-8 byte-order mark. */
constexpr std::size_t maxEnvelopeBytes = 65536;

/** ok with code "ok", or a failure code: "malformed", "unknown_kid" or
    "bad_signature". */
struct VerifyResult
{
    bool ok = false;
    juce::String code;
};

/** Checks a signed envelope: a JSON object with "kid" (a key id of keys),
    "payload" (the document in URL-safe base64 without padding) and "sig"
    (the Ed25519 signature over the payload's base64 text, same encoding).
    On success payload receives the decoded document; on any failure it is
    empty. Never throws. [any thread] */
VerifyResult verifySignedEnvelope (const juce::String& envelope, const SigningKeyTable& keys,
                                   juce::String& payload);
} // namespace korvale::manager
