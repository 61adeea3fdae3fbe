// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/MallocCounter.h"
#include "ExpanderTestSupport.h"
#include "plugins/expander/processor/ExpanderParameters.h"
#include "support/HostParameterValues.h"
#include "support/PreparedRun.h"
#include "support/RateCases.h"
#include "support/SignalBursts.h"
#include "support/StateTakenCases.h"

#include <cmath>
#include <limits>
#include <optional>

namespace
{
// Fills every channel with uniform noise in [-amplitude, amplitude). A fixed seed gives identical
// buffers on repeated calls, which the tests rely on to compare against a copy or a clean run.
juce::AudioBuffer<float> noise (int channels, int samples, float amplitude, int seed = 1)
{
    juce::AudioBuffer<float> b (channels, samples);
    juce::Random r (seed);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            b.setSample (c, i, amplitude * (2.0f * r.nextFloat() - 1.0f));
    return b;
}

// Processes the buffer in place in consecutive blocks. When the length is not a multiple of
// blockSize, the last block is shorter: 4800 samples in blocks of 700 end with 600.
void run (ExpanderProcessor& p, juce::AudioBuffer<float>& buffer, int blockSize)
{
    juce::MidiBuffer midi;
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        const int n = std::min (blockSize, buffer.getNumSamples() - start);
        // This constructor refers to the buffer's own channel data from offset start without
        // copying, so the processor writes straight into the caller's buffer.
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, n);
        p.processBlock (block, midi);
    }
}

// Round trip through the binary form a host stores. The result is null if the blob holds no XML.
std::unique_ptr<juce::XmlElement> savedState (ExpanderProcessor& p)
{
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    return juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
}

// Inverse of savedState: wraps the XML in JUCE's binary format, so setStateInformation receives
// what a host would pass back.
void restore (ExpanderProcessor& p, const juce::XmlElement& xml)
{
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (xml, blob);
    p.setStateInformation (blob.getData(), (int) blob.getSize());
}
} // namespace

using ExpanderProcessorTest = ExpanderFixture;

TEST_F (ExpanderProcessorTest, FreshInstance)
{
    auto& p = *processor;
    EXPECT_EQ (p.getName(), "Korvale Expander");
    EXPECT_EQ (p.getLatencySamples(), 0);
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "Default");

    const auto& params = p.getParameters();
    // The ten expander parameters come first; bypass and listen sit last, at indices 10 and 11.
    ASSERT_EQ (params.size(), 12);
    EXPECT_EQ (params[10], p.monitor.bypass);
    EXPECT_EQ (params[11], p.monitor.listen);
    EXPECT_EQ (p.getBypassParameter(), p.monitor.bypass);

    auto xml = savedState (p);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "STATE");
    EXPECT_EQ (xml->getIntAttribute ("program", -1), 0);
    EXPECT_EQ (xml->getIntAttribute ("bypass", -1), 0);
    // A fresh instance stores no user preset and no editor size.
    for (auto* absent : { "userPreset", "editorWidth", "editorHeight" })
        EXPECT_FALSE (xml->hasAttribute (absent)) << absent;
    // Ten child elements for the saved parameters. Bypass is stored as the root's attribute, never
    // as a child.
    EXPECT_EQ (xml->getNumChildElements(), 10);
    EXPECT_EQ (xml->getChildByAttribute ("id", "bypass"), nullptr);
}

