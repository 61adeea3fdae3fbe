// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "kit/dsp/StateTakenQuery.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>

namespace kvtest
{
/** Hands one processor its own state and, after each time, a blob it must not
    load, and expects lastStateWasTaken (kv::StateTakenQuery, which the VST3
    wrapper answers the host's setState by) to say which it took, each call on
    its own: a flag left over from the call before would show. */
template <typename Processor>
void expectOnlyItsOwnStateTaken()
{
    juce::MemoryBlock good, otherRoot;
    Processor().getStateInformation (good);
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("OTHER"), otherRoot);
    const std::pair<const char*, juce::MemoryBlock> notTaken[] = {
        { "its state cut in half", juce::MemoryBlock (good.getData(), good.getSize() / 2) },
        { "another root element", otherRoot },
        { "bytes that are no state", juce::MemoryBlock ("garbage", 7) },
        { "nothing", juce::MemoryBlock() },
    };

    Processor p;
    EXPECT_FALSE (p.lastStateWasTaken()) << "before any state";
    for (const auto& [name, blob] : notTaken)
    {
        SCOPED_TRACE (name);
        p.setStateInformation (good.getData(), (int) good.getSize());
        EXPECT_TRUE (p.lastStateWasTaken());
        p.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_FALSE (p.lastStateWasTaken());
    }
}
} // namespace kvtest
