// SPDX-License-Identifier: GPL-3.0-or-later
// Bad input for the signal chains, as a broken plug-in or host upstream hands
// it over, and the check that a chain comes through it unharmed.
//
// Each burst goes into its own stretch of digital silence in an otherwise
// ordinary signal; the reference is the same signal without the bursts. Both
// plug-ins take bad samples as silence, so once a burst has passed the output
// must equal the reference again: any state that kept something of it (a
// NaN, an overflow, a restarted suppressor) shows up as a difference.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace kvtest
{
struct SignalBurst
{
    const char* name;
    float value;
    int length; // samples; a run crosses frame and block borders
};

inline const std::vector<SignalBurst>& signalBursts()
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float denormal = std::numeric_limits<float>::denorm_min() * 1000.0f;
    static const std::vector<SignalBurst> bursts {
        { "one NaN", nan, 1 },           { "one +Inf", inf, 1 },          { "one -Inf", -inf, 1 },
        { "one 3e38", 3.0e38f, 1 },      { "one -2e38", -2.0e38f, 1 },    { "run of NaN", nan, 700 },
        { "run of +Inf", inf, 700 },     { "run of -Inf", -inf, 700 },    { "run of 3e38", 3.0e38f, 700 },
        { "run of denormals", denormal, 700 },
    };
    return bursts;
}

/** Where the bursts go: burst k at first + k * spacing, inside silence from
    lead samples before it to gap samples after that. */
struct BurstLayout
{
    static constexpr int lead = 100, gap = 1000;

    int first = 0;
    int spacing = 0;

    int start (size_t k) const { return first + (int) k * spacing; }
    /** Samples a signal needs to hold every burst and the settling after the last. */
    int length() const { return start (signalBursts().size()); }

    /** Digital silence where the bursts go, in the signal and its reference alike. */
    template <typename Samples>
    void silence (Samples& x) const
    {
        for (size_t k = 0; k < signalBursts().size(); ++k)
            for (int i = start (k) - lead; i < start (k) - lead + gap; ++i)
                x[(size_t) i] = 0.0f;
    }

    template <typename Samples>
    void insert (Samples& x) const
    {
        for (size_t k = 0; k < signalBursts().size(); ++k)
            for (int i = 0; i < signalBursts()[k].length; ++i)
                x[(size_t) (start (k) + i)] = signalBursts()[k].value;
    }

    /** For buffers of several channels (anything with getNumChannels and
        getWritePointer): silences where the bursts go on every channel of
        `clean` and returns a copy with the bursts in. */
    template <typename Buffer>
    Buffer silenceAndDamage (Buffer& clean) const
    {
        for (int c = 0; c < clean.getNumChannels(); ++c)
        {
            float* samples = clean.getWritePointer (c);
            silence (samples);
        }
        Buffer damaged (clean);
        for (int c = 0; c < damaged.getNumChannels(); ++c)
        {
            float* samples = damaged.getWritePointer (c);
            insert (samples);
        }
        return damaged;
    }

    /** expectRecovered for every channel of two buffers, which must be as
        long as the layout. */
    template <typename Buffer>
    void expectRecoveredChannels (const Buffer& out, const Buffer& reference, int delay, int settle, float tolerance,
                                  const std::string& where) const
    {
        ASSERT_EQ (out.getNumSamples(), length()) << where;
        ASSERT_EQ (reference.getNumSamples(), length()) << where;
        for (int c = 0; c < out.getNumChannels(); ++c)
            expectRecovered (out.getReadPointer (c), reference.getReadPointer (c), length(), delay, settle, tolerance,
                             (where + ", channel " + std::to_string (c)).c_str());
    }

    /** Expects out to be finite throughout and, from `settle` samples after
        each burst has come out (`delay` samples after it went in) until the
        next one comes out, within the tolerance of the reference. */
    template <typename A, typename B>
    void expectRecovered (const A& out, const B& reference, int count, int delay, int settle, float tolerance,
                          const char* where) const
    {
        for (int i = 0; i < count; ++i)
            if (! std::isfinite (out[(size_t) i]))
            {
                ADD_FAILURE() << where << ": sample " << i << " is " << out[(size_t) i];
                break;
            }
        for (size_t k = 0; k < signalBursts().size(); ++k)
        {
            const int to = std::min (count, start (k + 1) + delay);
            for (int i = start (k) + signalBursts()[k].length + delay + settle; i < to; ++i)
                if (! (std::fabs (out[(size_t) i] - reference[(size_t) i]) <= tolerance))
                {
                    ADD_FAILURE() << where << ", " << signalBursts()[k].name << ": sample " << i << " is "
                                  << out[(size_t) i] << " instead of " << reference[(size_t) i];
                    break;
                }
        }
    }
};
} // namespace kvtest
