// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "manager/core/SigningKeys.h"

#include <array>
#include <cstdint>
#include <string>

namespace korvale::manager::fuzz
{
/** The fuzzers' own key pair, made from a fixed seed; trusted as "f01". */
struct FuzzKey
{
    FuzzKey();

    SigningKeyTable table;
    std::array<std::uint8_t, 64> secretKey {};

    /** A complete envelope around document, signed with this key. */
    std::string envelope (const std::string& document) const;
};

const FuzzKey& fuzzKey();
} // namespace korvale::manager::fuzz
