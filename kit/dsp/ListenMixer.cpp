// SPDX-License-Identifier: GPL-3.0-or-later
#include "kit/dsp/ListenMixer.h"

#include "kit/dsp/SignalGuard.h"

#include <algorithm>
#include <cmath>

namespace kv
{
void ListenMixer::prepare (double sampleRate) noexcept
{
    // Floor keeps the count whole: 720 steps at 48 kHz.
    ramp.reset ((int) std::floor (servableRate (sampleRate) * 15.0 / 1000.0));
    ramp.setCurrentAndTargetValue (0.0f);
}

void ListenMixer::process (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, int numChannels,
                           const float* const* listen) noexcept
{
    // When the ramp is settled at 0 the buffer is left as processed, and at 1 the listen signal
    // replaces it, with no per-sample loop.
    if (! ramp.isSmoothing())
    {
        const float value = ramp.getCurrentValue();
        if (value == 0.0f)
            return;
        if (value == 1.0f)
        {
            if (numSamples > 0)
                for (int c = 0; c < numChannels; ++c)
                    std::copy_n (listen[c], numSamples, buffer.getWritePointer (c, startSample));
            return;
        }
    }

    // During a fade each sample takes one ramp step for all channels; listen must hold numSamples
    // samples for each of numChannels channels.
    for (int k = 0; k < numSamples; ++k)
    {
        const float g = ramp.getNextValue();
        for (int c = 0; c < numChannels; ++c)
        {
            float& y = buffer.getWritePointer (c, startSample)[k];
            const float s = listen[c][k];
            if (g >= 1.0f)
                y = s;
            else if (g > 0.0f)
                y = y + (s - y) * g;
        }
    }
}
} // namespace kv
