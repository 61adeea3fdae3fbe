// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace kv
{
/** The two monitoring switches every plug-in of the family carries: "bypass"
    (automatable) and "listen" (not automatable). They live outside the
    plug-in's value tree, after its own parameters in the host's list. */
struct MonitorParameters
{
    juce::AudioParameterBool* bypass = nullptr;
    juce::AudioParameterBool* listen = nullptr;

    /** Creates both parameters and hands them to the processor, which owns
        them from then on. Call once, after the value tree state is built.
        [message thread, constructor] */
    void addTo (juce::AudioProcessor& processor);
};
} // namespace kv
