// SPDX-License-Identifier: GPL-3.0-or-later
// The channel with the real RNNoise on synthetic speech in 5 dB of noise.
#include "plugins/noise_suppression/dsp/ChannelDenoiser.h"
#include "support/Wav.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace
{
struct Denoised
{
    std::vector<float> output;
    std::vector<float> voice; // one probability per frame
};

// Copies x, runs it through the channel at 48 kHz in 480-sample blocks and returns the processed
// samples. After each block it reads the most recent frame's voice probability from voiceRing at
// (frameCount - 1) % 16, so with blocks aligned to 480 samples it collects one value per block;
// the last block may be shorter than 480.
Denoised denoise (std::vector<float> x, const DenoiserSettings& settings = {})
{
    ChannelDenoiser d;
    d.setSettings (settings);
    d.prepare (48000.0);
    Denoised result;
    for (size_t pos = 0; pos < x.size(); pos += 480)
    {
        d.process (x.data() + pos, (int) std::min<size_t> (480, x.size() - pos));
        // While frameCount is still 0 no frame has finished, so there is no probability to read
        // and nothing is added.
        if (d.frameCount > 0)
            result.voice.push_back (d.voiceRing[(d.frameCount - 1) % 16]);
    }
    result.output = std::move (x);
    return result;
}

class RNNoiseSpeech : public testing::Test
{
protected:
    // Runs once for the whole suite, so every test shares the same loaded audio and speech region.
    static void SetUpTestSuite()
    {
        noisy = kvtest::readWavMono (kvtest::testData ("noisy_speech_48k.wav"));
        clean = kvtest::readWavMono (kvtest::testData ("clean_speech_48k.wav"));
        region = kvtest::speechRegion();
    }

    // An empty read fails each test here instead of letting later indexing run past the end.
    void SetUp() override
    {
        ASSERT_FALSE (noisy.empty()) << "test data missing";
        // The tests compare both files at the same sample positions.
        ASSERT_EQ (noisy.size(), clean.size());
    }

    static inline std::vector<float> noisy, clean;
    // Start and end of the speech, in 48 kHz samples.
    static inline std::pair<size_t, size_t> region;
};
} // namespace

TEST_F (RNNoiseSpeech, CreatesAState)
{
    ChannelDenoiser d;
    d.prepare (48000.0);
    EXPECT_TRUE (d.hasSuppressor());
}

TEST_F (RNNoiseSpeech, OutputLagsTheSpeechBy1440Samples)
{
    const auto out = denoise (noisy).output;
    // All of the speech against the output, lags 0 to 2400.
    const std::vector<float> window (clean.begin() + (long) region.first, clean.begin() + (long) region.second);
    // The output span runs 2400 samples past the speech (clamped to the output's end) so every lag
    // up to 2400 can be tried; 1440 is three 480-sample frames.
    const std::vector<float> later (out.begin() + (long) region.first, out.begin() + (long) std::min (region.second + 2400, out.size()));
    EXPECT_EQ (kvtest::bestLag (window, later, 2400), 1440);
}

TEST_F (RNNoiseSpeech, NoiseOnlyStretchesComeOutAtLeast30dBLower)
{
    const auto out = denoise (noisy).output;
    const size_t settle = 24000; // half a second for the suppressor to learn the noise
    const size_t lag = 1440;
    // Compares the same input samples: noisy from 24000 to the speech start, and the output from
    // 25440 (24000 + 1440) to 1440 past the speech start.
    const double before = kvtest::rmsDb (noisy, settle, region.first) - kvtest::rmsDb (out, settle + lag, region.first + lag);
    EXPECT_GE (before, 30.0) << "lead-in";
    // The tail starts half a second after the speech ends; here the noisy window is moved back by
    // the lag, because the output cannot be read past its end.
    const size_t tailStart = region.second + 24000;
    const double after = kvtest::rmsDb (noisy, tailStart - lag, noisy.size() - lag) - kvtest::rmsDb (out, tailStart, noisy.size());
    EXPECT_GE (after, 30.0) << "tail";
    // The speech itself stays.
    EXPECT_NEAR (kvtest::rmsDb (out, region.first + lag, region.second + lag),
                 kvtest::rmsDb (clean, region.first, region.second), 3.0);
}

TEST_F (RNNoiseSpeech, VoiceProbabilityIsHighOnSpeechAndLowOnNoise)
{
    const auto voice = denoise (noisy).voice;
    auto mean = [&] (size_t fromSample, size_t toSample) {
        // Turns sample positions into frame indices by dividing by 480 and clamps the end to the
        // frames collected; for example 24000 becomes frame 50.
        const size_t a = fromSample / 480, b = std::min (toSample / 480, voice.size());
        return std::accumulate (voice.begin() + (long) a, voice.begin() + (long) b, 0.0) / double (b - a);
    };
    // A frame's probability belongs to the input of two frames before it.
    EXPECT_GT (mean (region.first + 960, region.second + 960), 0.5);
    // From the settle point to the speech start there is only noise.
    EXPECT_LT (mean (24000, region.first), 0.2);
}

TEST_F (RNNoiseSpeech, NonFiniteInputDoesNotPoisonTheSuppressor)
{
    auto damaged = noisy;
    // 64 samples alternating infinity and NaN, starting 5000 samples into the speech.
    for (size_t i = 0; i < 64; ++i)
        damaged[region.first + 5000 + i] = (i % 2) ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
    const auto out = denoise (damaged).output;
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_TRUE (std::isfinite (out[i])) << i;
    const auto reference = denoise (noisy).output;
    // A few frames after the damage the speech comes through as before.
    const size_t from = region.first + 5000 + 1440 + 480 * 5;
    EXPECT_NEAR (kvtest::rmsDb (out, from, region.second), kvtest::rmsDb (reference, from, region.second), 1.0);
}
