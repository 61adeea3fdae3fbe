// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

namespace kv
{
/** The two monitoring switches every plug-in of the family carries: "bypass"
    (automatable) and "listen" (not automatable). They live outside the
    plug-in's value tree, after its own parameters in the host's list. */
struct MonitorParameters
{
    juce::AudioParameterBool* bypass = nullptr;
    juce::AudioParameterBool* listen = nullptr;

    /** The switches as the processor reads them: on at a value of 0.5 or
        more, like AudioParameterBool::get, except that a NaN from the host
        (which JUCE stores as it is) leaves the switch as it was.
        [audio thread, or prepareToPlay] */
    bool bypassOn() noexcept { return readSwitch (*bypass, bypassWas); }
    bool listenOn() noexcept { return readSwitch (*listen, listenWas); }

    /** Creates both parameters and hands them to the processor, which owns
        them from then on. Call once, after the value tree state is built.
        [message thread, constructor] */
    void addTo (juce::AudioProcessor& processor);

private:
    static bool readSwitch (juce::AudioParameterBool& parameter, bool& was) noexcept
    {
        const float value = static_cast<const juce::AudioProcessorParameter&> (parameter).getValue();
        if (! std::isnan (value))
            was = value >= 0.5f;
        return was;
    }

    bool bypassWas = false, listenWas = false;
};
} // namespace kv
