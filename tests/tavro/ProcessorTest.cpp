// SPDX-License-Identifier: GPL-3.0-or-later
#include "TavroTestSupport.h"
#include "plugins/noise_suppression/processor/NoiseSuppressorParameters.h"
#include "plugins/noise_suppression/processor/NoiseSuppressorProcessor.h"
#include "support/HostParameterValues.h"
#include "support/SignalBursts.h"
#include "support/StateTakenCases.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using tavro_test::readWav;
using tavro_test::testDataFile;

namespace
{
// The same reported delay as in the end-to-end tests, for a processor at 48 kHz.
constexpr int latency = 1440;

/** Noisy speech from 1 s on, on every channel (channel c offset by c * 100). */
juce::AudioBuffer<float> noisySpeech (int channels, int samples)
{
    // Loaded once per test process and reused by every call; the file must hold at least 48000 +
    // (channels - 1) * 100 + samples samples.
    static const auto speech = readWav (testDataFile ("noisy_speech_48k.wav"));
    juce::AudioBuffer<float> b (channels, samples);
    for (int c = 0; c < channels; ++c)
        b.copyFrom (c, 0, speech, 0, 48000 + c * 100, samples);
    return b;
}

// Processes samples from..to of the buffer in place in blocks of blockSize, the last one shorter:
// 48000 samples at 333 give 144 full blocks and one of 48. Each block refers to the buffer's own
// memory through the start offset, so the processor writes straight into it.
void run (NoiseSuppressorProcessor& p, juce::AudioBuffer<float>& buffer, int from, int to, int blockSize)
{
    juce::MidiBuffer midi;
    for (int start = from; start < to; start += blockSize)
    {
        const int n = std::min (blockSize, to - start);
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, n);
        p.processBlock (block, midi);
    }
}

// A processor with equal input and output channel counts, prepared for the given rate with blocks
// of at most 512 samples, as a host would do before playing.
struct Prepared
{
    explicit Prepared (int channels = 2, double rate = 48000.0)
    {
        processor.setPlayConfigDetails (channels, channels, rate, 512);
        processor.prepareToPlay (rate, 512);
    }
    NoiseSuppressorProcessor processor;
};
} // namespace

TEST (TavroProcessor, FreshInstance)
{
    // Checked before prepareToPlay, so name, latency, tail and the analysis tap's latency must
    // already hold on a bare instance.
    NoiseSuppressorProcessor p;
    EXPECT_EQ (p.getName(), "Korvale Tavro");
    EXPECT_EQ (p.getLatencySamples(), latency);
    EXPECT_DOUBLE_EQ (p.getTailLengthSeconds(), 0.03);
    EXPECT_EQ (p.analysisTap.latency.load(), latency);
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getProgramName (0), "Default");
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_EQ (p.parameters.state.getType().toString(), "STATE");
    // The host's bypass maps onto the plug-in's own bypass parameter.
    EXPECT_EQ (p.getBypassParameter(), p.monitor.bypass);

    // The parameter order a host sees; the end-to-end row table follows the same order.
    const char* ids[] = { "dryBlend", "lowCutOn", "lowCutHz", "lowCutSlope", "lowCutDepth", "sensitivity", "bypass", "listen" };
    const auto& params = p.getParameters();
    ASSERT_EQ (params.size(), 8);
    for (int i = 0; i < 8; ++i)
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->getParameterID(), ids[i]);
    }
    EXPECT_FALSE (p.monitor.listen->isAutomatable());

    p.setPlayConfigDetails (2, 2, 48000.0, 512);
    p.prepareToPlay (48000.0, 512);
    // The tail stays at 0.03 s after preparing, and preparing passes the rate to the analysis tap.
    EXPECT_DOUBLE_EQ (p.getTailLengthSeconds(), 0.03);
    EXPECT_DOUBLE_EQ (p.analysisTap.sampleRate.load(), 48000.0);
}

TEST (TavroProcessor, BusLayouts)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool supported;
    };
    // Only mono to mono and stereo to stereo are accepted; mixed, disabled and 5.1 layouts are
    // refused.
    const Case cases[] = {
        { Set::mono(), Set::mono(), true },          { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },       { Set::stereo(), Set::mono(), false },
        { Set::disabled(), Set::disabled(), false }, { Set::disabled(), Set::stereo(), false },
        { Set::create5point1(), Set::create5point1(), false },
    };
    NoiseSuppressorProcessor p;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.isBusesLayoutSupported (layout), c.supported) << c.in.getDescription() << " -> " << c.out.getDescription();
    }
    // An empty layout with no buses is refused too.
    EXPECT_FALSE (p.isBusesLayoutSupported ({})) << "no buses at all";
}

