// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/noise_suppression/processor/NoiseSuppressorProcessor.h"

// JUCE's plug-in wrappers call this to create each new processor instance.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new NoiseSuppressorProcessor();
}
