// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/noise_suppression/gui/SpectrumAnalyser.h"
#include "plugins/noise_suppression/processor/AnalysisTap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Loops in this file walk every band from 0 up to this count, and bandNear compares them all.
constexpr int numBands = SpectrumAnalyser::numBands;

/** A sine of the amplitude at the frequency, count samples at 48 kHz. */
std::vector<float> sine (double hz, float amplitude, int count, double rate = 48000.0)
{
    // Each sample n is amplitude · sin(2π · hz · n / rate), so phase starts at zero; a 1000 Hz
    // tone at 48 kHz repeats every 48 samples.
    std::vector<float> s ((size_t) count);
    for (int n = 0; n < count; ++n)
        s[(size_t) n] = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * n / rate);
    return s;
}

/** The band whose centre lies nearest the frequency. */
int bandNear (const SpectrumAnalyser& a, float hz)
{
    // Distance is measured as |log(centre / hz)|, so a band twice as high and one half as high
    // count as equally far. The search starts at band 0, and the strict comparison keeps the lower
    // band on a tie.
    int best = 0;
    for (int i = 1; i < numBands; ++i)
        if (std::abs (std::log (a.getBandHz()[(size_t) i] / hz)) < std::abs (std::log (a.getBandHz()[(size_t) best] / hz)))
            best = i;
    return best;
}

// At 48 kHz a bin is 48000 / 2048 = 23.4375 Hz wide, so bin = hz / 23.4375: 20 Hz gives 0.853 and
// 20 kHz gives 853.333. The centres are log-spaced, with 239 steps from 20 Hz to 20 kHz. The lo
// and hi values fit the ceiling and floor of the centre bin divided and multiplied by half a band
// step, about 1.0145. For band 0 that gives ceil(0.841) = 1 and floor(0.866) = 0.
TEST (SpectrumAnalyserTest, BandTableAt48k)
{
    struct Row
    {
        int band;
        float hz, bin;
        // hi below lo marks a band whose span holds no whole bin; the test counts these as the
        // interpolated bands.
        int lo, hi;
    };
    const Row rows[] = {
        { 0, 20.00f, 0.853f, 1, 0 },      { 5, 23.11f, 0.986f, 1, 1 },         { 100, 359.96f, 15.359f, 16, 15 },
        { 120, 641.66f, 27.378f, 27, 27 }, { 200, 6478.74f, 276.426f, 273, 280 }, { 239, 20000.0f, 853.333f, 842, 865 },
    };

    SpectrumAnalyser a;
    // A fresh analyser assumes 48 kHz before any rate is set.
    EXPECT_DOUBLE_EQ (a.getSampleRate(), 48000.0);

    for (const auto& r : rows)
    {
        EXPECT_NEAR (a.getBandHz()[(size_t) r.band], r.hz, 0.006f) << "band " << r.band;
        EXPECT_NEAR (a.getBandBin (r.band), r.bin, 0.0006f) << "band " << r.band;
        EXPECT_EQ (a.getBandLo (r.band), r.lo) << "band " << r.band;
        EXPECT_EQ (a.getBandHi (r.band), r.hi) << "band " << r.band;
    }

    // Bands narrower than a bin (interpolated) are exactly the 94 at or below 623 Hz.
    int narrow = 0;
    for (int i = 0; i < numBands; ++i)
        if (a.getBandHi (i) < a.getBandLo (i))
        {
            ++narrow;
            EXPECT_LT (a.getBandHz()[(size_t) i], 624.0f);
        }
    // A change to the band spacing or the FFT size moves this count and the 623 Hz edge together.
    EXPECT_EQ (narrow, 94);
}

TEST (SpectrumAnalyserTest, SampleRateRules)
{
    SpectrumAnalyser a;
    // The 48 kHz value is kept so that the resets below can be compared against it.
    const float bin48 = a.getBandBin (200);

    a.setSampleRate (96000.0);
    EXPECT_DOUBLE_EQ (a.getSampleRate(), 96000.0);
    // Doubling the rate doubles the bin width to 46.875 Hz, so every band's fractional bin halves.
    EXPECT_NEAR (a.getBandBin (200), bin48 / 2.0f, 1e-3f);
    // 20000 / 46.875 = 426.67, times about 1.0145 gives 432.8, which floors to 432.
    EXPECT_EQ (a.getBandHi (239), 432); // floor (2^half * 20000 / 46.875)

    for (double nonsense : { 0.0, -44100.0 })
    {
        // The rate is moved away from 48 kHz first, so a reset to the default can actually be
        // seen.
        a.setSampleRate (96000.0);
        a.setSampleRate (nonsense);
        EXPECT_DOUBLE_EQ (a.getSampleRate(), 48000.0) << nonsense;
        EXPECT_FLOAT_EQ (a.getBandBin (200), bin48);
    }

    // This follows a reset to 48000, so a request within half a hertz of the current rate leaves
    // the rate as it is.
    a.setSampleRate (48000.3); // less than half a hertz: unchanged
    EXPECT_DOUBLE_EQ (a.getSampleRate(), 48000.0);
    a.setSampleRate (44100.0);
    EXPECT_DOUBLE_EQ (a.getSampleRate(), 44100.0);
    // At 44.1 kHz a bin is 21.533 Hz wide, so band 0 sits at bin 0.929.
    EXPECT_NEAR (a.getBandBin (0), 20.0f / (44100.0f / 2048.0f), 1e-4f);
}

