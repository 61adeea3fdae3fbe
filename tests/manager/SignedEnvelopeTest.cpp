// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestSigner.h"

#include "manager/core/Base64Url.h"
#include "manager/core/Ed25519.h"
#include "manager/core/SignedEnvelope.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvale::manager
{
namespace
{
using test::encodeBase64Url;
using test::makeEnvelope;
using test::TestSigner;

// The non-ASCII bytes in notes check that the payload comes back byte for byte.
const std::string document = R"({"fmt":1,"kind":"korvale-update","notes":"caf)" "\xC3\xA9" R"("})";

VerifyResult verify (const std::string& envelope, const SigningKeyTable& keys, juce::String& payload)
{
    // Filled first so a test can see that a rejection clears it.
    payload = "left over";
    // Converted with its byte length, so an envelope is read as UTF-8 whatever bytes it holds.
    return verifySignedEnvelope (juce::String::fromUTF8 (envelope.data(), (int) envelope.size()), keys, payload);
}

TEST (SignedEnvelope, AcceptsValidEnvelopeWithOrWithoutBom)
{
    TestSigner signer;
    const auto envelope = signer.envelope (document);

    // A leading BOM and whitespace around the envelope are both accepted.
    for (const auto& text : { envelope, "\xEF\xBB\xBF" + envelope, " \r\n" + envelope + "\t\n" })
    {
        juce::String payload;
        const auto result = verify (text, signer.table(), payload);
        EXPECT_TRUE (result.ok) << text;
        EXPECT_EQ (result.code, "ok");
        EXPECT_EQ (payload.toStdString(), document);
    }
}

TEST (SignedEnvelope, SizeLimitExcludesBom)
{
    TestSigner signer;
    auto atLimit = signer.envelope (document);
    // Spaces pad the envelope to maxEnvelopeBytes exactly; the assert pins that limit at 65536.
    atLimit.append (maxEnvelopeBytes - atLimit.size(), ' ');
    ASSERT_EQ (atLimit.size(), 65536u);

    juce::String payload;
    EXPECT_TRUE (verify (atLimit, signer.table(), payload).ok);
    // The three BOM bytes do not count toward the limit.
    EXPECT_TRUE (verify ("\xEF\xBB\xBF" + atLimit, signer.table(), payload).ok);

    // One byte over the limit is malformed, and the payload is left empty.
    const auto result = verify (atLimit + " ", signer.table(), payload);
    EXPECT_EQ (result.code, "malformed");
    EXPECT_TRUE (payload.isEmpty());
}

struct RejectCase
{
    const char* name;
    std::string envelope;
    const char* code;
};

TEST (SignedEnvelope, RejectTable)
{
    TestSigner signer;
    const auto table = signer.table ("t01");
    const auto payload = encodeBase64Url (document);
    // The signature is made over the payload's base64url text, which is what the envelope carries.
    const auto sig = signer.sign (payload);
    const auto valid = makeEnvelope ("t01", payload, sig);

    // The signature over a text that is not base64 verifies but does not decode.
    const std::string notBase64 = "not base64!";
    // Documents that are not acceptable UTF-8, correctly signed.
    auto signedDocument = [&signer] (const std::string& bytes) { return signer.envelope (bytes); };
    // Another signature of 64 bytes that does not belong to this payload.
    const auto otherSig = signer.sign (payload + "A");
    // Swap one payload character for another one of the alphabet.
    auto tampered = payload;
    // Swapping to A or B keeps the payload valid base64url, so only the signature check can fail.
    tampered[10] = tampered[10] == 'A' ? 'B' : 'A';

    // The checks run in order: envelope JSON (malformed), kid lookup, exact and case-sensitive
    // (unknown_kid), payload and sig as strings (malformed), signature (bad_signature), then
    // payload decoding and UTF-8 (malformed); a 64-byte signature is 86 characters, so 84 give 63
    // bytes and 87 give 65.
    const RejectCase cases[] = {
        { "not JSON", "{\"kid\":", "malformed" },
        { "trailing text", valid + "x", "malformed" },
        { "top-level array", "[" + valid + "]", "malformed" },
        { "top-level string", "\"t01\"", "malformed" },
        { "kid absent, nothing else", "{}", "unknown_kid" },
        { "kid absent", R"({"payload":")" + payload + R"(","sig":")" + sig + "\"}", "unknown_kid" },
        { "kid null", R"({"kid":null,"payload":")" + payload + R"(","sig":")" + sig + "\"}", "unknown_kid" },
        { "kid a number", R"({"kid":1,"payload":")" + payload + R"(","sig":")" + sig + "\"}", "unknown_kid" },
        { "kid in other letter case", makeEnvelope ("T01", payload, sig), "unknown_kid" },
        { "kid unknown", makeEnvelope ("k99", payload, sig), "unknown_kid" },
        { "last of two kids unknown", R"({"kid":"t01","kid":"zzz","payload":")" + payload + R"(","sig":")" + sig + "\"}", "unknown_kid" },
        { "payload missing", R"({"kid":"t01","sig":")" + sig + "\"}", "malformed" },
        { "sig missing", R"({"kid":"t01","payload":")" + payload + "\"}", "malformed" },
        { "payload a number", R"({"kid":"t01","payload":5,"sig":")" + sig + "\"}", "malformed" },
        { "sig with +", makeEnvelope ("t01", payload, "+" + sig.substr (1)), "bad_signature" },
        { "sig with /", makeEnvelope ("t01", payload, "/" + sig.substr (1)), "bad_signature" },
        { "sig with = padding", makeEnvelope ("t01", payload, sig + "=="), "bad_signature" },
        { "sig of 63 bytes", makeEnvelope ("t01", payload, sig.substr (0, 84)), "bad_signature" },
        { "sig of 65 bytes", makeEnvelope ("t01", payload, sig + "A"), "bad_signature" },
        { "other signature", makeEnvelope ("t01", payload, otherSig), "bad_signature" },
        { "payload changed by one character", makeEnvelope ("t01", tampered, sig), "bad_signature" },
        { "valid signature over non-base64 payload", makeEnvelope ("t01", notBase64, signer.sign (notBase64)), "malformed" },
        { "document with zero byte", signedDocument (std::string ("{\"a\":\"\0\"}", 9)), "malformed" },
        { "document with overlong encoding", signedDocument ("\xC0\x80"), "malformed" },
        { "document with encoded surrogate", signedDocument ("\xED\xA0\x80"), "malformed" },
        { "document above U+10FFFF", signedDocument ("\xF4\x90\x80\x80"), "malformed" },
        { "document cut inside a sequence", signedDocument ("ok\xE2\x82"), "malformed" },
    };

    for (const auto& c : cases)
    {
        juce::String out;
        const auto result = verify (c.envelope, table, out);
        // Every rejection leaves out empty, never partly filled.
        EXPECT_FALSE (result.ok) << c.name;
        EXPECT_EQ (result.code, c.code) << c.name;
        EXPECT_TRUE (out.isEmpty()) << c.name;
    }
}

