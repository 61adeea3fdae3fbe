// SPDX-License-Identifier: GPL-3.0-or-later
// The channel at host rates other than 48 kHz: conversion to 48 kHz and back.
#include "plugins/noise_suppression/dsp/ChannelDenoiser.h"
#include "StandInSuppressor.h"
#include "support/Wav.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;

// delay shifts the sine right by that many samples; the default amplitude of 0.5 gives a mean
// power of 0.125.
std::vector<float> tone (double hz, double rate, size_t n, double delay = 0.0, float amplitude = 0.5f)
{
    std::vector<float> v (n);
    for (size_t i = 0; i < n; ++i)
        v[i] = amplitude * (float) std::sin (2.0 * pi * hz * (double (i) - delay) / rate);
    return v;
}

// Processes x in place in blocks of block samples; the last block takes what is left, so 1000
// samples at 333 become 333, 333, 333 and 1.
void run (ChannelDenoiser& d, std::vector<float>& x, int block = 512)
{
    for (size_t pos = 0; pos < x.size(); pos += (size_t) block)
        d.process (x.data() + pos, (int) std::min<size_t> ((size_t) block, x.size() - pos));
}

struct Fixture : testing::Test
{
    // counters is a shared global; resetting it also clears failCreate, which prepareDryPathOnly
    // leaves set.
    void SetUp() override { standin::resetCounters(); }
};
using ResamplerTest = Fixture;

// The rate's latency and where a click on the dry path comes out.
struct RateCase { int rate; int latency; };
// Latency in host samples. At 48 kHz it is the 1440 of the suppressor; at 44100 the 1440 scaled by
// 44100/48000 would be 1323, so the conversion adds another 36.
const RateCase rateTable[] { { 8000, 274 }, { 11025, 365 }, { 16000, 514 }, { 22050, 696 }, { 32000, 995 },
                             { 44100, 1359 }, { 48000, 1440 }, { 88200, 2711 }, { 96000, 2949 },
                             { 176400, 5419 }, { 192000, 5897 } };
} // namespace

TEST_F (ResamplerTest, LatencyAtEveryRateAndAClickArrivesThen)
{
    for (const auto& c : rateTable)
    {
        SCOPED_TRACE (c.rate);
        ChannelDenoiser d (standin::api);
        standin::prepareDryPathOnly (d, (double) c.rate);
        EXPECT_EQ (d.latency, c.latency);

        // A click at sample 200 in three latencies of silence, fed in blocks of 333 so it crosses
        // block boundaries.
        std::vector<float> x ((size_t) c.latency * 3, 0.0f);
        x[200] = 1.0f;
        run (d, x, 333);
        // Compares magnitudes, since the largest excursion may be negative.
        const auto peak = std::max_element (x.begin(), x.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); });
        // Exact where the 48 kHz delay maps onto whole host samples, else within one.
        EXPECT_NEAR (double (peak - x.begin() - 200), c.latency, 1.0);
    }
}

TEST_F (ResamplerTest, ToneRoundTripAt44100KeepsLevelAndShape)
{
    ChannelDenoiser d (standin::api); // the suppressor returns its input: the chain is a pure delay
    d.prepare (44100.0);
    ASSERT_EQ (d.latency, 1359);

    const size_t n = 44100 * 2;
    auto x = tone (1000.0, 44100.0, n);
    run (d, x);
    // Level against the input; shape as what is left after the best-fitting
    // 1 kHz sinusoid (noise and distortion), and the fit's phase as the delay.
    double ss = 0.0, sc = 0.0, cc = 0.0, xs = 0.0, xc = 0.0, out = 0.0;
    // The first second is skipped so the start, before the delayed tone arrives, is not fitted.
    for (size_t i = 44100; i < n; ++i)
    {
        const double w = 2.0 * pi * 1000.0 * double (i) / 44100.0;
        const double si = std::sin (w), co = std::cos (w);
        ss += si * si; sc += si * co; cc += co * co;
        xs += x[i] * si; xc += x[i] * co;
        out += (double) x[i] * x[i];
    }
    // Cramer's rule on the least-squares normal equations gives a, the sine weight, and b, the
    // cosine weight, of the best 1 kHz fit.
    const double det = ss * cc - sc * sc;
    const double a = (xs * cc - xc * sc) / det, b = (xc * ss - xs * sc) / det;
    double residual = 0.0;
    for (size_t i = 44100; i < n; ++i)
    {
        const double w = 2.0 * pi * 1000.0 * double (i) / 44100.0;
        const double e = x[i] - (a * std::sin (w) + b * std::cos (w));
        residual += e * e;
    }
    // Amplitude 0.5 squared and halved is 0.125 per sample, over the 44100 fitted samples.
    const double inputPower = 0.25 / 2.0 * double (n - 44100);
    EXPECT_NEAR (10.0 * std::log10 (out / inputPower), 0.0, 0.01);
    EXPECT_LT (10.0 * std::log10 (residual / out), -90.0);
    // a sin(w) + b cos(w) is a sine advanced by atan2(b, a); dividing by the radians per sample
    // turns that into a delay in samples.
    const double delaySamples = -std::atan2 (b, a) / (2.0 * pi * 1000.0 / 44100.0);
    // The phase fixes the delay only up to a whole period, which is 44.1 samples for 1 kHz at 44.1
    // kHz.
    EXPECT_NEAR (std::remainder (delaySamples - 1359.0, 44.1), 0.0, 0.01);
}

