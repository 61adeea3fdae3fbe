// SPDX-License-Identifier: GPL-3.0-or-later
#include "KneeNoise.h"
#include "plugins/expander/dsp/ExpanderEngine.h"
#include "support/SignalBursts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr double rate = 48000.0;

TransferParams defaults() { return { 1, -45.0f, 2.0f, 6.0f, 12.0f }; }

// An engine at 48 kHz with the low cut off, so a constant input gives a
// constant level from the first sample.
ExpanderEngine makeEngine (float link = 1.0f)
{
    ExpanderEngine e;
    e.transfer = defaults();
    e.lowCutOn = false;
    e.link = link;
    e.prepare (rate);
    return e;
}

float dbToGain (float db) { return std::pow (10.0f, db / 20.0f); }
} // namespace

TEST (GainComputer, StaticCurve)
{
    struct Case { TransferParams p; float level; float expected; };
    const TransferParams hard { 1, -45.0f, 2.0f, 0.0f, 12.0f };
    const TransferParams steepHard { 1, -45.0f, 4.0f, 0.0f, 60.0f };
    const Case cases[] = {
        { defaults(), -45.0f, 0.75f }, // middle of the soft knee
        { defaults(), -42.0f, 0.0f },  // top of the knee
        { defaults(), -48.0f, 3.0f },  // bottom of the knee
        { defaults(), -60.0f, 12.0f }, // 15 dB limited by the range
        { defaults(), -30.0f, 0.0f },
        { defaults(), -120.0f, 12.0f },
        { hard, -45.0f, 0.0f },        // hard knee: nothing at the threshold
        { hard, -44.0f, 0.0f },
        { hard, -46.0f, 1.0f },        // 1 dB below gives ratio - 1 dB
        { steepHard, -46.0f, 3.0f },
        { steepHard, -120.0f, 60.0f }, // (-45 + 120) x 3 = 225 limited to 60
        { { 1, -45.0f, 1.0f, 6.0f, 12.0f }, -80.0f, 0.0f }, // ratio 1
        { { 1, -45.0f, 0.5f, 6.0f, 12.0f }, -80.0f, 0.0f }, // below 1
        { { 1, -45.0f, 3.0f, 6.0f, 0.0f }, -80.0f, 0.0f },  // range 0
    };
    for (const auto& c : cases)
        EXPECT_NEAR (GainComputer (c.p, c.level), c.expected, 1.0e-5f)
            << "threshold " << c.p.threshold << " ratio " << c.p.ratio << " knee " << c.p.knee << " level " << c.level;
}

TEST (GainComputer, ReductionToGain)
{
    EXPECT_EQ (reductionToGain (0.0f), 1.0f);
    EXPECT_NEAR (reductionToGain (6.0f), dbToGain (-6.0f), 1.0e-6f);
    EXPECT_NEAR (reductionToGain (12.0f), dbToGain (-12.0f), 1.0e-6f);
}

TEST (GainSmoother, HoldDelaysARiseByExactlyTheHoldThenReleases)
{
    GainSmoother s;
    s.prepare (rate);
    s.setTimes (100.0f, 1.0f);
    s.setHold (50.0f);
    ASSERT_EQ (s.getHoldLength(), 2400);

    for (int i = 0; i < 100; ++i)
        s.follow (s.hold (0.0f));

    // The target jumps to 10 dB: the old reduction holds for 2400 samples.
    for (int i = 0; i < 2400; ++i)
        ASSERT_EQ (s.follow (s.hold (10.0f)), 0.0f) << "sample " << i;

    // Then the reduction rises with the release time constant.
    const double factor = std::exp (-1.0 / (0.1 * rate));
    for (int k = 1; k <= 4800; ++k)
    {
        const float r = s.follow (s.hold (10.0f));
        if (k % 1200 == 0)
        {
            EXPECT_NEAR (r, 10.0 * (1.0 - std::pow (factor, k)), 1.0e-3) << "sample " << k;
        }
    }

    // A falling target passes the hold at once and follows the attack time.
    const float start = s.reduction;
    const double attack = std::exp (-1.0 / (0.001 * rate));
    for (int k = 1; k <= 96; ++k)
    {
        const float r = s.follow (s.hold (0.0f));
        if (k % 24 == 0)
        {
            EXPECT_NEAR (r, start * std::pow (attack, k), 1.0e-3) << "sample " << k;
        }
    }
}

