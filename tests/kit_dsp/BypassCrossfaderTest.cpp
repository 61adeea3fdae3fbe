// SPDX-License-Identifier: GPL-3.0-or-later
#include "kit/dsp/BypassCrossfader.h"

#include <gtest/gtest.h>

#include <limits>
#include <numeric>
#include <vector>

namespace
{
// Every sample is overwritten with this marker as the "processing" step, so any output that
// differs from it came through the dry path.
constexpr float processedValue = 99.0f;

// Runs `input` through capture -> "processing" (every sample set to a marker)
// -> crossfade, in sub-blocks of the given lengths (cycled), and returns the
// output of channel 0.
std::vector<float> runBlocks (kv::BypassCrossfader& fader, const std::vector<float>& input,
                              const std::vector<int>& pattern, int channels = 1)
{
    std::vector<float> out;
    size_t pos = 0, step = 0;
    while (pos < input.size())
    {
        // Block lengths cycle through the pattern and the last is cut to what remains; { 1000, 24
        // } on 5000 samples gives four 1000/24 pairs, then 904.
        const int n = (int) std::min<size_t> ((size_t) pattern[step++ % pattern.size()], input.size() - pos);
        juce::AudioBuffer<float> buffer (channels, n);
        for (int c = 0; c < channels; ++c)
            std::copy_n (input.begin() + (long) pos, n, buffer.getWritePointer (c));
        // The dry copy must be taken before the buffer is overwritten, because crossfade reads it
        // afterwards.
        fader.captureDry (buffer, 0, n, channels);
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), processedValue, n);
        fader.crossfade (buffer, 0, n, channels);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
        pos += (size_t) n;
    }
    return out;
}

// Values start at 1, so an output of 0 can only be silence from the delay line.
std::vector<float> ramp (size_t n)
{
    std::vector<float> v (n);
    std::iota (v.begin(), v.end(), 1.0f);
    return v;
}
} // namespace

TEST (BypassCrossfader, BypassedOutputIsInputDelayedByExactlyTheLatency)
{
    // The patterns mix tiny and large blocks, so the delay must hold across any block split. A
    // latency of 1440 is larger than the 1024-sample prepared block.
    const std::vector<std::vector<int>> patterns { { 1024 }, { 64 }, { 1, 2, 3, 500, 1024, 7 }, { 1000, 24 } };
    for (int latency : { 0, 1, 1440 })
        for (const auto& pattern : patterns)
        {
            SCOPED_TRACE (testing::Message() << "latency " << latency << ", first block " << pattern[0]);
            kv::BypassCrossfader fader;
            // With the last argument true, the output is dry from the first sample: 0 for the
            // first latency samples, then the input shifted by exactly latency.
            fader.prepare (48000.0, 2, latency, 1024, true);
            const auto input = ramp (5000);
            const auto out = runBlocks (fader, input, pattern, 2);
            ASSERT_EQ (out.size(), input.size());
            for (size_t i = 0; i < out.size(); ++i)
                ASSERT_EQ (out[i], i < (size_t) latency ? 0.0f : input[i - (size_t) latency]) << "sample " << i;
        }
}

TEST (BypassCrossfader, RePrepareStartsTheDryPathFromSilence)
{
    kv::BypassCrossfader fader;
    fader.prepare (48000.0, 1, 100, 1024, true);
    runBlocks (fader, ramp (300), { 64 });
    // The second prepare must clear the delay line. The 300 earlier samples do not come back:
    // outputs 0..99 are 0, and sample 100 is the new ramp's first value, 1.
    fader.prepare (48000.0, 1, 100, 1024, true);
    const auto out = runBlocks (fader, ramp (200), { 64 });
    for (size_t i = 0; i < 100; ++i)
        ASSERT_EQ (out[i], 0.0f);
    EXPECT_EQ (out[100], 1.0f);
}

TEST (BypassCrossfader, RampIsLinearOverTenMilliseconds)
{
    // A rate kv::servableRate does not keep (1000 Hz or less, an unset 0 and a
    // denormal among them) counts as 48 kHz; one just above 1000 Hz is kept.
    struct Case { double rate; int steps; };
    // A ramp lasts 10 ms at the rate: 44100 gives 441 steps, 1001 gives 10 and 2000 gives 20.
    // Rates at or below 1000 Hz use 48000 and so take 480 steps.
    for (auto [rate, steps] : { Case { 48000.0, 480 }, Case { 44100.0, 441 }, Case { 0.0, 480 },
                                Case { std::numeric_limits<double>::denorm_min(), 480 }, Case { 1.0, 480 },
                                Case { 1000.0, 480 }, Case { 1001.0, 10 }, Case { 2000.0, 20 } })
    {
        SCOPED_TRACE (rate);
        kv::BypassCrossfader fader;
        fader.prepare (rate, 1, 0, 1024, false);
        fader.bypassRamp.setTargetValue (1.0f);
        // dry = 0, processed = 99: the output is 99 * (1 - b).
        const auto out = runBlocks (fader, std::vector<float> (2000, 0.0f), { 256 });
        // The first output already carries one step, so sample k has b = (k+1)/steps; at 480
        // steps, sample 0 is 99 × 479/480. From sample steps-1 on, b is 1 and the output is 0.
        for (int k = 0; k < steps; ++k)
            ASSERT_NEAR (out[(size_t) k], processedValue * (1.0f - float (k + 1) / float (steps)), 1.0e-3f) << k;
        for (size_t k = (size_t) steps - 1; k < out.size(); ++k)
            ASSERT_EQ (out[k], 0.0f) << k;
    }
}