TEST_F (ResamplerTest, PassbandIsFlatTo15kHz)
{
    for (double hz : { 50.0, 1000.0, 5000.0, 10000.0, 15000.0 })
    {
        SCOPED_TRACE (hz);
        ChannelDenoiser d (standin::api);
        d.prepare (44100.0);
        auto x = tone (hz, 44100.0, 44100);
        const auto in = x;
        run (d, x);
        // The second half of each second is well past the 1359-sample latency, so it compares the
        // steady tone.
        EXPECT_NEAR (kvtest::rmsDb (x, 22050, 44100) - kvtest::rmsDb (in, 22050, 44100), 0.0, 0.1);
    }
}

TEST_F (ResamplerTest, ContentAboveThePassbandIsRemovedBeforeTheSuppressor)
{
    // 30 kHz at 96 kHz lies above the 22.56 kHz edge of the 48 kHz stage.
    ChannelDenoiser d (standin::api);
    d.prepare (96000.0);
    auto x = tone (30000.0, 96000.0, 96000);
    const auto in = x;
    run (d, x);
    EXPECT_LT (kvtest::rmsDb (x, 48000, 96000) - kvtest::rmsDb (in, 48000, 96000), -60.0);
}

TEST_F (ResamplerTest, NoDriftOverTenMinutes)
{
    ChannelDenoiser d (standin::api);
    standin::prepareDryPathOnly (d, 44100.0);

    // Ten minutes is 26,460,000 samples, fed in 4096-sample blocks.
    const size_t total = 44100 * 600;
    const size_t click = total - 44100; // one second before the end
    std::vector<float> block (4096);
    size_t peakAt = 0;
    float peak = 0.0f;
    for (size_t pos = 0; pos < total; pos += block.size())
    {
        const size_t n = std::min (block.size(), total - pos);
        std::fill (block.begin(), block.end(), 0.0f);
        // The click goes into whichever block holds its position, at its offset in that block.
        if (click >= pos && click < pos + n)
            block[click - pos] = 1.0f;
        d.process (block.data(), (int) n);
        for (size_t i = 0; i < n; ++i)
            if (std::abs (block[i]) > peak)
            {
                peak = std::abs (block[i]);
                peakAt = pos + i;
            }
    }
    // Still exactly the 44100 latency after ten minutes, so the rate conversion gains or loses no
    // samples over time.
    EXPECT_EQ (peakAt - click, 1359u);
    // 48 kHz samples made so far: every one whose input has arrived.
    const int64_t expected = (int64_t) (total - 16) * 48000 / 44100;
    EXPECT_NEAR ((double) d.getSamplesAt48k(), (double) expected, 2.0);
}

TEST_F (ResamplerTest, DenoisesAt44100AsAt48000)
{
    const auto noisy = kvtest::readWavMono (kvtest::testData ("noisy_speech_44k.wav"));
    ASSERT_FALSE (noisy.empty());
    const auto region = kvtest::speechRegion(); // in 48 kHz samples
    // Converts to 44.1 kHz positions by 441/480, multiplying first so the integer division loses
    // as little as possible.
    const size_t speechStart = region.first * 441 / 480;

    ChannelDenoiser d;
    d.prepare (44100.0);
    auto out = noisy;
    run (d, out, 441);
    // 22050 is half a second at 44.1 kHz.
    const size_t settle = 22050, lag = (size_t) d.latency;
    EXPECT_GE (kvtest::rmsDb (noisy, settle, speechStart) - kvtest::rmsDb (out, settle + lag, speechStart + lag), 27.0);
}

TEST (SincTable, RowsSumToOneAndBesselMatchesKnownValues)
{
    EXPECT_NEAR (besselI0 (0.0), 1.0, 1e-15);
    EXPECT_NEAR (besselI0 (1.0), 1.2660658777520082, 1e-12);
    EXPECT_NEAR (besselI0 (8.0), 427.56411572180474, 1e-8);

    SincTable table;
    designSincTable (table, 0.47, 16);
    // Steps of 64 up to and including SincTable::phases, so the last row is checked too; each row
    // has 32 taps.
    for (int r = 0; r <= SincTable::phases; r += 64)
    {
        double sum = 0.0;
        for (int j = 0; j < 32; ++j)
            sum += table.row (r)[j];
        EXPECT_NEAR (sum, 1.0, 1e-6) << r;
    }
    // A constant signal comes out unchanged at any position.
    std::vector<float> ring (64, 0.75f);
    for (double fraction : { 0.0, 0.3, 0.999 })
        EXPECT_NEAR (interpolatePolyphase (table, ring.data(), 20, fraction, 63), 0.75f, 1e-6f);
}
