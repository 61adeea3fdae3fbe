// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvale::manager
{
/** True once the crypto library has started; false when it could not start,
    in which case no signature verifies. [any thread] */
bool cryptoReady() noexcept;

/** Ed25519 (SHA-512, RFC 8032) check of a 64-byte signature over
    message[0 .. size) against a 32-byte public key. [any thread] */
bool verifyEd25519 (const std::uint8_t* signature, const std::uint8_t* publicKey,
                    const std::uint8_t* message, std::size_t size) noexcept;
} // namespace korvale::manager