TEST (GainSmoother, HysteresisAfterAnExpiredHold)
{
    GainSmoother s;
    s.prepare (rate);
    s.setTimes (10.0f, 1.0f);
    s.setHold (1.0f); // 48 samples
    for (int i = 0; i < 49; ++i)
        s.hold (10.0f);
    ASSERT_EQ (s.stage, HoldStage::released);

    // A dip of less than 2 dB under the tracker does not re-arm the hold.
    s.hold (9.0f);
    EXPECT_EQ (s.hold (10.0f), 10.0f);
    // A deeper dip does: the next rise is held again.
    s.hold (5.0f);
    EXPECT_EQ (s.stage, HoldStage::idle);
    EXPECT_EQ (s.hold (10.0f), 5.0f);
}

TEST (GainSmoother, MemoriesThatAreNotNumbersGiveWay)
{
    // A held, tracked or smoothed reduction that is not a finite number,
    // planted while holding, released or idle: the smoothed reduction stays
    // finite, and once the target has been back at 0 for a while it is the
    // clean smoother's again. A NaN reduction used to stay NaN for good.
    constexpr float inf = std::numeric_limits<float>::infinity();
    const auto target = [] (int i) { return (i / 4800) % 2 == 0 ? 10.0f : 0.0f; }; // 100 ms on, 100 ms off
    constexpr int length = 4 * 9600, compareFrom = 3 * 9600;

    struct Field { const char* name; float GainSmoother::*member; };
    const Field fields[] = { { "reduction", &GainSmoother::reduction }, { "held", &GainSmoother::held },
                             { "tracked", &GainSmoother::tracked } };
    for (const auto& field : fields)
        for (float bad : { std::numeric_limits<float>::quiet_NaN(), inf, -inf, 1.0e30f })
            for (int at : { 600, 3600, 7200 }) // holding, released, idle
            {
                GainSmoother clean;
                clean.prepare (rate);
                clean.setTimes (100.0f, 1.0f);
                clean.setHold (50.0f);
                GainSmoother poisoned = clean;
                for (int i = 0; i < length; ++i)
                {
                    if (i == at)
                        poisoned.*field.member = bad;
                    const float expected = clean.follow (clean.hold (target (i)));
                    const float got = poisoned.follow (poisoned.hold (target (i)));
                    const bool fault = ! std::isfinite (got) || (i >= compareFrom && got != expected);
                    if (fault)
                    {
                        ADD_FAILURE() << field.name << " = " << bad << " at " << at << ": sample " << i << " is " << got
                                      << " instead of " << expected;
                        break;
                    }
                }
            }
}

TEST (ExpanderEngine, DetectorEnvelopeThatIsNotANumberGivesWay)
{
    // An envelope that is not a finite number gives way to the window's peak
    // at once; 100 ms later the levels are the clean detector's.
    const auto x = expander_test::kneeNoise (0, 9600);
    constexpr float inf = std::numeric_limits<float>::infinity();
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), inf, -inf, 1.0e35f })
    {
        ExpanderDetector clean;
        clean.prepare (rate, 960);
        clean.setLowCut (true, 80.0);
        ExpanderDetector poisoned;
        poisoned.prepare (rate, 960);
        poisoned.setLowCut (true, 80.0);
        for (int i = 0; i < 9600; ++i)
        {
            if (i == 1000)
                poisoned.envelope = bad;
            const float expected = clean.process (x[(size_t) i]);
            const float got = poisoned.process (x[(size_t) i]);
            if (! std::isfinite (got) || (i >= 4800 && got != expected))
            {
                ADD_FAILURE() << "envelope " << bad << ": sample " << i << " is " << got << " instead of " << expected;
                break;
            }
        }
    }
}

