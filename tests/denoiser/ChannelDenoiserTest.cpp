// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/noise_suppression/dsp/ChannelDenoiser.h"
#include "StandInSuppressor.h"
#include "support/SignalBursts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
// The delay the tests expect between input and output; every check below compares out[i] with in[i
// - lag], and the first lag samples must be exact zeros.
constexpr int lag = ChannelDenoiser::dryDelaySamples;

// Gaussian samples with mean 0 and deviation 0.1, the same for the same seed, so two runs built
// from one seed see identical input while seed 99 gives a different signal.
std::vector<float> noise (size_t n, unsigned seed = 7)
{
    std::mt19937 rng (seed);
    std::normal_distribution<float> dist (0.0f, 0.1f);
    std::vector<float> v (n);
    for (auto& s : v)
        s = dist (rng);
    return v;
}

// The phase is always computed at 48 kHz, whatever rate the denoiser is prepared at, and starts at
// 0.
std::vector<float> sine (double hz, size_t n, float amplitude = 0.5f)
{
    std::vector<float> v (n);
    for (size_t i = 0; i < n; ++i)
        v[i] = amplitude * (float) std::sin (2.0 * 3.14159265358979323846 * hz * double (i) / 48000.0);
    return v;
}

struct Fixture : testing::Test
{
    void SetUp() override { standin::resetCounters(); }
};

using ChannelDenoiserTest = Fixture;

// Processes x in blocks of `block`, calling `beforeBlock(startSample)` first.
template <typename BeforeBlock>
std::vector<float> run (ChannelDenoiser& d, std::vector<float> x, int block, BeforeBlock beforeBlock)
{
    for (size_t pos = 0; pos < x.size(); pos += (size_t) block)
    {
        beforeBlock (pos);
        d.process (x.data() + pos, (int) std::min<size_t> ((size_t) block, x.size() - pos));
    }
    return x;
}

// The default of 256 is not a multiple of 480, so frames straddle block boundaries.
std::vector<float> run (ChannelDenoiser& d, std::vector<float> x, int block = 256)
{
    return run (d, std::move (x), block, [] (size_t) {});
}

// Output-to-input energy ratio in dB from sample `from` on, skipping the settling time; for a
// steady sine the lag barely changes it, and a ratio of 0.5 gives -3.01 dB.
double gainDb (const std::vector<float>& in, const std::vector<float>& out, size_t from)
{
    double a = 0.0, b = 0.0;
    for (size_t i = from; i < in.size(); ++i)
    {
        a += (double) in[i] * in[i];
        b += (double) out[i] * out[i];
    }
    return 10.0 * std::log10 (b / a);
}
} // namespace

TEST_F (ChannelDenoiserTest, SuppressorShareIsTheInputDelayed1440AtEverySensitivityAndWhileItRamps)
{
    // With a suppressor that returns its input two frames later, every frame
    // must be divided by exactly the gain it was driven with.
    struct Case { const char* name; float start, later; };
    // 7.943282 is 10^(18/20), the +18 dB drive; the ramp cases change the gain at the block
    // starting at 9600, which is the 32nd block of 300 and the start of frame 20.
    for (const auto& c : { Case { "0 dB", 1.0f, 1.0f }, Case { "+6 dB", 2.0f, 2.0f }, Case { "+18 dB", 7.943282f, 7.943282f },
                           Case { "ramp up", 1.0f, 7.943282f }, Case { "ramp down", 7.943282f, 1.5f } })
    {
        SCOPED_TRACE (c.name);
        ChannelDenoiser d (standin::api);
        DenoiserSettings s;
        s.sensitivityGain = c.start;
        d.setSettings (s);
        d.prepare (48000.0);
        EXPECT_EQ (d.latency, lag);

        const auto in = noise (48000 * 2);
        const auto out = run (d, in, 300, [&] (size_t pos) {
            if (pos >= 9600)
                s.sensitivityGain = c.later;
            d.setSettings (s);
        });
        for (size_t i = 0; i < (size_t) lag; ++i)
            ASSERT_EQ (out[i], 0.0f) << i;
        for (size_t i = lag; i < in.size(); ++i)
            ASSERT_NEAR (out[i], in[i - lag], 1.0e-6f * std::abs (in[i - lag]) + 1.0e-9f) << "sample " << i;
    }
}

