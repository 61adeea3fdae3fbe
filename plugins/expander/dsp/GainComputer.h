// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

/** The static curve's settings, as the audio path uses them and the transfer
    view draws them. valid is 1 in every record the processor fills. */
struct TransferParams
{
    std::int32_t valid = 0;
    float threshold = -20.0f; // dB
    float ratio = 4.0f;
    float knee = 0.0f;        // dB, full width
    float range = 120.0f;     // dB, the deepest reduction
};

/** The expander's static gain law: the gain reduction in dB (>= 0) for a
    detector level in dBFS. Pure. [any thread] */
float GainComputer (const TransferParams& p, float levelDb) noexcept;

/** Linear gain of a reduction in dB; exactly 1 for a reduction of 0. [any thread] */
float reductionToGain (float reductionDb) noexcept;