TEST_F (ExpanderProcessorTest, ValueTexts)
{
    struct Case { const char* id; const char* text; };
    const Case cases[] = { { "threshold", "-45.0 dB" }, { "ratio", "2.0 : 1" }, { "range", "12.0 dB" },
                           { "attack", "2.00 ms" },    { "hold", "50 ms" },     { "release", "200 ms" },
                           { "knee", "6.0 dB" },       { "detectorLowCutHz", "80 Hz" }, { "link", "100 %" } };
    for (const auto& c : cases)
    {
        auto* parameter = processor->parameters.getParameter (c.id);
        // Default values as displayed. Precision differs by parameter: attack shows two decimals,
        // hold none.
        EXPECT_EQ (parameter->getCurrentValueAsText(), c.text) << c.id;
    }
    auto* threshold = processor->parameters.getParameter ("threshold");
    for (auto* typed : { "-30 dB", "-30" })
        EXPECT_FLOAT_EQ (threshold->convertFrom0to1 (threshold->getValueForText (typed)), -30.0f) << typed;
}

TEST_F (ExpanderProcessorTest, ProgramsTable)
{
    auto& p = *processor;
    for (int i = 0; i < 5; ++i)
    {
        p.setCurrentProgram (i);
        const auto& row = factoryProgram (i);
        EXPECT_EQ (p.getCurrentProgram(), i) << row.name;
        EXPECT_EQ (p.getProgramName (i), row.name);
        EXPECT_NEAR (get ("threshold"), row.threshold, 1e-4f);
        EXPECT_NEAR (get ("ratio"), row.ratio, 1e-4f);
        EXPECT_NEAR (get ("range"), row.range, 1e-4f);
        EXPECT_NEAR (get ("attack"), row.attack, 1e-4f);
        EXPECT_NEAR (get ("hold"), row.hold, 1e-4f);
        EXPECT_NEAR (get ("release"), row.release, 1e-3f);
        // The low-cut switch counts as on above 0.5.
        EXPECT_EQ (get ("detectorLowCut") > 0.5f, row.lowCutOn);
    }
    // Index 5 is the Custom slot rather than a factory row; anything past it, or negative, has no
    // name.
    EXPECT_EQ (p.getProgramName (5), "Custom");
    EXPECT_EQ (p.getProgramName (6), "");
    EXPECT_EQ (p.getProgramName (-1), "");
    // factoryProgram clamps out-of-range indices to the nearest row instead of failing.
    EXPECT_STREQ (factoryProgram (9).name, "Instrument Bleed");
    EXPECT_STREQ (factoryProgram (-3).name, "Default");
}

TEST_F (ExpanderProcessorTest, NudgingMakesCustomAndMovingBackRestoresTheProgram)
{
    auto& p = *processor;
    // Program 4 has a 0.5 ms attack and the low cut off, unlike the default.
    p.setCurrentProgram (4);
    EXPECT_NEAR (get ("attack"), 0.5f, 1e-6f);
    EXPECT_EQ (get ("detectorLowCut"), 0.0f);
    EXPECT_EQ (p.getCurrentProgram(), 4);

    // Moving the threshold 0.1 dB from program 4's -35 dB makes the values match no program, so
    // the index becomes Custom (5). Setting it back matches program 4 again.
    set ("threshold", -34.9f);
    EXPECT_EQ (p.getCurrentProgram(), 5);
    set ("threshold", -35.0f);
    EXPECT_EQ (p.getCurrentProgram(), 4);

    // "Custom" only changes the index; out-of-range numbers are clamped.
    set ("release", 333.0f);
    // 7 clamps to 5, which loads no values, so release stays at 333 ms.
    p.setCurrentProgram (7);
    EXPECT_EQ (p.programIndex.load(), 5);
    EXPECT_EQ (get ("release"), 333.0f);
    // -2 clamps to program 0, which loads its row, so release returns to 200 ms.
    p.setCurrentProgram (-2);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (get ("release"), 200.0f);
}

