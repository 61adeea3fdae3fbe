// SPDX-License-Identifier: GPL-3.0-or-later
#include "kit/dsp/PluginState.h"

namespace kv
{
bool isMonoOrStereoInOut (const juce::AudioProcessor::BusesLayout& layouts)
{
    const auto in = layouts.getMainInputChannelSet();
    return in == layouts.getMainOutputChannelSet()
           && (in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo());
}
} // namespace kv
