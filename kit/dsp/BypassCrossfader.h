// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <vector>

namespace kv
{
/** Latency-compensated, click-free bypass. The input of each sub-block is
    delayed by the plug-in's latency (captureDry) and, after the plug-in has
    processed the block in place, crossfaded with it over 10 ms (crossfade).

    bypassRamp: 0 = processed signal, 1 = dry signal. The owner sets its target
    once per block. */
class BypassCrossfader
{
public:
    /** Sizes the delay lines and dry buffers and settles the ramp at 1 when
        bypassed, else 0 (a rate kv::servableRate does not keep counts as
        48 kHz). Allocates. [audio thread, prepareToPlay] */
    void prepare (double sampleRate, int numChannels, int latencySamples, int maximumBlock, bool bypassed);

    /** Leaves the sub-block's input, delayed by the latency, in the dry
        buffers. [audio thread] */
    void captureDry (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples, int numChannels) noexcept;

    /** Mixes the processed sub-block with the dry buffers by the bypass ramp.
        [audio thread] */
    void crossfade (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, int numChannels) noexcept;

    int getLatency() const noexcept { return (int) delayLength; }
    int getNumChannels() const noexcept { return (int) delayLines.size(); }
    /** The longest sub-block the dry buffers hold; longer calls use only this
        many samples of the sub-block. */
    int getMaximumBlock() const noexcept { return maximumBlock; }
    /** The current sub-block's delayed input of a prepared channel, as left by
        captureDry. [audio thread] */
    const float* getDryBlock (int channel) const noexcept { return dryBlock[(size_t) channel].data(); }

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> bypassRamp;

private:
    int usableSamples (int numSamples) const noexcept;

    std::vector<std::vector<float>> delayLines;
    std::vector<std::vector<float>> dryBlock;
    size_t delayLength = 0;
    int maximumBlock = 1;
    int writePosition = 0;
};
} // namespace kv
