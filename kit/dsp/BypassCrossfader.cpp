// SPDX-License-Identifier: GPL-3.0-or-later
#include "kit/dsp/BypassCrossfader.h"

#include "kit/dsp/SignalGuard.h"

#include <algorithm>
#include <cmath>

namespace kv
{
// Negative channel counts and latencies count as zero and the block size as at least 1, so later
// index arithmetic never sees a negative size.
void BypassCrossfader::prepare (double sampleRate, int numChannels, int latencySamples, int maximumBlockSize, bool bypassed)
{
    const auto channels = (size_t) std::max (numChannels, 0);
    delayLength = (size_t) std::max (latencySamples, 0);
    maximumBlock = std::max (maximumBlockSize, 1);

    // The lines start as zeros, so the first latencySamples of dry output after prepare are
    // silence.
    delayLines.assign (channels, std::vector<float> (delayLength, 0.0f));
    dryBlock.assign (channels, std::vector<float> ((size_t) maximumBlock, 0.0f));
    writePosition = 0;

    // 10 ms, counted without a rounding error: 480 steps at 48 kHz, 441 at 44.1 kHz.
    bypassRamp.reset ((int) std::floor (servableRate (sampleRate) / 100.0));
    // Setting current and target together leaves no fade running when playback starts.
    bypassRamp.setCurrentAndTargetValue (bypassed ? 1.0f : 0.0f);
}

int BypassCrossfader::usableSamples (int numSamples) const noexcept
{
    // A sub-block longer than prepared would overrun the dry buffers: the
    // owners split blocks so that it never happens, and this guard keeps
    // memory safe if it does.
    jassert (numSamples <= maximumBlock);
    return std::min (numSamples, maximumBlock);
}

void BypassCrossfader::captureDry (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples, int numChannels) noexcept
{
    // Channels beyond those prepared are neither captured nor, in crossfade, touched.
    const int n = std::min ((int) delayLines.size(), numChannels);
    numSamples = usableSamples (numSamples);
    if (n <= 0 || numSamples <= 0)
        return;

    for (int c = 0; c < n; ++c)
    {
        const float* input = buffer.getReadPointer (c, startSample);
        float* dry = dryBlock[(size_t) c].data();

        // Without latency the dry block is the input itself.
        if (delayLength == 0)
        {
            std::copy (input, input + numSamples, dry);
            continue;
        }

        float* ring = delayLines[(size_t) c].data();
        size_t p = (size_t) writePosition;
        // Reading the slot before overwriting it delays the input by exactly delayLength: with 3,
        // the inputs x0, x1, ... come out as 0, 0, 0, x0, ...
        for (int k = 0; k < numSamples; ++k)
        {
            dry[k] = ring[p];
            ring[p] = input[k];
            if (++p == delayLength)
                p = 0;
        }
    }

    // Every channel starts from the same writePosition and it moves once per call, so every
    // channel has to pass through the same call.
    if (delayLength > 0)
        writePosition = (int) (((size_t) writePosition + (size_t) numSamples) % delayLength);
}

void BypassCrossfader::crossfade (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, int numChannels) noexcept
{
    const int n = std::min ((int) delayLines.size(), numChannels);
    numSamples = usableSamples (numSamples);
    if (n <= 0 || numSamples <= 0)
        return;

    // One ramp step per sample, shared by all channels, so they fade in step.
    if (bypassRamp.isSmoothing())
    {
        for (int k = 0; k < numSamples; ++k)
        {
            // f is the weight of the processed signal: at 0 the dry sample replaces it, at 1 it
            // stays as processed.
            const float f = 1.0f - bypassRamp.getNextValue();
            for (int c = 0; c < n; ++c)
            {
                const float d = dryBlock[(size_t) c][(size_t) k];
                float& y = buffer.getWritePointer (c, startSample)[k];
                if (f <= 0.0f)
                    y = d;
                else if (f < 1.0f)
                    y = d + (y - d) * f;
            }
        }
        return;
    }

    // Once settled the ramp is at 0 or 1; above one half means bypassed and the dry block is
    // copied over, otherwise the processed block is left as it is.
    if (bypassRamp.getCurrentValue() > 0.5f)
        for (int c = 0; c < n; ++c)
            std::copy_n (dryBlock[(size_t) c].data(), numSamples, buffer.getWritePointer (c, startSample));
}
} // namespace kv