TEST (SpectrumAnalyserTest, IdleTicksSinkLevelsAndKeepReduction)
{
    SpectrumAnalyser a;
    const auto tone = sine (1000.0, 1.0f, 4096);
    const std::vector<float> silence (4096, 0.0f);
    // After ten ticks the remaining gap is 0.3^10, about 6e-6 of the step, so the display has
    // effectively reached the analysed level.
    for (int tick = 0; tick < 10; ++tick) // the display rises 70 % of the way per tick
    {
        a.pushSamples (tone.data(), silence.data(), 4096);
        a.computeBands();
    }

    const auto inputBefore = a.getInputDb();
    const auto reductionBefore = a.getReductionDb();
    const int toneBand = bandNear (a, 1000.0f);
    ASSERT_GT (inputBefore[(size_t) toneBand], -3.0f); // a full-scale tone near 0 dB

    // With no new samples, each tick lowers the input by 1.5 dB: 54 ticks give the 81 dB checked
    // below. The output, fed silence, is already at the -120 floor, and the reduction is held.
    for (int tick = 0; tick < 54; ++tick)
        a.computeBands();

    for (size_t i = 0; i < (size_t) numBands; ++i)
    {
        EXPECT_NEAR (a.getInputDb()[i], std::max (inputBefore[i] - 81.0f, -120.0f), 1e-3f) << i;
        EXPECT_FLOAT_EQ (a.getOutputDb()[i], -120.0f) << i;
        EXPECT_FLOAT_EQ (a.getReductionDb()[i], reductionBefore[i]) << i;
    }

    // Another 200 ticks would be 300 dB more, so the tone band must end clamped at the floor.
    for (int tick = 0; tick < 200; ++tick)
        a.computeBands();
    EXPECT_FLOAT_EQ (a.getInputDb()[(size_t) toneBand], -120.0f); // never below the floor
}

TEST (SpectrumAnalyserTest, LevelsRiseSeventyPercentAndFallOnePointFive)
{
    SpectrumAnalyser a;
    const auto tone = sine (2000.0, 0.5f, 2048);
    const auto quiet = sine (2000.0, 0.005f, 2048); // 40 dB lower
    const int band = bandNear (a, 2000.0f);

    a.pushSamples (tone.data(), tone.data(), 2048);
    a.computeBands();
    const float first = a.getInputDb()[(size_t) band];
    // From the -120 start, the first tick covers 70 % of the gap, so the target is recovered by
    // dividing that step by 0.7. For a target of -6 dB, the first reading is -120 + 0.7 · 114 =
    // -40.2.
    const float target = -120.0f + (first + 120.0f) / 0.7f; // the analysed level
    a.pushSamples (tone.data(), tone.data(), 2048);
    a.computeBands();
    EXPECT_NEAR (a.getInputDb()[(size_t) band], first + (target - first) * 0.7f, 1e-3f);

    const float high = a.getInputDb()[(size_t) band];
    // The quiet tone is 40 dB down, far more than one tick's fall, so the level drops by exactly
    // the 1.5 dB limit.
    a.pushSamples (quiet.data(), quiet.data(), 2048);
    a.computeBands();
    EXPECT_FLOAT_EQ (a.getInputDb()[(size_t) band], high - 1.5f);
}

TEST (SpectrumAnalyserTest, EqualInputAndOutputGiveNoReduction)
{
    SpectrumAnalyser a;
    juce::Random random (7);
    std::vector<float> noise (2048), silence (2048, 0.0f);

    // First a reduction everywhere (output silent), then equal mixes.
    for (auto& s : noise)
        s = random.nextFloat() * 0.5f - 0.25f;
    a.pushSamples (noise.data(), silence.data(), 2048);
    a.computeBands();
    // The reduction moves 35 % of the way to its target each tick; with a silent output that
    // target is -60, so the first tick gives 0.35 · -60.
    EXPECT_FLOAT_EQ (a.getReductionDb()[100], -21.0f); // 35 % of the way to -60

    for (int tick = 0; tick < 60; ++tick)
    {
        for (auto& s : noise)
            s = random.nextFloat() * 0.5f - 0.25f;
        // Feeding the same buffer as input and output makes both levels identical. The -21 dB
        // reduction then shrinks by 0.65 per tick, to about 6e-12 of it after 60 ticks.
        a.pushSamples (noise.data(), noise.data(), 2048);
        a.computeBands();
    }

    for (size_t i = 0; i < (size_t) numBands; ++i)
    {
        EXPECT_EQ (a.getInputDb()[i], a.getOutputDb()[i]) << i;
        EXPECT_NEAR (a.getReductionDb()[i], 0.0f, 1e-3f) << i;
    }
}

