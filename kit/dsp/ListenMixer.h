// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace kv
{
/** Fades the plug-in's output over 15 ms toward a second signal that the
    processor supplies (what it removes, or what its detector hears).
    ramp: 0 = normal output, 1 = the listen signal. The owner sets its target
    once per block. */
class ListenMixer
{
public:
    /** Gives the ramp 15 ms of steps (720 at 48 kHz, 661 at 44.1 kHz) and
        settles it at 0 (a rate kv::servableRate does not keep counts as
        48 kHz). [audio thread, prepareToPlay] */
    void prepare (double sampleRate) noexcept;

    /** Fades the sub-block toward listen[c][0 .. numSamples). [audio thread] */
    void process (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, int numChannels,
                  const float* const* listen) noexcept;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> ramp;
};
} // namespace kv