TEST (TavroProcessor, ParameterConversions)
{
    struct Blend
    {
        float percent;
        const char* text;
        float gain;
    };
    // A percentage at or below zero is Off with gain 0; the others fit 0.4 dB per percent above
    // -50 dB: 25 % is -40 dB (gain 0.01), 50 % is -30 dB and 100 % is -10 dB (gain 0.316).
    const Blend blends[] = { { 0.0f, "Off", 0.0f }, { -3.0f, "Off", 0.0f }, { 25.0f, "-40.0 dB", 0.01f },
                             { 100.0f, "-10.0 dB", 0.31622776f }, { 50.0f, "-30.0 dB", 0.031622775f } };
    for (const auto& b : blends)
    {
        EXPECT_EQ (dryBlendToText (b.percent, 10), b.text) << b.percent;
        EXPECT_NEAR (dryBlendToGain (b.percent), b.gain, 1.0e-6f) << b.percent;
    }
    EXPECT_EQ (sensitivityToText (0.0f, 3), "+0.0 dB");
    EXPECT_EQ (sensitivityToText (18.0f, 3), "+18.0 dB");

    // Fields in parameter order: dry blend 25 %, low cut on, 45 Hz, slope choice 1, depth 30 %,
    // sensitivity 6 dB. Slope choice 1 gives 24 dB/oct, the depth becomes 0.3 and 6 dB becomes a
    // gain of 1.995.
    const auto s = makeDenoiserSettings ({ 25.0f, 1.0f, 45.0f, 1.0f, 30.0f, 6.0f });
    EXPECT_NEAR (s.dryGain, 0.01f, 1.0e-7f);
    EXPECT_TRUE (s.lowCutOn);
    EXPECT_EQ (s.lowCutHz, 45.0f);
    EXPECT_EQ (s.slopeDbPerOct, 24);
    EXPECT_FLOAT_EQ (s.depth, 0.3f);
    EXPECT_NEAR (s.sensitivityGain, 1.9952623f, 1.0e-6f);

    // The defaults: no dry signal, low cut off, slope choice 0 at 12 dB/oct and a sensitivity gain
    // of exactly 1.
    const auto d = makeDenoiserSettings ({ 0.0f, 0.0f, 60.0f, 0.0f, 100.0f, 0.0f });
    EXPECT_EQ (d.dryGain, 0.0f);
    EXPECT_FALSE (d.lowCutOn);
    EXPECT_EQ (d.slopeDbPerOct, 12);
    EXPECT_EQ (d.sensitivityGain, 1.0f);
}

TEST (TavroProcessor, ExtraChannelsAreSilenced)
{
    Prepared prepared (2);
    // Six channels into a processor prepared for two: channels beyond the second must come out as
    // exact silence.
    auto buffer = noisySpeech (6, 48000);
    run (prepared.processor, buffer, 0, buffer.getNumSamples(), 512);
    for (int c = 0; c < 6; ++c)
    {
        // Peaks are taken after the latency, once the output holds processed input.
        const float peak = buffer.getMagnitude (c, latency, buffer.getNumSamples() - latency);
        if (c < 2)
        {
            EXPECT_GT (peak, 0.001f) << "channel " << c + 1 << " is processed";
        }
        else
        {
            EXPECT_EQ (peak, 0.0f) << "channel " << c + 1;
        }
    }
}

TEST (TavroProcessor, MonoRunsOneChannel)
{
    Prepared prepared (1);
    auto buffer = noisySpeech (1, 48000);
    run (prepared.processor, buffer, 0, buffer.getNumSamples(), 512);
    // One second at 48 kHz gives 100 frames of 480 samples on the first channel's suppressor; the
    // second suppressor never runs.
    EXPECT_EQ (prepared.processor.getDenoiser (0).frameCount, 100u);
    EXPECT_EQ (prepared.processor.getDenoiser (1).frameCount, 0u);
    EXPECT_GT (buffer.getMagnitude (0, latency, 48000 - latency), 0.001f);
}

TEST (TavroProcessor, BypassFadesToTheDelayedInput)
{
    // The "bypass" parameter and the host's own bypass take the same path.
    for (const bool hostBypass : { false, true })
    {
        Prepared prepared;
        auto& p = prepared.processor;
        const auto input = noisySpeech (2, 96000);
        auto buffer = input;
        run (p, buffer, 0, 48000, 256);

        // The parameter is set once before the second half; with host bypass, each block goes
        // through processBlockBypassed instead.
        if (! hostBypass)
            p.monitor.bypass->setValueNotifyingHost (1.0f);
        juce::MidiBuffer midi;
        for (int start = 48000; start < 96000; start += 256)
        {
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, start, std::min (256, 96000 - start));
            if (hostBypass)
                p.processBlockBypassed (block, midi);
            else
                p.processBlock (block, midi);
        }
        // Bypass leaves the reported latency unchanged, so a host has nothing to re-align.
        EXPECT_EQ (p.getLatencySamples(), latency);

        for (int c = 0; c < 2; ++c)
        {
            // A 480-sample fade without a jump, then exactly the delayed input.
            int exact = 0;
            // From 480 samples after the switch on, every sample must equal the input delayed by
            // the latency, which makes 47520 samples per channel.
            for (int n = 48000 + 480; n < 96000; ++n)
                exact += buffer.getSample (c, n) == input.getSample (c, n - latency);
            EXPECT_EQ (exact, 96000 - 48480) << "channel " << c << (hostBypass ? ", host bypass" : "");
            float jump = 0.0f;
            // During the fade, no step between neighbouring samples may reach 0.5.
            for (int n = 48000; n < 48480; ++n)
                jump = std::max (jump, std::abs (buffer.getSample (c, n) - buffer.getSample (c, n - 1)));
            EXPECT_LT (jump, 0.5f);
        }
    }
}