TEST (SignedEnvelope, LastKidWinsAndOnlyTrustedKeysVerify)
{
    // Two signers with different keys; both tables use the same kid.
    TestSigner signer (7), stranger (9);
    const auto payload = encodeBase64Url (document);
    // Of two kid members the last, t01, is looked up, so zzz is ignored.
    const auto envelope = R"({"kid":"zzz","kid":"t01","payload":")" + payload + R"(","sig":")" + signer.sign (payload) + "\"}";
    juce::String out;
    EXPECT_TRUE (verify (envelope, signer.table(), out).ok);

    // Same kid, but the table holds another key.
    EXPECT_EQ (verify (envelope, stranger.table(), out).code, "bad_signature");
    // An empty table trusts nothing.
    EXPECT_EQ (verify (envelope, {}, out).code, "unknown_kid");
}

TEST (Ed25519, Rfc8032TestOne)
{
    auto hex = [] (const char* text) {
        std::vector<std::uint8_t> bytes;
        // Two hex digits make one byte, read until the terminating zero; the text must have an
        // even length.
        for (size_t i = 0; text[i] != 0; i += 2)
            bytes.push_back ((std::uint8_t) std::stoi (std::string (text + i, 2), nullptr, 16));
        return bytes;
    };
    const auto publicKey = hex ("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
    auto signature = hex ("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555"
                          "fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b");

    // cryptoReady has to succeed before verifyEd25519 is called.
    ASSERT_TRUE (cryptoReady());
    // The message is empty, passed as null with length 0.
    EXPECT_TRUE (verifyEd25519 (signature.data(), publicKey.data(), nullptr, 0));

    const std::uint8_t oneByte = 0;
    // One extra zero byte of message makes verification fail.
    EXPECT_FALSE (verifyEd25519 (signature.data(), publicKey.data(), &oneByte, 1));
    // Flipping one bit of the signature fails as well.
    signature[0] ^= 1;
    EXPECT_FALSE (verifyEd25519 (signature.data(), publicKey.data(), nullptr, 0));
}

TEST (Base64Url, Decoding)
{
    struct Case { const char* text; bool ok; std::vector<std::uint8_t> bytes; };
    // Only unpadded base64url is accepted: a length leaving one spare character (1, 5, 9) fails,
    // as do '+', '/', '=', spaces and non-ASCII.
    const Case cases[] = {
        { "", true, {} },
        { "A", false, {} },
        { "AAAAA", false, {} },
        { "AAAAAAAAA", false, {} },
        { "QQ", true, { 'A' } },
        { "QUI", true, { 'A', 'B' } },
        { "QUJD", true, { 'A', 'B', 'C' } },
        { "QR", true, { 'A' } },         // leftover bits dropped whatever their value
        { "-_-_", true, { 0xFB, 0xFF, 0xBF } },
        { "+/+/", false, {} },
        { "QQ==", false, {} },
        { "QU I", false, {} },
        { "QU\xC3\xA9", false, {} },
    };

    for (const auto& c : cases)
    {
        // Seeded with other bytes so each case shows out is replaced on success and emptied on
        // failure.
        std::vector<std::uint8_t> out { 1, 2, 3 };
        EXPECT_EQ (decodeBase64 (juce::String::fromUTF8 (c.text), out), c.ok) << c.text;
        EXPECT_EQ (out, c.bytes) << c.text;
    }
}

TEST (SigningKeys, TableFromEntries)
{
    const BuiltInSigningKey entries[] = {
        { "k01", { 1 } },
        { nullptr, { 2 } },
        { "", { 3 } },
        { "k02", { 4 } },
        { "k01", { 5 } },
    };
    // Entries with a null or empty kid are skipped, and a repeated kid keeps the later key, so k01
    // maps to the key starting with 5.
    const auto table = buildSigningKeyTable (entries, std::size (entries));
    ASSERT_EQ (table.size(), 2u);
    EXPECT_EQ (table.at ("k01")[0], 5);
    EXPECT_EQ (table.at ("k02")[0], 4);
}

TEST (SigningKeys, DefaultBuildTrustsNoKey)
{
#if KORVALE_BUILT_WITH_SIGNING_KEYS
    GTEST_SKIP() << "this build was configured with signing keys";
#else
    // Without configured keys the table is empty, so every envelope fails with unknown_kid, as the
    // empty-table case shows.
    EXPECT_TRUE (signingKeys().empty());
#endif
}
} // namespace
} // namespace korvale::manager