TEST_F (ChannelDenoiserTest, WithoutASuppressorOnlyTheDelayedDryPathIsHeard)
{
    ChannelDenoiser d (standin::api);
    standin::prepareDryPathOnly (d, 48000.0);
    EXPECT_FALSE (d.hasSuppressor());

    // 4800 samples are ten frames of 480, which is why frameCount must reach 10 while every voice
    // probability stays 0.
    std::vector<float> impulse (4800, 0.0f);
    impulse[100] = 1.0f;
    const auto out = run (d, impulse);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_FLOAT_EQ (out[i], i == 100 + lag ? 0.25f : 0.0f) << i;
    EXPECT_EQ (d.frameCount, 10u);
    for (float v : d.voiceRing)
        EXPECT_EQ (v, 0.0f);
}

TEST_F (ChannelDenoiserTest, LowCutResponse)
{
    struct Case { int slope; double hz; double expectedDb; double tolerance; };
    // At the 60 Hz cutoff both slopes must be 3.01 dB down; one octave lower, at 30 Hz, the loss
    // must be about 12 dB for 12 dB/oct and 24 dB for 24 dB/oct.
    for (const auto& c : { Case { 12, 60.0, -3.01, 0.05 }, Case { 24, 60.0, -3.01, 0.05 },
                           Case { 12, 30.0, -12.3, 0.1 }, Case { 24, 30.0, -24.1, 0.1 },
                           Case { 24, 1000.0, 0.0, 0.01 } })
    {
        SCOPED_TRACE (testing::Message() << c.slope << " dB/oct at " << c.hz << " Hz");
        ChannelDenoiser d (standin::api);
        DenoiserSettings s;
        s.lowCutOn = true;
        s.lowCutHz = 60.0f;
        s.slopeDbPerOct = c.slope;
        d.setSettings (s);
        d.prepare (48000.0);
        const auto in = sine (c.hz, 48000 * 2);
        const auto out = run (d, in);
        EXPECT_NEAR (gainDb (in, out, 48000), c.expectedDb, c.tolerance);
    }
}

TEST_F (ChannelDenoiserTest, LowCutSwitchFadesOverTenMillisecondsAndDepthZeroLeavesTheSignal)
{
    ChannelDenoiser d (standin::api);
    DenoiserSettings s;
    s.depth = 0.0f;
    d.setSettings (s);
    d.prepare (48000.0);

    const auto in = sine (30.0, 4800);
    s.lowCutOn = true;
    d.setSettings (s);
    std::vector<float> x (in);
    // 240 samples are 5 ms, half the fade, so the mix must be 0.5; after 480 samples (10 ms) it
    // must be exactly 1.
    d.process (x.data(), 240);
    EXPECT_NEAR (d.getLowCutMix(), 0.5f, 1.0e-5f);
    d.process (x.data() + 240, 240);
    EXPECT_EQ (d.getLowCutMix(), 1.0f);
    d.process (x.data() + 480, (int) x.size() - 480);
    // Even with the low cut switched on, at depth 0 the output must be the input delayed by lag,
    // fade included.
    for (size_t i = lag; i < x.size(); ++i)
        ASSERT_NEAR (x[i], in[i - lag], 1.0e-6f) << i;
}

TEST_F (ChannelDenoiserTest, FrequencyChangeRedesignsWithoutRestartingTheFilter)
{
    ChannelDenoiser d (standin::api);
    DenoiserSettings s;
    s.lowCutOn = true;
    s.lowCutHz = 60.0f;
    d.setSettings (s);
    d.prepare (48000.0);
    // 4800 samples at 40 Hz are four whole cycles, leaving the first stage with non-zero state.
    auto x = sine (40.0, 4800);
    d.process (x.data(), 4800);
    const BiquadStage before = d.getStage (0);
    ASSERT_NE (before.s1, 0.0f);

    s.lowCutHz = 61.0f;
    d.setSettings (s);
    // Sample 4800 of the same wave, so the filter sees the sine continue across the redesign.
    float next = 0.5f * (float) std::sin (2.0 * 3.14159265358979323846 * 40.0 * 4800.0 / 48000.0);
    d.process (&next, 1);
    const BiquadStage& after = d.getStage (0);
    EXPECT_NE (after.b0, before.b0);
    // Carried on from the old state: one step of a 40 Hz wave, not a restart.
    EXPECT_NEAR (after.s1, before.s1, 0.05f);
}

