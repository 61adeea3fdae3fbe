// SPDX-License-Identifier: GPL-3.0-or-later
// Noise moving slowly through the expander's knee at its default settings
// (threshold -45 dB, knee 6 dB), so that the gain law, the hold and the
// follower are all at work. Plain C++: the signal core's tests, which do not
// link JUCE, use it too.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace expander_test
{
/** length samples of channel c: white noise peaking at 0.006 (about -44 dBFS)
    whose level swells by +-90 % over about 12,500 samples, with a phase and a
    noise sequence of its own on each channel. The same on every platform. */
inline std::vector<float> kneeNoise (int channel, int length)
{
    std::vector<float> x ((size_t) (length > 0 ? length : 0));
    std::uint32_t state = 12345u + 7919u * (std::uint32_t) channel;
    for (size_t i = 0; i < x.size(); ++i)
    {
        state = state * 1664525u + 1013904223u;
        const float white = (float) (state >> 8) * (2.0f / 16777216.0f) - 1.0f;
        x[i] = 0.006f * (1.0f + 0.9f * (float) std::sin (0.0005 * (double) i + channel)) * white;
    }
    return x;
}

/** kneeNoise on every channel of a buffer (anything with getNumChannels,
    getNumSamples and getWritePointer). */
template <typename Buffer>
void fillWithKneeNoise (Buffer& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        const auto x = kneeNoise (c, buffer.getNumSamples());
        float* out = buffer.getWritePointer (c);
        for (size_t i = 0; i < x.size(); ++i)
            out[i] = x[i];
    }
}
} // namespace expander_test
