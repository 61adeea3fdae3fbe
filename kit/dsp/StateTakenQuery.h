// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace kv
{
/** Whether a processor's most recent setStateInformation took the state it
    was handed (loaded it) or refused it and kept its settings (a state cut
    short, not the processor's XML, another root element, nothing at all).
    juce::AudioProcessor::setStateInformation answers nothing, so our VST3
    wrapper (cmake/patches/juce_VST3_Wrapper.patch) asks the processor through
    this, found by dynamic_cast, right after handing it a state, and answers
    the host's setState with kResultFalse for one that was not taken.
    Header-only: the patched wrapper includes it. */
class StateTakenQuery
{
public:
    virtual ~StateTakenQuery() = default;

    /** True when the most recent setStateInformation loaded its state; false
        when it refused it, and before any was handed over. [the thread that
        called setStateInformation, after it] */
    virtual bool lastStateWasTaken() const = 0;
};
} // namespace kv