TEST_F (ExpanderProcessorTest, StateRoundTrip)
{
    auto& p = *processor;
    // Program 3 has a 120 ms release, checked on the restored instance below.
    p.setCurrentProgram (3);
    p.editorSize.width = 900;
    p.editorSize.height = 500;
    p.monitor.bypass->setValueNotifyingHost (1.0f);
    auto xml = savedState (p);
    EXPECT_EQ (xml->getIntAttribute ("program"), 3);
    EXPECT_EQ (xml->getIntAttribute ("bypass"), 1);
    EXPECT_EQ (xml->getIntAttribute ("editorWidth"), 900);

    ExpanderProcessor other;
    // Listen is switched on in the receiving instance, so the restore must be what turns it off.
    other.monitor.listen->setValueNotifyingHost (1.0f);
    restore (other, *xml);
    EXPECT_EQ (other.getCurrentProgram(), 3);
    EXPECT_EQ (get ("release", &other), 120.0f);
    EXPECT_TRUE (other.monitor.bypass->get());
    EXPECT_FALSE (other.monitor.listen->get());
    EXPECT_EQ (other.editorSize.width.load(), 900);
    EXPECT_EQ (other.editorSize.height.load(), 500);
}

TEST_F (ExpanderProcessorTest, RestoreEdgeCases)
{
    auto& p = *processor;
    auto xml = savedState (p);

    // "program" 3 whose values no longer match: Custom, and saved as 5.
    xml->setAttribute ("program", 3);
    // The values are the defaults and don't match program 3, so restore recomputes the index
    // instead of taking the attribute.
    restore (p, *xml);
    EXPECT_EQ (p.getCurrentProgram(), 5);
    EXPECT_EQ (savedState (p)->getIntAttribute ("program"), 5);

    // Out-of-range and missing values.
    p.editorSize.width = 700;
    p.editorSize.height = 400;
    struct Case { int width; int height; };
    // A width of 25000 is out of range and a height of 0 is invalid. Either one rejects the whole
    // pair, keeping the 700 x 400 set above.
    for (auto c : { Case { 25000, 500 }, Case { 1200, 0 } })
    {
        xml->setAttribute ("editorWidth", c.width);
        xml->setAttribute ("editorHeight", c.height);
        restore (p, *xml);
        EXPECT_EQ (p.editorSize.width.load(), 700);
        EXPECT_EQ (p.editorSize.height.load(), 400);
    }
    xml->removeAttribute ("program");
    xml->removeAttribute ("bypass");
    p.monitor.bypass->setValueNotifyingHost (1.0f);
    // The saved values are the fresh instance's, yet without "program" the index is Custom. A
    // missing "bypass" turns bypass off rather than keeping its current value.
    restore (p, *xml);
    EXPECT_EQ (p.programIndex.load(), 5);
    EXPECT_FALSE (p.monitor.bypass->get());

    // Another root, or no blob at all, changes nothing.
    set ("threshold", -20.0f);
    juce::XmlElement foreign ("OTHER");
    foreign.setAttribute ("program", 1);
    // A root other than STATE is ignored entirely, its program attribute included.
    restore (p, foreign);
    // Seven bytes that are not a JUCE XML blob also change nothing.
    p.setStateInformation ("garbage", 7);
    EXPECT_EQ (get ("threshold"), -20.0f);
    EXPECT_EQ (p.programIndex.load(), 5);

    // A blob cut short is refused whole: a lenient read would reset every
    // parameter it no longer holds.
    set ("threshold", -30.0f);
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    set ("threshold", -20.0f);
    // The threshold must stay at the value set after saving, not the -30 dB held in the blob.
    p.setStateInformation (blob.getData(), (int) blob.getSize() / 2);
    EXPECT_EQ (get ("threshold"), -20.0f);
}

TEST_F (ExpanderProcessorTest, OnlyItsOwnStateIsTaken)
{
    kvtest::expectOnlyItsOwnStateTaken<ExpanderProcessor>();
}

