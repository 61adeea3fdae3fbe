// SPDX-License-Identifier: GPL-3.0-or-later
#include "kit/dsp/ListenMixer.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace
{
// Fixture data: an output buffer and one listen signal per channel whose values differ at most
// samples, plus raw pointers into the listen vectors in the form `process` takes.
struct Signals
{
    juce::AudioBuffer<float> output;
    std::vector<std::vector<float>> listen;
    std::vector<const float*> pointers;

    Signals (int channels, int samples) : output (channels, samples)
    {
        for (int c = 0; c < channels; ++c)
        {
            listen.emplace_back ((size_t) samples);
            for (int k = 0; k < samples; ++k)
            {
                // Output follows 0.25·(k mod 7) − 0.5 + 0.1·c. For example, channel 1 at k = 3
                // gives 0.75 − 0.5 + 0.1 = 0.35, while the listen signal there is −0.3 + 0.15 =
                // −0.15.
                output.setSample (c, k, 0.25f * float (k % 7) - 0.5f + 0.1f * float (c));
                listen.back()[(size_t) k] = -0.3f + 0.05f * float (k % 11);
            }
        }
        // The pointers are collected only once every listen vector has been built.
        for (auto& l : listen)
            pointers.push_back (l.data());
    }
};
} // namespace

TEST (ListenMixer, SettledAtZeroIsBitIdenticalAndAtOneIsTheListenSignal)
{
    kv::ListenMixer mixer;
    mixer.prepare (48000.0);

    Signals s (2, 512);
    // A full copy, so the first pass can be compared bit for bit against the untouched input.
    const juce::AudioBuffer<float> before (s.output);
    mixer.process (s.output, 0, 512, 2, s.pointers.data());
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 512; ++k)
            ASSERT_EQ (s.output.getSample (c, k), before.getSample (c, k));

    // Sets both current and target to 1, so there is no fade: the next block must equal the listen
    // signal exactly.
    mixer.ramp.setCurrentAndTargetValue (1.0f);
    mixer.process (s.output, 0, 512, 2, s.pointers.data());
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 512; ++k)
            ASSERT_EQ (s.output.getSample (c, k), s.listen[(size_t) c][(size_t) k]);
}

TEST (ListenMixer, FadesLinearlyOverFifteenMilliseconds)
{
    // A rate kv::servableRate does not keep (1000 Hz or less, an unset 0 and a
    // denormal among them) counts as 48 kHz; one just above 1000 Hz is kept.
    struct Case { double rate; int steps; };
    // Steps are the fade length of 15 ms in samples. At 48000 that is 720; at 44100 it is 661.5,
    // truncated to 661; at 1001 it is 15.015, giving 15; at 2000 it is 30. Every unkept rate falls
    // back to 720.
    for (auto [rate, steps] : { Case { 48000.0, 720 }, Case { 44100.0, 661 }, Case { 0.0, 720 },
                                Case { std::numeric_limits<double>::denorm_min(), 720 }, Case { 1.0, 720 },
                                Case { 1000.0, 720 }, Case { 1001.0, 15 }, Case { 2000.0, 30 } })
    {
        SCOPED_TRACE (rate);
        kv::ListenMixer mixer;
        mixer.prepare (rate);
        mixer.ramp.setTargetValue (1.0f);

        juce::AudioBuffer<float> out (1, 1000);
        juce::FloatVectorOperations::fill (out.getWritePointer (0), 1.0f, 1000);
        std::vector<float> zeros (1000, 0.0f);
        const float* listen[] { zeros.data() };
        mixer.process (out, 0, 1000, 1, listen);

        // The ramp advances before the first sample is mixed, so sample k carries weight 1 −
        // (k+1)/steps. For 720 steps, sample 0 is 1 − 1/720 and sample 719 is exactly 0.
        for (int k = 0; k < steps; ++k)
            ASSERT_NEAR (out.getSample (0, k), 1.0f - float (k + 1) / float (steps), 1.0e-4f) << k;
        // Starts at steps − 1, so the last ramp sample must already be exactly zero, with no
        // residue after the fade.
        for (int k = steps - 1; k < 1000; ++k)
            ASSERT_EQ (out.getSample (0, k), 0.0f) << k;
    }
}
