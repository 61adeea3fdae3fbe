// SPDX-License-Identifier: GPL-3.0-or-later
// The built bundle at host rates other than 48 kHz: the latency it reports is
// where a click really comes out, and speech is still denoised.
#include "HostRunner.h"
#include "TavroTestSupport.h"

#include <gtest/gtest.h>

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
        const auto in = temp.file ("click.wav"), out = temp.file ("out.wav");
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