TEST_F (ExpanderProcessorTest, RatioOneOrRangeZeroIsBitExact)
{
    struct Case { const char* id; float value; };
    // Ratio 1 and range 0 each turn reduction off. Noise at 0.01 (about -40 dBFS) sits far below a
    // 0 dB threshold, so any other setting would reduce it. The comparison is bit-exact.
    for (const auto& c : { Case { "ratio", 1.0f }, Case { "range", 0.0f } })
    {
        ExpanderProcessor p;
        set (c.id, c.value, &p);
        set ("threshold", 0.0f, &p);
        p.prepareToPlay (48000.0, 512);
        const auto input = noise (2, 48000, 0.01f);
        auto output = input;
        run (p, output, 512);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i)) << c.id << " sample " << i;
    }
}

TEST_F (ExpanderProcessorTest, QuietPassageIsReducedLoudPassesThrough)
{
    auto& p = *processor;
    p.prepareToPlay (48000.0, 480);
    auto quiet = noise (2, 48000, 0.001f); // about -63 dBFS peaks: 12 dB of reduction
    const auto quietIn = quiet;
    run (p, quiet, 480);
    // Only the second half is measured, after half a second at 48 kHz has let the gain settle.
    const int tail = 24000;
    // 12 dB of reduction is a gain of about 0.251; the ratio of peak magnitudes must match it
    // within 1e-3.
    EXPECT_NEAR (quiet.getMagnitude (tail, 24000) / quietIn.getMagnitude (tail, 24000), std::pow (10.0f, -12.0f / 20.0f), 1e-3f);

    auto loud = noise (2, 48000, 0.5f, 2);
    const auto loudIn = loud;
    run (p, loud, 480);
    // At 0.5 (about -6 dBFS) the noise is well above the threshold, so the settled half must pass
    // with exactly the same peak.
    EXPECT_EQ (loud.getMagnitude (tail, 24000), loudIn.getMagnitude (tail, 24000));
}

TEST_F (ExpanderProcessorTest, BypassFadesToTheInputAndMetersKeepTheExpanderOutput)
{
    auto& p = *processor;
    p.prepareToPlay (48000.0, 512);
    // Meter frames are produced only while this flag is set.
    p.meterFifo.editorOpen = true;
    auto warm = noise (2, 4800, 0.001f);
    run (p, warm, 512);
    std::vector<MeterFrame> frames (MeterFifo::capacity);
    // Drains the warm-up frames, so the later read counts only the bypassed run's frames.
    p.meterFifo.read (frames.data(), (int) frames.size());

    p.monitor.bypass->setValueNotifyingHost (1.0f);
    auto block = noise (2, 4800, 0.001f, 3);
    const auto input = block;
    run (p, block, 512);
    // The first 480 samples (10 ms at 48 kHz) are the bypass crossfade; after it the output equals
    // the input exactly.
    for (int i = 480; i < 4800; ++i)
        ASSERT_EQ (block.getSample (0, i), input.getSample (0, i)) << i;

    const int n = p.meterFifo.read (frames.data(), (int) frames.size());
    // One frame per 240-sample window: 4800 / 240 = 20.
    ASSERT_EQ (n, 4800 / 240);
    // The meters still report the expander's own work while the audio is bypassed: over 11 dB of
    // reduction, and an output peak under half the input peak.
    EXPECT_GT (frames[(size_t) n - 1].maxReductionDb, 11.0f);
    EXPECT_LT (frames[(size_t) n - 1].peakOut, frames[(size_t) n - 1].peakIn * 0.5f);
}

