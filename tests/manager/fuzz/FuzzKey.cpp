// SPDX-License-Identifier: GPL-3.0-or-later
#include "FuzzKey.h"

#include <sodium.h>

#include <cstdlib>

namespace korvale::manager::fuzz
{
namespace
{
// Uses the URL-safe alphabet without padding, the form the envelope's payload and sig fields use.
std::string base64Url (const unsigned char* bytes, std::size_t size)
{
    // The length libsodium reports leaves room for a terminating NUL. After encoding, the string
    // is cut at that NUL.
    std::string out (sodium_base64_encoded_len (size, sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
    sodium_bin2base64 (out.data(), out.size(), bytes, size, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    out.resize (std::char_traits<char>::length (out.c_str()));
    return out;
}
} // namespace

FuzzKey::FuzzKey()
{
    if (sodium_init() < 0)
        std::abort();

    // A fixed seed yields the same key pair in every run. Envelopes written once as seeds
    // therefore still verify when the fuzzer loads them later.
    std::array<std::uint8_t, crypto_sign_SEEDBYTES> seed {};
    seed.fill (0x5A);
    PublicKey publicKey {};
    crypto_sign_seed_keypair (publicKey.data(), secretKey.data(), seed.data());
    table[juce::String ("f01")] = publicKey;
}

std::string FuzzKey::envelope (const std::string& document) const
{
    const auto payload = base64Url (reinterpret_cast<const unsigned char*> (document.data()), document.size());
    unsigned char signature[crypto_sign_BYTES];
    // The signature covers the base64url text of the payload exactly as it appears in the
    // envelope, not the raw document bytes.
    crypto_sign_detached (signature, nullptr, reinterpret_cast<const unsigned char*> (payload.data()),
                          payload.size(), secretKey.data());
    return R"({"kid":"f01","payload":")" + payload + R"(","sig":")" + base64Url (signature, sizeof (signature)) + "\"}";
}

const FuzzKey& fuzzKey()
{
    // Built once on first use, so sodium_init runs before any envelope is made and every fuzz
    // input shares one key table.
    static const FuzzKey key;
    return key;
}
} // namespace korvale::manager::fuzz
