// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cmath>

namespace kv
{
/** The largest magnitude a signal path takes in: +60 dBFS. No real signal
    comes near it, and with every sample at or below it no sum, filter state,
    drive or level in either plug-in can overflow. */
inline constexpr float maxSignalLevel = 1000.0f;

/** An input sample made safe for the signal chains: NaN, the infinities and
    finite samples beyond maxSignalLevel (a fault upstream, not audio) count as
    silence, exactly like a dropout, so no filter, delay, detector or
    suppressor state carries anything of them. Plain C++ so that the
    JUCE-free signal cores use it too. [any thread] */
inline float safeSample (float x) noexcept
{
    return std::fabs (x) <= maxSignalLevel ? x : 0.0f; // false for NaN
}

/** safeSample over count samples in place. [audio thread] */
inline void makeSafe (float* samples, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        samples[i] = safeSample (samples[i]);
}
} // namespace kv
