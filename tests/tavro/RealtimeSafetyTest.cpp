// SPDX-License-Identifier: GPL-3.0-or-later
// processBlock must not touch the heap, whatever the block size, while ramps
// move, the editor is open or listen is on; prepareToPlay allocates no more
// than the highest rate served needs, whatever rate the host names.
#include "support/MallocCounter.h"
#include "TavroTestSupport.h"
#include "plugins/noise_suppression/processor/NoiseSuppressorProcessor.h"
#include "support/HostParameterValues.h"
#include "support/PreparedRun.h"
#include "support/RateCases.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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

TEST (TavroRealtime, RatesItCannotServeRunAs48kHz)
{
    // A rate above 768 kHz, of 1000 Hz or less (0, an unset rate, and a
    // denormal included) or not a number sizes nothing: it runs as 48 kHz,
    // with the header showing 48 kHz. 1e9 Hz used to hang, 1e12 Hz to end in
    // std::bad_alloc, 1e7 Hz to take 27 MB; 500 Hz used to be shown as
    // 0.5 kHz while it ran as 48 kHz. A rate just above 1000 Hz runs as
    // given. A later prepare at an ordinary rate is as good as one after
    // 48 kHz.
    const auto speech = readWav (testDataFile ("noisy_speech_48k.wav"));
    constexpr int length = 9600, blockSize = 512;
    juce::AudioBuffer<float> input (2, length);
    for (int c = 0; c < 2; ++c)
        input.copyFrom (c, 0, speech, 0, 48000 + 100 * c, length);

    const auto run = [&] (NoiseSuppressorProcessor& p, double rate) { return kvtest::prepareAndRun (p, rate, input, blockSize); };
    const auto fresh = [&] (double rate)
    {
        NoiseSuppressorProcessor p;
        return run (p, rate);
    };
    NoiseSuppressorProcessor ordinary;
    const auto at48k = run (ordinary, 48000.0);
    const auto at44k = run (ordinary, 44100.0); // a second prepare starts from the blocks' last settings
    const auto atMaximum = fresh (768000.0);
    kvtest::expectFinite (atMaximum.out, "768 kHz");

    for (const auto& c : kvtest::rateCases())
    {
        const auto where = "rate " + testing::PrintToString (c.rate);
        NoiseSuppressorProcessor p;
        const auto r = run (p, c.rate);
        if (c.runsAs48k)
        {
            EXPECT_LE (r.preparedBytes, atMaximum.preparedBytes) << where;
            kvtest::expectSameRender (r.out, at48k.out, 0.0f, where);
            EXPECT_EQ (p.getLatencySamples(), 1440) << where;
            EXPECT_EQ (p.analysisTap.sampleRate.load(), 48000.0) << where << ": the rate shown";
        }
        else
        {
            kvtest::expectFinite (r.out, where);
            EXPECT_TRUE (kvtest::rendersDiffer (r.out, at48k.out)) << where << " runs as 48 kHz";
            EXPECT_EQ (p.analysisTap.sampleRate.load(), c.rate) << where << ": the rate shown";
        }
        kvtest::expectSameRender (run (p, 44100.0).out, at44k.out, 0.0f, where + ", then 44.1 kHz");
    }
}
