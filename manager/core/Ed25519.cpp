// SPDX-License-Identifier: GPL-3.0-or-later
#include "manager/core/Ed25519.h"

#include <sodium.h>

namespace korvale::manager
{
bool cryptoReady() noexcept
{
    // sodium_init is safe to call from several threads; the static makes it once.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

bool verifyEd25519 (const std::uint8_t* signature, const std::uint8_t* publicKey,
                    const std::uint8_t* message, std::size_t size) noexcept
{
    if (! cryptoReady())
        return false;

    return crypto_sign_verify_detached (signature, message, size, publicKey) == 0;
}
} // namespace korvale::manager