TEST_F (ExpanderProcessorTest, MeterFramesOnlyWhileTheEditorIsOpen)
{
    auto& p = *processor;
    p.prepareToPlay (44100.0, 512);
    // A 240-sample window at 48 kHz scales to 220.5 samples at 44.1 kHz, which becomes 221 here.
    EXPECT_EQ (p.meterFifo.windowSamples, 221);
    EXPECT_EQ (p.meterFifo.sampleRate.load(), 44100.0);
    EXPECT_EQ (p.meterFifo.prepareCount.load(), 1);

    auto block = noise (1, 4410, 0.1f);
    juce::MidiBuffer midi;
    p.processBlock (block, midi);
    // With the editor closed, nothing reaches the FIFO.
    EXPECT_EQ (p.meterFifo.fifo.getNumReady(), 0);

    p.meterFifo.editorOpen = true;
    p.processBlock (block, midi);
    std::vector<MeterFrame> frames (64);
    // 4410 / 221 gives 19 whole windows (4199 samples); the remaining 211 samples do not make a
    // frame yet.
    EXPECT_EQ (p.meterFifo.read (frames.data(), 64), 4410 / 221);
    // Uniform noise of amplitude 0.1 has a mean square of 0.1² / 3 ≈ 0.00333.
    EXPECT_NEAR (frames[0].meanSquareIn, 0.01f / 3.0f, 0.002f);
}

TEST_F (ExpanderProcessorTest, ListenAndBypass)
{
    // What the detector hears: the input high-passed at 80 Hz.
    const auto input = noise (2, 4800, 0.001f);
    // A standalone engine at its defaults records its low-cut filter's output sample by sample,
    // giving the expected listen signal.
    ExpanderEngine reference;
    reference.prepare (48000.0);
    juce::AudioBuffer<float> heard (2, 4800);
    for (int i = 0; i < 4800; ++i)
    {
        const float x[2] = { input.getSample (0, i), input.getSample (1, i) };
        float r[2];
        reference.process (x, r, 2);
        for (int c = 0; c < 2; ++c)
            heard.setSample (c, i, reference.lastFiltered (c));
    }

    // settled is the first sample compared: 15 ms is 720 samples and 10 ms is 480 at 48 kHz.
    struct Case { bool listen; bool bypass; bool hostBypass; bool expectHeard; int settled; };
    const Case cases[] = {
        { true, false, false, true, 720 },  // 15 ms listen ramp
        { true, true, false, false, 480 },  // listening while bypassed: the dry signal
        { true, false, true, false, 480 },  // the same when the host bypasses
        { false, false, true, false, 480 }, // 10 ms bypass ramp
    };
    for (const auto& c : cases)
    {
        ExpanderProcessor p;
        p.monitor.listen->setValueNotifyingHost (c.listen ? 1.0f : 0.0f);
        p.prepareToPlay (48000.0, 512);
        p.monitor.bypass->setValueNotifyingHost (c.bypass ? 1.0f : 0.0f);
        auto block = input;
        juce::MidiBuffer midi;
        for (int start = 0; start < 4800; start += 480)
        {
            juce::AudioBuffer<float> part (block.getArrayOfWritePointers(), 2, start, 480);
            // The host's own bypass must give the dry input just as the bypass parameter does,
            // even with listen on.
            if (c.hostBypass)
                p.processBlockBypassed (part, midi);
            else
                p.processBlock (part, midi);
        }
        const auto& expected = c.expectHeard ? heard : input;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = c.settled; i < 4800; ++i)
                ASSERT_EQ (block.getSample (ch, i), expected.getSample (ch, i))
                    << "listen " << c.listen << " bypass " << c.bypass << " host " << c.hostBypass << " sample " << i;
    }
}

TEST_F (ExpanderProcessorTest, OddBuffers)
{
    auto& p = *processor;
    juce::MidiBuffer midi;

    // Before any prepare: no crash, finite output.
    auto early = noise (2, 256, 0.5f);
    p.processBlock (early, midi);
    for (int i = 0; i < 256; ++i)
        ASSERT_TRUE (std::isfinite (early.getSample (0, i)));

    // Extra channels are cleared; empty buffers are left alone.
    p.prepareToPlay (48000.0, 512);
    auto wide = noise (4, 256, 0.5f);
    p.processBlock (wide, midi);
    EXPECT_EQ (wide.getMagnitude (2, 0, 256), 0.0f);
    EXPECT_EQ (wide.getMagnitude (3, 0, 256), 0.0f);
    juce::AudioBuffer<float> empty (2, 0);
    // A zero-length buffer must simply return.
    p.processBlock (empty, midi);
}