TEST (ExpanderEngine, FirstWindowAfterPrepareJumpsToTheStaticTarget)
{
    auto e = makeEngine();
    const float silence[2] = { 0.0f, 0.0f };
    float r[2] {};
    e.process (silence, r, 2);
    EXPECT_EQ (r[0], 12.0f);
    EXPECT_EQ (r[1], 12.0f);
    EXPECT_EQ (e.windowSamples, 960);

    // After the warm-up, a loud input opens with the attack time, not at once.
    for (int i = 1; i < 960; ++i)
        e.process (silence, r, 2);
    const float loud[2] = { 0.5f, 0.5f };
    e.process (loud, r, 2);
    EXPECT_GT (r[0], 11.0f);
    EXPECT_LT (r[0], 12.0f);
}

TEST (ExpanderEngine, SilenceThenHoldThenRelease)
{
    auto e = makeEngine();
    float r[2] {};
    const float loud[2] = { 0.5f, 0.5f };
    const float silence[2] = { 0.0f, 0.0f };
    for (int i = 0; i < 4800; ++i)
        e.process (loud, r, 2);
    ASSERT_EQ (r[0], 0.0f);

    // The 20 ms peak window (960 samples) and the 50 ms hold (2400 samples)
    // keep the gain at unity; the 1 ms decay from -6 dB to the knee at -42 dB
    // adds about 200 samples.
    int opened = 0;
    for (; opened < 20000; ++opened)
    {
        e.process (silence, r, 2);
        if (r[0] > 0.0f)
            break;
    }
    EXPECT_GE (opened, 960 + 2400);
    EXPECT_LT (opened, 960 + 2400 + 250);

    // Then the 200 ms release: ten time constants later it has settled (to
    // within the float state's resolution of such a slow follower).
    for (int i = 0; i < 96000; ++i)
        e.process (silence, r, 2);
    EXPECT_NEAR (r[0], 12.0f, 0.01f);
}

TEST (ExpanderEngine, StereoLink)
{
    // Channel 0 at -20 dBFS (no reduction), channel 1 at -60 dBFS (12 dB).
    struct Case { float link; float r0; float r1; };
    const Case cases[] = { { 0.0f, 0.0f, 12.0f }, { 0.5f, 0.0f, 6.0f }, { 1.0f, 0.0f, 0.0f } };
    for (const auto& c : cases)
    {
        auto e = makeEngine (c.link);
        const float x[2] = { 0.1f, 0.001f };
        float r[2] {};
        e.process (x, r, 2);
        EXPECT_NEAR (r[0], c.r0, 1.0e-4f) << "link " << c.link;
        EXPECT_NEAR (r[1], c.r1, 1.0e-4f) << "link " << c.link;
    }
}

TEST (ExpanderEngine, FullLinkTakesOverTheMoreReducedChannel)
{
    auto e = makeEngine (0.0f);
    const float x[2] = { 0.1f, 0.001f };
    float r[2] {};
    for (int i = 0; i < 960; ++i)
        e.process (x, r, 2);
    ASSERT_NEAR (r[1], 12.0f, 1.0e-4f);

    // Linking both channels: both continue from channel 1's state, then open
    // together with the attack time.
    e.link = 1.0f;
    e.process (x, r, 2);
    EXPECT_EQ (r[0], r[1]);
    EXPECT_GT (r[0], 10.0f);
}

TEST (ExpanderEngine, MonoIgnoresTheLink)
{
    for (float link : { 0.0f, 1.0f })
    {
        auto e = makeEngine (link);
        const float x[2] = { 0.001f, 1.0f };
        float r[2] { -1.0f, -1.0f };
        e.process (x, r, 1);
        EXPECT_NEAR (r[0], 12.0f, 1.0e-4f);
        EXPECT_EQ (r[1], -1.0f); // untouched
    }
}

TEST (ExpanderEngine, DetectorLowCutRemovesWhatItShould)
{
    // A 30 Hz tone at -20 dBFS: with a 300 Hz low cut the detector hears it
    // about 40 dB quieter; without the low cut at its own level.
    struct Case { bool on; float minLevel; float maxLevel; };
    for (const auto& c : { Case { false, -20.5f, -19.5f }, Case { true, -70.0f, -50.0f } })
    {
        ExpanderEngine e;
        e.lowCutOn = c.on;
        e.lowCutHz = 300.0f;
        e.prepare (rate);
        float level = 0.0f;
        for (int i = 0; i < 48000; ++i)
        {
            const float x = 0.1f * (float) std::sin (2.0 * M_PI * 30.0 * i / rate);
            e.detect (&x, &level, 1);
        }
        EXPECT_GE (level, c.minLevel) << "low cut " << c.on;
        EXPECT_LE (level, c.maxLevel) << "low cut " << c.on;
    }
}

