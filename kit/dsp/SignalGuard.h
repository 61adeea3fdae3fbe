// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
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
/** The highest host sample rate the plug-ins serve, the highest that audio
    interfaces offer. Every allocation and ramp length sized by a rate stays
    within what this rate, or the lowest rate served (just above 1000 Hz),
    needs. */
inline constexpr double maxSampleRate = 768000.0;

/** A host's sample rate as the plug-ins take it, the one rule both follow: a
    rate of 1000 Hz or less (0 for an unset rate, a negative or denormal one,
    1 Hz, 1000 Hz: no audio rate), one above maxSampleRate or one that is not
    a finite number cannot be served and counts as 48 kHz; every rate above
    1000 Hz up to maxSampleRate is kept. [any thread] */
inline double servableRate (double rate) noexcept
{
    return rate > 1000.0 && rate <= maxSampleRate ? rate : 48000.0; // false for NaN
}

/** One parameter's raw (plain) value as the audio path reads it. JUCE's
    parameters clamp what a host sends into their range, except NaN, which
    they store as it is: here a value that is not a finite number is replaced
    by the last finite value read, so it never reaches a ramp, a smoother or
    a coefficient. Starts from the value at attach time. */
class FiniteParameter
{
public:
    /** [message thread, constructor] */
    void attach (const std::atomic<float>* rawValue) noexcept
    {
        source = rawValue;
        last.store (std::isfinite (rawValue->load()) ? rawValue->load() : 0.0f);
    }

    /** The value, or the last finite value read when it is not finite.
        [audio thread] */
    float read() noexcept
    {
        const float value = source->load (std::memory_order_relaxed);
        if (std::isfinite (value))
        {
            last.store (value, std::memory_order_relaxed);
            return value;
        }
        return last.load (std::memory_order_relaxed);
    }

    /** The same without remembering anything, for readers beside the audio
        path (an editor's drawing). [any thread] */
    float peek() const noexcept
    {
        const float value = source->load (std::memory_order_relaxed);
        return std::isfinite (value) ? value : last.load (std::memory_order_relaxed);
    }

private:
    const std::atomic<float>* source = nullptr;
    std::atomic<float> last { 0.0f };
};
} // namespace kv