TEST_F (ExpanderProcessorTest, BusLayouts)
{
    using Set = juce::AudioChannelSet;
    auto layout = [] (Set in, Set out) {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    };
    // Input and output must have the same layout, and only mono or stereo is accepted.
    EXPECT_TRUE (processor->isBusesLayoutSupported (layout (Set::stereo(), Set::stereo())));
    EXPECT_TRUE (processor->isBusesLayoutSupported (layout (Set::mono(), Set::mono())));
    EXPECT_FALSE (processor->isBusesLayoutSupported (layout (Set::mono(), Set::stereo())));
    EXPECT_FALSE (processor->isBusesLayoutSupported (layout (Set::create5point1(), Set::create5point1())));
}

TEST_F (ExpanderProcessorTest, ProcessBlockDoesNotAllocate)
{
    auto& p = *processor;
    p.meterFifo.editorOpen = true;
    // Listen and the meter path are both on, so their work falls inside the counted region too.
    p.monitor.listen->setValueNotifyingHost (1.0f);
    for (int blockSize : { 1, 64, 480, 1024, 4096 })
    {
        p.prepareToPlay (48000.0, blockSize);
        auto buffer = noise (2, 9600, 0.01f);
        juce::MidiBuffer midi;
        std::size_t allocations = 0;
        // Only whole blocks are processed: 9600 samples give 9600 blocks of 1, but only two blocks
        // of 4096.
        for (int start = 0; start + blockSize <= buffer.getNumSamples(); start += blockSize)
        {
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, start, blockSize);
            // At the fifth block, where there is one, parameters and bypass change, so coefficient
            // updates and the start of the bypass ramp are counted too.
            if (start == blockSize * 4)
            {
                set ("release", 500.0f); // coefficient updates at block start
                set ("detectorLowCutHz", 120.0f);
                p.monitor.bypass->setValueNotifyingHost (1.0f);
            }
            // Counts heap allocations during processBlock only; prepareToPlay above may allocate.
            ScopedMallocCount counter;
            p.processBlock (block, midi);
            allocations += counter.count();
        }
        EXPECT_EQ (allocations, 0u) << "block size " << blockSize;
        // Restores the defaults before the next block size's run.
        set ("release", 200.0f);
        set ("detectorLowCutHz", 80.0f);
        p.monitor.bypass->setValueNotifyingHost (0.0f);
    }
}

TEST_F (ExpanderProcessorTest, BadInputIsSilenceAndLeavesNoTrace)
{
    // Noise moving through the knee with the bursts on both channels: playing,
    // listening to the detector and bypassed. A NaN used to come out as NaN
    // and hold the gain at the full range for good. Right after a burst the
    // output must be the clean run's again.
    const kvtest::BurstLayout layout { 4800, 9600 };
    const int length = layout.length();
    juce::AudioBuffer<float> clean (2, length);
    expander_test::fillWithKneeNoise (clean);
    const auto damaged = layout.silenceAndDamage (clean);

    auto& p = *processor;
    struct Mode { const char* name; bool listen, bypass; };
    for (const auto& mode : { Mode { "playing", false, false }, Mode { "listening", true, false }, Mode { "bypassed", false, true } })
    {
        p.monitor.listen->setValueNotifyingHost (mode.listen ? 1.0f : 0.0f);
        p.monitor.bypass->setValueNotifyingHost (mode.bypass ? 1.0f : 0.0f);
        // Each run re-prepares, so the clean and damaged buffers start from the same state. The
        // buffer is taken by value and returned processed.
        const auto process = [&] (juce::AudioBuffer<float> buffer)
        {
            p.prepareToPlay (48000.0, 700);
            run (p, buffer, 700);
            return buffer;
        };
        const auto reference = process (clean);
        const auto out = process (damaged);
        layout.expectRecoveredChannels (out, reference, 0, 0, 1.0e-6f, mode.name);
    }
}