TEST (SpectrumAnalyserTest, ReductionOnlyWhereTheInputIsAudible)
{
    SpectrumAnalyser a;
    const auto tone = sine (3000.0, 0.5f, 2048);
    const std::vector<float> silence (2048, 0.0f);
    const int toneBand = bandNear (a, 3000.0f);
    const int farBand = bandNear (a, 100.0f);

    float expected = 0.0f;
    for (int tick = 0; tick < 3; ++tick)
    {
        a.pushSamples (tone.data(), silence.data(), 2048);
        a.computeBands();
        // This mirrors the 35 % step: -21, then -34.65, then -43.52.
        expected += (-60.0f - expected) * 0.35f;
        EXPECT_NEAR (a.getReductionDb()[(size_t) toneBand], expected, 1e-4f);
        EXPECT_FLOAT_EQ (a.getReductionDb()[(size_t) farBand], 0.0f); // input below -100 dB there
    }
}

TEST (SpectrumAnalyserTest, LevelSumsAreHandedOutOnce)
{
    SpectrumAnalyser a;
    const float in[] = { 0.5f, -0.5f, 1.0f };
    const float out[] = { 0.25f, 0.0f, -0.25f };
    // Three pairs are pushed with no computeBands, so only the running sums change.
    a.pushSamples (in, out, 3);

    double inSum = 0, outSum = 0;
    int count = 0;
    a.takeLevelSums (inSum, outSum, count);
    // The sums are of squares: 0.25 + 0.25 + 1 = 1.5 for the input and 0.0625 + 0 + 0.0625 = 0.125
    // for the output.
    EXPECT_DOUBLE_EQ (inSum, 1.5);
    EXPECT_DOUBLE_EQ (outSum, 0.125);
    EXPECT_EQ (count, 3);

    // Taking the sums clears them, so a second call right away gets zeros.
    a.takeLevelSums (inSum, outSum, count);
    EXPECT_EQ (inSum, 0.0);
    EXPECT_EQ (outSum, 0.0);
    EXPECT_EQ (count, 0);
}

/** Writes pairs into the tap the way the processor does: a mono buffer
    through captureInput (no latency) and pushOutput. */
void feedTap (AnalysisTap& tap, const std::vector<float>& input, const std::vector<float>& output)
{
    const int n = (int) input.size();
    juce::AudioBuffer<float> in (1, n), out (1, n);
    in.copyFrom (0, 0, input.data(), n);
    out.copyFrom (0, 0, output.data(), n);
    // Input goes in first, then the output write that pairs it in the FIFO, as the comment above
    // this helper describes.
    tap.captureInput (in, 0, n, 1);
    tap.pushOutput (out, 0, n, 1);
}

TEST (SpectrumAnalyserTest, DrainTapMovesPairsAndResetsOnANewGeneration)
{
    AnalysisTap tap;
    tap.prepare (48000.0, 0, 1024);
    SpectrumAnalyser a;
    // Starting from the tap's current generation keeps the first drains from being treated as a
    // reset.
    int lastGeneration = tap.generation.load();

    // Fill the FIFO close to its end so that the next write wraps.
    std::vector<float> ones (1000, 1.0f), halves (1000, 0.5f);
    // Each round is drained at once, so the FIFO never holds more than 1000 pairs. After 32 rounds
    // its write position is 32000.
    for (int i = 0; i < 32; ++i)
    {
        feedTap (tap, ones, halves);
        a.drainTap (tap, lastGeneration);
    }
    double inSum, outSum;
    int count;
    a.takeLevelSums (inSum, outSum, count);
    EXPECT_EQ (count, 32000);
    EXPECT_DOUBLE_EQ (inSum, 32000.0);
    // With inputs of 1.0 and outputs of 0.5, the squares sum to 32000 · 1 and 32000 · 0.25.
    EXPECT_DOUBLE_EQ (outSum, 8000.0);

    // Positions 32000 to 33000 cross the 32768 end, so this drain reads in two parts.
    feedTap (tap, ones, halves); // wraps round the 32768 ring
    a.drainTap (tap, lastGeneration);
    a.takeLevelSums (inSum, outSum, count);
    EXPECT_EQ (count, 1000);
    EXPECT_DOUBLE_EQ (outSum, 250.0);
    EXPECT_EQ (tap.fifo.getNumReady(), 0);

    // Levels exist; a prepare (new generation) drops what is pending and the history.
    a.computeBands();
    ASSERT_GT (a.getInputDb()[0], -120.0f);
    feedTap (tap, ones, halves);
    // A new prepare makes the generation differ from lastGeneration. The drain then discards the
    // pending pair, the sums and the band history instead of analysing them.
    tap.prepare (44100.0, 0, 1024);
    a.drainTap (tap, lastGeneration);
    EXPECT_EQ (lastGeneration, tap.generation.load());
    EXPECT_EQ (tap.fifo.getNumReady(), 0);
    a.takeLevelSums (inSum, outSum, count);
    EXPECT_EQ (count, 0);
    for (size_t i = 0; i < (size_t) numBands; ++i)
    {
        EXPECT_FLOAT_EQ (a.getInputDb()[i], -120.0f);
        EXPECT_FLOAT_EQ (a.getReductionDb()[i], 0.0f);
    }
}
} // namespace