TEST (ExpanderEngine, SwitchingTheLowCutOnStartsFromSilence)
{
    ExpanderEngine e;
    e.lowCutOn = true;
    e.lowCutHz = 80.0f;
    e.prepare (rate);
    float level = 0.0f;
    const float dc = 0.5f;
    e.detect (&dc, &level, 1);
    const float firstOutput = e.lastFiltered (0);

    for (int i = 0; i < 1000; ++i)
        e.detect (&dc, &level, 1);
    e.lowCutOn = false;
    e.updateLowCut();
    e.detect (&dc, &level, 1);
    EXPECT_EQ (e.lastFiltered (0), dc);

    e.lowCutOn = true;
    e.updateLowCut();
    e.detect (&dc, &level, 1);
    EXPECT_EQ (e.lastFiltered (0), firstOutput);
}

TEST (ExpanderEngine, WorksBeforePrepareAndGivesEveryFieldAValue)
{
    ExpanderEngine e;
    e.lowCutOn = false;
    e.updateLowCut();
    const float x[2] = { 0.5f, -0.001f };
    float r[2] { -1.0f, -1.0f };
    for (int i = 0; i < 10; ++i)
        e.process (x, r, 2);
    EXPECT_TRUE (std::isfinite (r[0]) && std::isfinite (r[1]));
    EXPECT_GE (r[0], 0.0f);
    EXPECT_LE (r[0], 12.0f);

    float level = 0.0f;
    const float quarter = 0.25f;
    ExpanderEngine fresh;
    fresh.lowCutOn = false;
    fresh.updateLowCut();
    fresh.detect (&quarter, &level, 1);
    EXPECT_NEAR (level, 20.0f * std::log10 (0.25f), 1.0e-4f);
}

TEST (ExpanderEngine, SampleRateFigures)
{
    struct Case { double rate; int window; int hold; };
    for (const auto& c : { Case { 48000.0, 960, 2400 }, Case { 44100.0, 882, 2205 } })
    {
        ExpanderEngine e;
        e.prepare (c.rate);
        EXPECT_EQ (e.windowSamples, c.window);
        EXPECT_EQ (e.smoothers[0].getHoldLength(), c.hold);
    }
}

TEST (ExpanderEngine, BadInputIsSilenceToTheDetectors)
{
    // Noise moving through the knee on both channels, the bursts on channel 0
    // only, half linked, detector low cut on. A NaN used to stay in the
    // high-pass for good and hold the gain at the full range. Right after a
    // burst, both channels' reductions and the detector signal must be the
    // clean run's again.
    const kvtest::BurstLayout layout { 4800, 9600 };
    const int total = layout.length();
    std::vector<float> input[2] = { expander_test::kneeNoise (0, total), expander_test::kneeNoise (1, total) };
    layout.silence (input[0]);
    auto damaged = input[0];
    layout.insert (damaged);

    struct Run { std::vector<float> reduction[2], filtered; };
    const auto process = [&] (const std::vector<float>& left)
    {
        ExpanderEngine e;
        e.transfer = defaults();
        e.link = 0.5f;
        e.lowCutOn = true;
        e.prepare (rate);
        Run run;
        for (int i = 0; i < total; ++i)
        {
            const float x[2] = { left[(size_t) i], input[1][(size_t) i] };
            float r[2] {};
            e.process (x, r, 2);
            run.reduction[0].push_back (r[0]);
            run.reduction[1].push_back (r[1]);
            run.filtered.push_back (e.lastFiltered (0));
        }
        return run;
    };
    const auto reference = process (input[0]);
    const auto out = process (damaged);
    layout.expectRecovered (out.reduction[0], reference.reduction[0], total, 0, 0, 1.0e-6f, "reduction 0");
    layout.expectRecovered (out.reduction[1], reference.reduction[1], total, 0, 0, 1.0e-6f, "reduction 1");
    layout.expectRecovered (out.filtered, reference.filtered, total, 0, 0, 1.0e-6f, "detector signal");
}
