// SPDX-License-Identifier: GPL-3.0-or-later
// A processor prepared at a host's rate and run over a buffer, with the bytes
// its prepareToPlay allocated: for the tests of rates the plug-ins cannot
// serve. The test program links support/MallocCounter.cpp.
#pragma once

#include "support/MallocCounter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cstddef>

namespace kvtest
{
struct PreparedRun
{
    juce::AudioBuffer<float> out;
    std::size_t preparedBytes = 0; ///< what prepareToPlay allocated
};

/** Prepares processor at rate for blocks of blockSize and runs input
    through it in such blocks. */
inline PreparedRun prepareAndRun (juce::AudioProcessor& processor, double rate, const juce::AudioBuffer<float>& input, int blockSize)
{
    PreparedRun r;
    {
        ScopedMallocCount counter;
        processor.prepareToPlay (rate, blockSize);
        r.preparedBytes = counter.bytes();
    }
    r.out = input;
    juce::MidiBuffer midi;
    for (int start = 0; start < r.out.getNumSamples(); start += blockSize)
    {
        juce::AudioBuffer<float> block (r.out.getArrayOfWritePointers(), r.out.getNumChannels(), start,
                                        std::min (blockSize, r.out.getNumSamples() - start));
        processor.processBlock (block, midi);
    }
    return r;
}
} // namespace kvtest
