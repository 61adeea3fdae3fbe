// SPDX-License-Identifier: GPL-3.0-or-later
#include "manager/core/SignedEnvelope.h"

#include "manager/core/Base64Url.h"
#include "manager/core/Ed25519.h"
#include "manager/core/JsonReader.h"
#include "platform/Utf8.h"

#include <vector>

namespace korvale::manager
{
namespace
{
// Builds a failed result carrying one of the failure codes listed for VerifyResult.
VerifyResult fail (const char* code) { return { false, code }; }

// Checks run in a fixed order: size, JSON shape, key id, field presence, signature length,
// signature, then payload decoding and UTF-8. So payload bytes are decoded only after the
// signature has matched.
VerifyResult verify (const juce::String& envelope, const SigningKeyTable& keys, juce::String& payload)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*> (envelope.toRawUTF8());
    auto size = envelope.getNumBytesAsUTF8();

    // A leading UTF-8 byte-order mark is skipped before the size check. A 65539-byte envelope that
    // starts with one is therefore measured as 65536 and accepted.
    if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
    {
        bytes += 3;
        size -= 3;
    }

    if (size > maxEnvelopeBytes)
        return fail ("malformed");

    JsonValue root;

    if (! parseJson (bytes, size, root) || root.kind != JsonValue::Kind::object)
        return fail ("malformed");

    const auto* kid = root.findString ("kid");

    // A missing or non-string "kid" is reported like an id absent from keys.
    if (kid == nullptr)
        return fail ("unknown_kid");

    const auto key = keys.find (kid->text);

    if (key == keys.end())
        return fail ("unknown_kid");

    const auto* encodedPayload = root.findString ("payload");
    const auto* encodedSignature = root.findString ("sig");

    if (encodedPayload == nullptr || encodedSignature == nullptr)
        return fail ("malformed");

    std::vector<std::uint8_t> signature;

    // Ed25519 signatures are exactly 64 bytes, so any other decoded length fails before
    // verification.
    if (! decodeBase64 (encodedSignature->text, signature) || signature.size() != 64)
        return fail ("bad_signature");

    // The signature covers the payload's base64 text, not the decoded document.
    const auto& signedText = encodedPayload->text;

    if (! verifyEd25519 (signature.data(), key->second.data(),
                         reinterpret_cast<const std::uint8_t*> (signedText.toRawUTF8()),
                         signedText.getNumBytesAsUTF8()))
        return fail ("bad_signature");

    std::vector<std::uint8_t> document;

    // The payload is signed but still has to decode; failure here counts as malformed, not as a
    // bad signature.
    if (! decodeBase64 (signedText, document))
        return fail ("malformed");

    // Only well-formed UTF-8 becomes the payload text.
    if (! kv::platform::isWellFormedUtf8 (reinterpret_cast<const char*> (document.data()), document.size()))
        return fail ("malformed");

    payload = juce::String::fromUTF8 (reinterpret_cast<const char*> (document.data()),
                                      static_cast<int> (document.size()));
    return { true, "ok" };
}
} // namespace

VerifyResult verifySignedEnvelope (const juce::String& envelope, const SigningKeyTable& keys,
                                   juce::String& payload)
{
    // Cleared first so that every failure path, including an exception, leaves payload empty.
    payload.clear();

    try
    {
        auto result = verify (envelope, keys, payload);

        if (! result.ok)
            payload.clear();

        return result;
    }
    catch (...)
    {
        // Any exception from parsing or decoding becomes "malformed", which keeps the no-throw
        // promise.
        payload.clear();
        return fail ("malformed");
    }
}
} // namespace korvale::manager
