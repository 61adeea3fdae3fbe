// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/noise_suppression/processor/AnalysisTap.h"

#include <gtest/gtest.h>

namespace
{
/** Reads everything pending: (input mix, output mix) pairs. */
std::vector<std::pair<float, float>> drain (AnalysisTap& tap)
{
    // The fifo hands back up to two regions when the ready samples wrap around the ring's end.
    // Both rings are indexed by the same positions, so each input sample pairs with its output
    // sample.
    std::vector<std::pair<float, float>> pairs;
    int start1, size1, start2, size2;
    tap.fifo.prepareToRead (tap.fifo.getNumReady(), start1, size1, start2, size2);
    for (int i = 0; i < size1; ++i)
        pairs.emplace_back (tap.inputRing[(size_t) (start1 + i)], tap.outputRing[(size_t) (start1 + i)]);
    for (int i = 0; i < size2; ++i)
        pairs.emplace_back (tap.inputRing[(size_t) (start2 + i)], tap.outputRing[(size_t) (start2 + i)]);
    // The samples are released only after both regions are copied, so the writer cannot overwrite
    // them while they are being read.
    tap.fifo.finishedRead (size1 + size2);
    return pairs;
}

/** Runs count samples of a signal through the tap in chunks of up to 1024;
    the output is the input negated. value(channel, n). */
template <typename Signal>
void feed (AnalysisTap& tap, int channels, int count, Signal value, int chunk = 1024)
{
    // One buffer is reused for every chunk, and the last chunk may be shorter. For example, 5000
    // samples in chunks of 700 give seven full chunks and one of 100.
    juce::AudioBuffer<float> buffer (channels, chunk);
    for (int start = 0; start < count; start += chunk)
    {
        const int n = std::min (chunk, count - start);
        for (int c = 0; c < channels; ++c)
            for (int k = 0; k < n; ++k)
                buffer.setSample (c, k, value (c, start + k));
        // The input is captured before the buffer is negated, so the input ring holds the original
        // samples and the output ring holds their negation.
        tap.captureInput (buffer, 0, n, channels);
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::negate (buffer.getWritePointer (c), buffer.getReadPointer (c), n);
        tap.pushOutput (buffer, 0, n, channels);
    }
}
} // namespace

TEST (AnalysisTap, MixesChannelsToMono)
{
    AnalysisTap tap;
    tap.prepare (48000.0, 0, 1024);
    // The two channels carry 1 and -1, which mix to exactly 0.
    feed (tap, 2, 100, [] (int c, int) { return c == 0 ? 1.0f : -1.0f; });
    feed (tap, 1, 100, [] (int, int n) { return 0.001f * (float) n; });
    const auto pairs = drain (tap);
    ASSERT_EQ (pairs.size(), 200u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ (pairs[(size_t) i].first, 0.0f);
    for (int i = 0; i < 100; ++i)
    {
        EXPECT_EQ (pairs[(size_t) (100 + i)].first, 0.001f * (float) i);
        EXPECT_EQ (pairs[(size_t) (100 + i)].second, -0.001f * (float) i);
    }
}

TEST (AnalysisTap, InputIsDelayedByTheLatency)
{
    AnalysisTap tap;
    tap.prepare (48000.0, 1440, 1024);
    // With chunks of 700, the 1440-sample latency ends inside the third chunk (samples 1400 to
    // 2099), so the delay must carry across chunk borders. The output is not delayed.
    feed (tap, 2, 5000, [] (int, int n) { return (float) (n + 1); }, 700);
    const auto pairs = drain (tap);
    ASSERT_EQ (pairs.size(), 5000u);
    for (int n = 0; n < 5000; ++n)
    {
        ASSERT_EQ (pairs[(size_t) n].first, n >= 1440 ? (float) (n - 1440 + 1) : 0.0f) << n;
        ASSERT_EQ (pairs[(size_t) n].second, -(float) (n + 1)) << n;
    }
}

TEST (AnalysisTap, PeaksOnlyGrowUntilTaken)
{
    AnalysisTap tap;
    tap.prepare (48000.0, 0, 1024);
    juce::AudioBuffer<float> chunk (2, 4);
    chunk.clear();
    chunk.setSample (0, 1, 0.5f);
    chunk.setSample (1, 2, -0.8f);
    // The peak is taken by absolute value, so channel 1's -0.8 beats channel 0's 0.5.
    tap.captureInputPeak (chunk, 0, 4, 2);
    EXPECT_EQ (tap.inputPeak.load(), 0.8f);

    chunk.clear();
    chunk.setSample (0, 0, 0.3f);
    // A quieter chunk leaves the held peak alone. exchange both returns the peak and clears it,
    // which is how a reader takes it.
    tap.captureInputPeak (chunk, 0, 4, 2);
    tap.captureOutputPeak (chunk, 0, 4, 1);
    EXPECT_EQ (tap.inputPeak.exchange (0.0f), 0.8f);
    EXPECT_EQ (tap.outputPeak.load(), 0.3f);
    EXPECT_EQ (tap.inputPeak.load(), 0.0f);
}

TEST (AnalysisTap, FullFifoDropsTheNewestPairs)
{
    AnalysisTap tap;
    tap.prepare (48000.0, 0, 1024);
    // More samples than the fifo can hold: the earliest fifoSize - 1 samples stay in order, and
    // the surplus is not written.
    feed (tap, 1, 40000, [] (int, int n) { return (float) n; });
    const auto pairs = drain (tap);
    ASSERT_EQ (pairs.size(), (size_t) AnalysisTap::fifoSize - 1);
    for (size_t n = 0; n < pairs.size(); ++n)
    {
        ASSERT_EQ (pairs[n].first, (float) n);
        ASSERT_EQ (pairs[n].second, -(float) n);
    }
}

TEST (AnalysisTap, PrepareAnnouncesANewGeneration)
{
    AnalysisTap tap;
    tap.prepare (48000.0, 1440, 1024);
    feed (tap, 1, 300, [] (int, int) { return 1.0f; });
    tap.inputPeak = 0.7f;
    const int generation = tap.generation.load();

    // prepare bumps the generation, stores the new rate and latency, and clears the peak. The 300
    // pending pairs stay in the fifo for the reader to discard.
    tap.prepare (44100.0, 1359, 1024);
    EXPECT_EQ (tap.generation.load(), generation + 1);
    EXPECT_EQ (tap.sampleRate.load(), 44100.0);
    EXPECT_EQ (tap.latency.load(), 1359);
    EXPECT_EQ (tap.inputPeak.load(), 0.0f);
    EXPECT_EQ (tap.fifo.getNumReady(), 300) << "the reader discards what is pending";
}
