// SPDX-License-Identifier: GPL-3.0-or-later
// A stereo pair of channel denoisers on noisy speech (never silence: RNNoise
// is much cheaper on it). Reports how many times faster than real time the
// pair runs and the worst single 480-sample frame against its 10 ms period.
#include "plugins/noise_suppression/dsp/ChannelDenoiser.h"
#include "support/Wav.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
void stereoDenoiserPair (benchmark::State& state)
{
    const auto noisy = testsupport::readWavMono (testsupport::testData ("noisy_speech_48k.wav"));
    if (noisy.empty())
    {
        state.SkipWithError ("noisy_speech_48k.wav missing: build the korvale_test_data target");
        return;
    }

    ChannelDenoiser left, right;
    left.prepare (48000.0);
    right.prepare (48000.0);
    std::vector<float> a (noisy), b (noisy);
    double worstFrame = 0.0, audioSeconds = 0.0, busySeconds = 0.0;

    for (auto _ : state)
    {
        a = noisy;
        b = noisy;
        for (size_t pos = 0; pos + 480 <= noisy.size(); pos += 480)
        {
            const auto start = std::chrono::steady_clock::now();
            left.process (a.data() + pos, 480);
            right.process (b.data() + pos, 480);
            const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
            worstFrame = std::max (worstFrame, seconds);
            busySeconds += seconds;
        }
        audioSeconds += double (noisy.size() / 480 * 480) / 48000.0;
        benchmark::DoNotOptimize (a.data());
        benchmark::DoNotOptimize (b.data());
    }

    state.counters["x_realtime"] = audioSeconds / busySeconds;
    state.counters["worst_frame_ms"] = worstFrame * 1000.0;
    state.counters["worst_frame_of_period"] = worstFrame / 0.010;
}
} // namespace

BENCHMARK (stereoDenoiserPair)->Unit (benchmark::kMillisecond)->MinTime (2.0);
BENCHMARK_MAIN();