TEST (TavroProcessor, ListenWhileBypassedGivesTheDrySignal)
{
    NoiseSuppressorProcessor p;
    // Bypass and listen are both turned on before prepareToPlay.
    p.monitor.bypass->setValueNotifyingHost (1.0f);
    p.monitor.listen->setValueNotifyingHost (1.0f);
    p.setPlayConfigDetails (2, 2, 48000.0, 512);
    p.prepareToPlay (48000.0, 512);

    const auto input = noisySpeech (2, 24000);
    auto buffer = input;
    // Uses 700-sample blocks, larger than the 512 the processor was prepared for.
    run (p, buffer, 0, buffer.getNumSamples(), 700);
    int mismatches = 0;
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < buffer.getNumSamples(); ++n)
            mismatches += buffer.getSample (c, n) != (n >= latency ? input.getSample (c, n - latency) : 0.0f);
    EXPECT_EQ (mismatches, 0) << "prepared bypassed: dry from the first sample, listen held off";
}

TEST (TavroProcessor, VoiceFifoOnlyFilledWhileTheEditorIsOpen)
{
    Prepared prepared;
    auto& p = prepared.processor;
    auto buffer = noisySpeech (2, 96000);

    // One second with the editor closed: the suppressor still reads a voice value every frame, but
    // neither FIFO nor the input peak gets filled.
    run (p, buffer, 0, 48000, 333);
    EXPECT_EQ (p.voiceActivity.fifo.getNumReady(), 0);
    EXPECT_EQ (p.getVoiceReadCount(), p.getDenoiser (0).frameCount);
    EXPECT_EQ (p.getVoiceReadCount(), 100u);
    EXPECT_EQ (p.analysisTap.fifo.getNumReady(), 0);
    EXPECT_EQ (p.analysisTap.inputPeak.load(), 0.0f);

    // Opening the editor starts filling both; nothing drains the analysis FIFO, so it stops at
    // fifoSize - 1, the most a JUCE AbstractFifo holds.
    p.analysisTap.editorOpen = true;
    run (p, buffer, 48000, 96000, 333);
    EXPECT_EQ (p.getVoiceReadCount(), 200u);
    ASSERT_EQ (p.voiceActivity.fifo.getNumReady(), 100);
    EXPECT_EQ (p.analysisTap.fifo.getNumReady(), AnalysisTap::fifoSize - 1) << "full: nobody reads";
    EXPECT_GT (p.analysisTap.inputPeak.load(), 0.0f);

    // The newest 16 values are channel 0's voice ring.
    int start1, size1, start2, size2;
    // The 100 values may wrap around the end of the FIFO; prepareToRead returns the two parts, and
    // slot walks across them.
    p.voiceActivity.fifo.prepareToRead (100, start1, size1, start2, size2);
    ASSERT_EQ (size1 + size2, 100);
    const auto& ring = p.getDenoiser (0).voiceRing;
    float largest = 0.0f;
    for (int i = 0; i < 100; ++i)
    {
        const int slot = i < size1 ? start1 + i : start2 + (i - size1);
        const float v = p.voiceActivity.values[(size_t) slot];
        largest = std::max (largest, v);
        // The last 16 values belong to frames 184 to 199, which the 16-slot ring holds at frame %
        // 16: i = 84 is slot 8 and i = 99 is slot 7.
        if (i >= 84)
        {
            EXPECT_EQ (v, ring[(size_t) ((100 + i) % 16)]) << i;
        }
    }
    EXPECT_GT (largest, 0.5f) << "speech is heard";
}