TEST_F (ChannelDenoiserTest, CountsFramesAndKeepsTheLastSixteenVoiceProbabilities)
{
    ChannelDenoiser d (standin::api);
    d.prepare (48000.0);
    // 9700 samples in blocks of 333 complete 20 frames; the 100 left over start a 21st that is
    // never finished.
    run (d, std::vector<float> (480 * 20 + 100, 0.0f), 333);
    EXPECT_EQ (d.frameCount, 20u);
    // The 16-slot ring is indexed by frame % 16, so only frames 4 to 19 remain, each expected to
    // hold f / 100.
    for (uint32_t f = 4; f < 20; ++f)
        EXPECT_FLOAT_EQ (d.voiceRing[f % 16], float (f) / 100.0f) << f;
}

TEST_F (ChannelDenoiserTest, PreparingTwiceLeavesOneFreshStateAndClearBuffers)
{
    {
        ChannelDenoiser d (standin::api);
        d.prepare (48000.0);
        run (d, noise (10000));
        d.prepare (48000.0);
        // Preparing again must leave exactly one live suppressor, restart the frame count and
        // clear the delay line, so a different signal still starts with lag zeros.
        EXPECT_EQ (standin::counters.live(), 1);
        EXPECT_EQ (d.latency, lag);
        EXPECT_EQ (d.frameCount, 0u);

        const auto out = run (d, noise (3000, 99));
        for (size_t i = 0; i < (size_t) lag; ++i)
            ASSERT_EQ (out[i], 0.0f) << i;
    }
    // Destroying the denoiser must release its suppressor.
    EXPECT_EQ (standin::counters.live(), 0);
}

TEST_F (ChannelDenoiserTest, NonFiniteInputIsSilenceAndABadSuppressorIsRestarted)
{
    ChannelDenoiser d (standin::api);
    DenoiserSettings s;
    s.dryGain = 0.1f;
    s.lowCutOn = true;
    d.setSettings (s);
    d.prepare (48000.0);
    standin::counters.poisonFrame = 12;

    auto in = noise (48000);
    in[1000] = std::numeric_limits<float>::quiet_NaN();
    in[1001] = std::numeric_limits<float>::infinity();
    in[1002] = -std::numeric_limits<float>::infinity();
    const auto out = run (d, in);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_TRUE (std::isfinite (out[i])) << i;
    EXPECT_EQ (standin::counters.restarted, 1);
    // The restarted suppressor passes audio again two frames later.
    double late = 0.0;
    // From frame 20 on, well after the restart, the output energy must show audio flowing again.
    for (size_t i = 480 * 20; i < out.size(); ++i)
        late += (double) out[i] * out[i];
    EXPECT_GT (late, 1.0);
}

TEST_F (ChannelDenoiserTest, BadInputIsSilenceAndLeavesNoTraceAtEveryRate)
{
    // Low cut (both stages), full drive and the dry path all carry the signal;
    // a huge sample used to overflow them and leave NaN behind for good. From
    // two frames after a burst has left the latency window on, the output
    // must be the clean run's again.
    for (const double rate : { 48000.0, 44100.0, 8000.0 })
    {
        SCOPED_TRACE (rate);
        const kvtest::BurstLayout layout { (int) rate / 10, (int) rate / 5 };
        auto clean = noise ((size_t) layout.length());
        layout.silence (clean);
        auto damaged = clean;
        layout.insert (damaged);

        int latency = 0;
        const auto process = [&] (const std::vector<float>& x)
        {
            ChannelDenoiser d (standin::api);
            DenoiserSettings s;
            s.dryGain = 0.25f;
            s.lowCutOn = true;
            s.slopeDbPerOct = 24;
            s.sensitivityGain = 7.943282f;
            d.setSettings (s);
            d.prepare (rate);
            latency = d.latency;
            return run (d, x);
        };
        const auto reference = process (clean);
        const auto out = process (damaged);
        // Two 48 kHz frames expressed at this rate, rounded up: 882 samples at 44.1 kHz and 160 at
        // 8 kHz.
        const int twoFrames = (int) std::ceil (2 * ChannelDenoiser::frameSize * rate / 48000.0);
        layout.expectRecovered (out, reference, (int) out.size(), latency, twoFrames, 1.0e-6f, "channel");
        // Bad samples must be caught before the suppressor, so it is never restarted.
        EXPECT_EQ (standin::counters.restarted, 0) << "the suppressor never saw a bad sample";
    }
}
