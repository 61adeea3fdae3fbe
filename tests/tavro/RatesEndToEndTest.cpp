// SPDX-License-Identifier: GPL-3.0-or-later
// The built bundle at host rates other than 48 kHz: the latency it reports is
// where a click really comes out, speech is still denoised, and bad input
// leaves no trace.
#include "HostRunner.h"
#include "TavroTestSupport.h"
#include "support/SignalBursts.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tavro_test;

TEST (TavroRates, ReportedLatencyIsWhereAClickComesOut)
{
    struct Case { int rate; int latency; };
    const Case cases[] { { 8000, 274 }, { 16000, 514 }, { 22050, 696 }, { 32000, 995 }, { 44100, 1359 },
                         { 48000, 1440 }, { 88200, 2711 }, { 96000, 2949 }, { 192000, 5897 } };
    TempFolder temp;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        const auto rate = juce::String (c.rate);
        const auto info = runHost ({ "--rate", rate, "--info" });
        ASSERT_EQ (info.exitCode, 0) << info.output;
        EXPECT_EQ (info.fields.count ("latency") ? info.fields.at ("latency") : juce::String(), juce::String (c.latency));

        // A click on the dry path (at its loudest); the suppressor's share of
        // it comes out aligned with the same delay.
        juce::AudioBuffer<float> click (1, c.latency * 2 + 2000);
        click.clear();
        click.setSample (0, 500, 0.9f);
        const auto in = fileIn (temp, "click.wav"), out = fileIn (temp, "out.wav");
        writeWav (in, click, (double) c.rate);
        const auto run = runHost ({ "--rate", rate, "--layout", "mono", "--set", "dryBlend=1", "--render",
                                    in.getFullPathName(), out.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        const auto output = readWav (out);
        const auto range = juce::FloatVectorOperations::findMinAndMax (output.getReadPointer (0), output.getNumSamples());
        const float peak = std::max (-range.getStart(), range.getEnd());
        int at = -1;
        for (int n = 0; n < output.getNumSamples() && at < 0; ++n)
            if (std::abs (output.getSample (0, n)) == peak)
                at = n;
        // Whole samples where the 48 kHz delay maps onto them, else within one.
        EXPECT_NEAR (at - 500, c.latency, 1) << "peak " << peak;
    }
}

TEST (TavroRates, BadInputIsSilenceAndLeavesNoTrace)
{
    // Noisy speech at 44.1 kHz (through the rate conversion) with the bursts
    // on both channels, rendered by the bundle with and without them. From
    // two frames after a burst has left the latency window on, the output
    // must be the clean render's again.
    constexpr int rate = 44100, latency = 1359, twoFrames = 882;
    const kvtest::BurstLayout layout { 4410, 8820 };
    const int length = layout.length();
    const auto speech = readWav (testDataFile ("noisy_speech_48k.wav"));
    ASSERT_GE (speech.getNumSamples(), 48000 + length);
    juce::AudioBuffer<float> clean (2, length);
    for (int c = 0; c < 2; ++c)
        clean.copyFrom (c, 0, speech, 0, 48000 + c * 100, length);
    const auto damaged = layout.silenceAndDamage (clean);

    TempFolder temp;
    const auto render = [&] (const juce::AudioBuffer<float>& audio, const char* name)
    {
        const auto in = fileIn (temp, name), out = fileIn (temp, "out.wav");
        writeWav (in, audio, rate);
        const auto run = runHost ({ "--blocks", "700,64", "--render", in.getFullPathName(), out.getFullPathName() });
        EXPECT_EQ (run.exitCode, 0) << run.output;
        return readWav (out);
    };
    const auto reference = render (clean, "clean.wav");
    const auto out = render (damaged, "damaged.wav");
    ASSERT_TRUE (std::isnan (readWav (fileIn (temp, "damaged.wav")).getSample (0, layout.start (0)))) << "the file carries the bursts";
    layout.expectRecoveredChannels (out, reference, latency, twoFrames, 1.0e-6f, "bundle");
}