TEST_F (ExpanderProcessorTest, HostValuesThatAreNotNumbersNeverReachTheSignal)
{
    // Every parameter in turn gets a value outside 0 .. 1 from the host's
    // queue for 150 ms, then 0.5. Beyond an end it acts as that end; NaN acts
    // as nothing at all (the audio path keeps the last finite value). The
    // output is finite throughout and the same as a run that got the value it
    // acts as. NaN on range or link used to turn the output into NaN, and it
    // stayed NaN after the host had set 0.5 again.
    juce::AudioBuffer<float> input (2, 19200);
    expander_test::fillWithKneeNoise (input);

    std::vector<juce::String> ids (std::begin (expander_ids::all), std::end (expander_ids::all));
    ids.push_back ("bypass");
    ids.push_back ("listen");
    for (const auto& id : ids)
    {
        ASSERT_NE (kvtest::parameterWithId (*processor, id), nullptr) << id;
        kvtest::expectHostValuesActAsTheyShould (id.toStdString(), [&] (std::optional<double> value)
        {
            // A fresh processor for each render, so one host value's run cannot carry into
            // another's.
            ExpanderProcessor p;
            p.prepareToPlay (48000.0, 480);
            return kvtest::renderWithHostValue (p, *kvtest::parameterWithId (p, id), input, value);
        });
    }
}

TEST_F (ExpanderProcessorTest, RatesItCannotServeRunAs48kHz)
{
    // A rate above 768 kHz, of 1000 Hz or less (0, an unset rate, and a
    // denormal included) or not a number sizes nothing (1e9 Hz used to take
    // half a gigabyte of detector memory): the expander runs as at 48 kHz,
    // with the header showing 48 kHz. 0, a denormal and 1 Hz used to run as
    // given. A rate just above 1000 Hz runs as given. A later prepare at an
    // ordinary rate is as good as a fresh instance's.
    constexpr int length = 9600, blockSize = 512;
    juce::AudioBuffer<float> input (2, length);
    expander_test::fillWithKneeNoise (input);

    const auto run = [&] (ExpanderProcessor& p, double rate) { return kvtest::prepareAndRun (p, rate, input, blockSize); };
    const auto fresh = [&] (double rate)
    {
        ExpanderProcessor p;
        return run (p, rate);
    };
    const auto at48k = fresh (48000.0);
    const auto at44k = fresh (44100.0);
    // 768 kHz runs as given, and its prepared size is the ceiling the fallback cases are checked
    // against.
    const auto atMaximum = fresh (768000.0);
    kvtest::expectFinite (atMaximum.out, "768 kHz");

    for (const auto& c : kvtest::rateCases())
    {
        const auto where = "rate " + testing::PrintToString (c.rate);
        ExpanderProcessor p;
        const auto r = run (p, c.rate);
        if (c.runsAs48k)
        {
            // Running as 48 kHz must not size anything larger than the highest served rate does.
            EXPECT_LE (r.preparedBytes, atMaximum.preparedBytes) << where;
            kvtest::expectSameRender (r.out, at48k.out, 0.0f, where);
            EXPECT_EQ (p.meterFifo.sampleRate.load(), 48000.0) << where << ": the rate shown";
        }
        else
        {
            kvtest::expectFinite (r.out, where);
            EXPECT_TRUE (kvtest::rendersDiffer (r.out, at48k.out)) << where << " runs as 48 kHz";
            EXPECT_EQ (p.meterFifo.sampleRate.load(), c.rate) << where << ": the rate shown";
        }
        // The same instance, re-prepared at 44.1 kHz, must render exactly like a fresh one, so
        // nothing from the odd rate lingers.
        kvtest::expectSameRender (run (p, 44100.0).out, at44k.out, 0.0f, where + ", then 44.1 kHz");
    }
}