TEST (BypassCrossfader, ReversalMidRampRestartsFromTheCurrentMixWithFullLength)
{
    kv::BypassCrossfader fader;
    fader.prepare (48000.0, 1, 0, 1024, false);
    fader.bypassRamp.setTargetValue (1.0f);
    // 240 of 480 samples take b to 0.5. The reversal then spends a full 480 samples going from 0.5
    // to 0, so each step is 0.5/480 and sample k is 99 × (0.5 + 0.5 (k+1)/480).
    runBlocks (fader, std::vector<float> (240, 0.0f), { 240 }); // half way: b = 0.5
    fader.bypassRamp.setTargetValue (0.0f);
    const auto out = runBlocks (fader, std::vector<float> (600, 0.0f), { 100 });
    for (int k = 0; k < 480; ++k)
        ASSERT_NEAR (out[(size_t) k], processedValue * (0.5f + 0.5f * float (k + 1) / 480.0f), 1.0e-3f) << k;
    for (size_t k = 480; k < out.size(); ++k)
        ASSERT_EQ (out[k], processedValue); // settled at 0: processed signal untouched
}

TEST (BypassCrossfader, TouchesOnlyChannelsThatArePreparedAndPresent)
{
    kv::BypassCrossfader fader;
    // Prepared for two channels with a 3-sample latency, then run on a 4-channel buffer.
    fader.prepare (48000.0, 2, 3, 1024, true);

    juce::AudioBuffer<float> wide (4, 16);
    for (int c = 0; c < 4; ++c)
        juce::FloatVectorOperations::fill (wide.getWritePointer (c), float (c + 1), 16);
    fader.captureDry (wide, 0, 16, 4);
    for (int c = 0; c < 4; ++c)
        juce::FloatVectorOperations::fill (wide.getWritePointer (c), processedValue, 16);
    fader.crossfade (wide, 0, 16, 4);
    // Channel c held c + 1, so after the 3-sample delay, sample 3 is c + 1. Channels 2 and 3 lie
    // beyond the prepared count and keep the marker.
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (wide.getSample (c, 3), float (c + 1)) << c;
    for (int c = 2; c < 4; ++c)
        for (int k = 0; k < 16; ++k)
            ASSERT_EQ (wide.getSample (c, k), processedValue) << c;

    // The delay line for channel 0 still holds the last three 1.0 samples, so the first output is
    // 1.0 although the input is zero.
    juce::AudioBuffer<float> narrow (1, 8);
    narrow.clear();
    fader.captureDry (narrow, 0, 8, 1);
    fader.crossfade (narrow, 0, 8, 1);
    EXPECT_EQ (narrow.getSample (0, 0), 1.0f); // channel 0's delay line carried on
}

TEST (BypassCrossfader, SubBlockLongerThanPreparedNeverOverrunsItsBuffers)
{
    kv::BypassCrossfader fader;
    // Prepared for 64 samples but fed 200, only the first 64 are crossfaded: sample 63 keeps its
    // dry value and sample 64 keeps the marker.
    fader.prepare (48000.0, 1, 0, 64, true);
    juce::AudioBuffer<float> buffer (1, 200);
    for (int k = 0; k < 200; ++k)
        buffer.setSample (0, k, float (k));
    fader.captureDry (buffer, 0, 200, 1);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (0), processedValue, 200);
    fader.crossfade (buffer, 0, 200, 1);
    EXPECT_EQ (buffer.getSample (0, 63), 63.0f);
    EXPECT_EQ (buffer.getSample (0, 64), processedValue);
}

TEST (BypassCrossfader, DegenerateArgumentsCountAsZeroOrOne)
{
    kv::BypassCrossfader fader;
    // Negative channels and latency count as 0 and a zero block as 1. With no channels prepared,
    // the buffer's 5 passes through unchanged.
    fader.prepare (0.0, -3, -10, 0, true);
    EXPECT_EQ (fader.getNumChannels(), 0);
    EXPECT_EQ (fader.getLatency(), 0);
    EXPECT_EQ (fader.getMaximumBlock(), 1);
    juce::AudioBuffer<float> buffer (1, 1);
    buffer.setSample (0, 0, 5.0f);
    fader.captureDry (buffer, 0, 1, 1);
    fader.crossfade (buffer, 0, 1, 1);
    EXPECT_EQ (buffer.getSample (0, 0), 5.0f);
}