TEST (TavroProcessor, StateRoundTripAndForeignBlobs)
{
    NoiseSuppressorProcessor a;
    // 0.8 is a normalised value; listen is set too, to check that it is left out of the blob.
    a.parameters.getParameter ("dryBlend")->setValueNotifyingHost (0.8f);
    a.parameters.getParameter ("lowCutSlope")->setValueNotifyingHost (1.0f);
    a.monitor.bypass->setValueNotifyingHost (1.0f);
    a.monitor.listen->setValueNotifyingHost (1.0f);
    juce::MemoryBlock blob;
    a.getStateInformation (blob);

    NoiseSuppressorProcessor b;
    b.monitor.listen->setValueNotifyingHost (1.0f);
    // b has listen on before the load; loading a good blob turns it off, while bypass comes back
    // on.
    b.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_TRUE (b.monitor.bypass->get());
    EXPECT_FALSE (b.monitor.listen->get());
    for (const char* id : { "dryBlend", "lowCutOn", "lowCutHz", "lowCutSlope", "lowCutDepth", "sensitivity" })
        EXPECT_EQ (b.parameters.getRawParameterValue (id)->load(), a.parameters.getRawParameterValue (id)->load()) << id;

    // Another root, nothing at all: untouched (listen stays on).
    NoiseSuppressorProcessor c;
    c.monitor.listen->setValueNotifyingHost (1.0f);
    juce::MemoryBlock other;
    // Three blobs that must change nothing: a lowercase root, no data at all, and a valid blob cut
    // short by 20 bytes.
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("state"), other);
    c.setStateInformation (other.getData(), (int) other.getSize());
    c.setStateInformation (nullptr, 0);
    juce::MemoryBlock truncated (blob);
    truncated.setSize (blob.getSize() - 20);
    c.setStateInformation (truncated.getData(), (int) truncated.getSize());
    EXPECT_TRUE (c.monitor.listen->get());
    // 25 is the dry blend's default in percent, which reads -40.0 dB.
    EXPECT_EQ (c.parameters.getRawParameterValue ("dryBlend")->load(), 25.0f);
}

TEST (TavroProcessor, OnlyItsOwnStateIsTaken)
{
    kvtest::expectOnlyItsOwnStateTaken<NoiseSuppressorProcessor>();
}

TEST (TavroProcessor, BadInputIsSilenceAndLeavesNoTrace)
{
    // Noisy speech with the bursts on both channels, through the whole
    // processor and the real suppressor: playing, listening to what is removed
    // (dry minus processed) and bypassed (the delayed dry signal). From two
    // frames after a burst has left the latency window on, the output must be
    // the clean run's again.
    const kvtest::BurstLayout layout { 4800, 9600 };
    const int length = layout.length();
    auto clean = noisySpeech (2, length);
    const auto damaged = layout.silenceAndDamage (clean);

    struct Mode { const char* name; bool listen, bypass; };
    for (const auto& mode : { Mode { "playing", false, false }, Mode { "listening", true, false }, Mode { "bypassed", false, true } })
    {
        // Uses a fresh processor for every render, so the clean and damaged runs start from the
        // same state; the buffer is taken by value and returned processed.
        const auto process = [&] (juce::AudioBuffer<float> buffer)
        {
            Prepared prepared;
            prepared.processor.monitor.listen->setValueNotifyingHost (mode.listen ? 1.0f : 0.0f);
            prepared.processor.monitor.bypass->setValueNotifyingHost (mode.bypass ? 1.0f : 0.0f);
            run (prepared.processor, buffer, 0, length, 700);
            return buffer;
        };
        const auto reference = process (clean);
        const auto out = process (damaged);
        // From 960 samples, two 480-sample frames, after a burst has left the latency window, the
        // output must match the clean run to within 1e-6.
        layout.expectRecoveredChannels (out, reference, latency, 960, 1.0e-6f, mode.name);
    }
}

TEST (TavroProcessor, HostValuesThatAreNotNumbersNeverReachTheSignal)
{
    // Every parameter in turn gets a value outside 0 .. 1 from the host's
    // queue for 150 ms, then 0.5. Beyond an end it acts as that end; NaN acts
    // as nothing at all (the audio path keeps the last finite value). The
    // output is finite throughout and the same as a run that got the value it
    // acts as. NaN on the low-cut depth used to give NaN output while set.
    const auto input = noisySpeech (2, 19200);
    // Goes through each of the eight parameters in turn; the bare processor only checks that the
    // ID exists before the shared helper renders with fresh processors.
    for (const char* id : { "dryBlend", "lowCutOn", "lowCutHz", "lowCutSlope", "lowCutDepth", "sensitivity", "bypass", "listen" })
    {
        NoiseSuppressorProcessor p;
        ASSERT_NE (kvtest::parameterWithId (p, id), nullptr) << id;
        kvtest::expectHostValuesActAsTheyShould (id, [&] (std::optional<double> value)
        {
            Prepared prepared;
            auto& processor = prepared.processor;
            kvtest::sendFromHost (*kvtest::parameterWithId (processor, "lowCutOn"), 1.0); // so that its settings count
            return kvtest::renderWithHostValue (processor, *kvtest::parameterWithId (processor, id), input, value);
        });
    }
}
