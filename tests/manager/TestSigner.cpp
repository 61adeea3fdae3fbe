// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestSigner.h"

#include <sodium.h>

#include <stdexcept>

namespace korvale::manager::test
{
TestSigner::TestSigner (std::uint8_t seedByte)
{
    if (sodium_init() < 0)
        throw std::runtime_error ("libsodium did not start");

    std::array<std::uint8_t, crypto_sign_SEEDBYTES> seed {};
    seed.fill (seedByte);
    crypto_sign_seed_keypair (publicKey.data(), secretKey.data(), seed.data());
}

SigningKeyTable TestSigner::table (const juce::String& kid) const
{
    return { { kid, publicKey } };
}

std::string TestSigner::sign (const std::string& text) const
{
    std::string signature (crypto_sign_BYTES, '\0');
    crypto_sign_detached (reinterpret_cast<unsigned char*> (signature.data()), nullptr,
                          reinterpret_cast<const unsigned char*> (text.data()), text.size(),
                          secretKey.data());
    return encodeBase64Url (signature);
}

std::string TestSigner::envelope (const std::string& document, const std::string& kid) const
{
    const auto payload = encodeBase64Url (document);
    return makeEnvelope (kid, payload, sign (payload));
}

std::string encodeBase64Url (const std::string& bytes)
{
    std::string out (sodium_base64_encoded_len (bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
    sodium_bin2base64 (out.data(), out.size(),
                       reinterpret_cast<const unsigned char*> (bytes.data()), bytes.size(),
                       sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    out.resize (std::char_traits<char>::length (out.c_str()));
    return out;
}

std::string makeEnvelope (const std::string& kid, const std::string& payload, const std::string& sig)
{
    return R"({"kid":")" + kid + R"(","payload":")" + payload + R"(","sig":")" + sig + R"("})";
}
} // namespace korvale::manager::test
