// SPDX-License-Identifier: GPL-3.0-or-later
// processBlock must not touch the heap, whatever the block size, while ramps
// move, the editor is open or listen is on.
#include "support/MallocCounter.h"
#include "TavroTestSupport.h"
#include "plugins/noise_suppression/processor/NoiseSuppressorProcessor.h"

#include <gtest/gtest.h>

using tavro_test::readWav;
using tavro_test::testDataFile;

TEST (TavroRealtime, CountsTheAllocationsItIsShown)
{
    ScopedMallocCount counter;
    void* volatile p = std::malloc (16);
    std::free (p);
    auto q = std::make_unique<int> (1);
    EXPECT_EQ (counter.count(), 2u);
}

TEST (TavroRealtime, ProcessBlockAllocatesNothing)
{
    const auto speech = readWav (testDataFile ("noisy_speech_48k.wav"));
    ASSERT_GT (speech.getNumSamples(), 5 * 48000);

    struct Case
    {
        int blockSize;
        bool editorOpen, listen, toggleBypass;
    };
    const Case cases[] = {
        { 1, false, false, false },  { 32, true, false, false },  { 64, false, true, false },
        { 128, true, true, true },   { 480, true, false, true },  { 512, false, false, true },
        { 1024, true, true, false }, { 1500, false, true, true }, { 4096, true, true, true },
    };

    for (const auto& c : cases)
    {
        NoiseSuppressorProcessor processor;
        processor.setPlayConfigDetails (2, 2, 48000.0, c.blockSize);
        processor.prepareToPlay (48000.0, c.blockSize);
        processor.analysisTap.editorOpen = c.editorOpen;
        processor.monitor.listen->setValueNotifyingHost (c.listen ? 1.0f : 0.0f);

        juce::AudioBuffer<float> block (2, c.blockSize);
        juce::MidiBuffer midi;
        std::size_t allocations = 0;
        int blocks = 0;
        for (int start = 0; start + c.blockSize <= 2 * 48000; start += c.blockSize, ++blocks)
        {
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, speech, 0, 48000 + start + ch * 100, c.blockSize);
            if (c.toggleBypass && blocks % 20 == 10)
                processor.monitor.bypass->setValueNotifyingHost (processor.monitor.bypass->get() ? 0.0f : 1.0f);

            ScopedMallocCount counter;
            processor.processBlock (block, midi);
            allocations += counter.count();
        }
        EXPECT_EQ (allocations, 0u) << "block size " << c.blockSize << " over " << blocks << " blocks";
        EXPECT_GT (processor.getDenoiser (0).frameCount, 150u);
    }
}
