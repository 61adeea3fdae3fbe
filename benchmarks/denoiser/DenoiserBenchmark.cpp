// SPDX-License-Identifier: GPL-3.0-or-later
// A stereo pair of channel denoisers on noisy speech (never silence: RNNoise
// is much cheaper on it). Reports how many times faster than real time the
// pair runs and the worst single 480-sample frame against its 10 ms period;
// and the chain without its suppressor at 48 and 44.1 kHz, whose difference
// is the cost of the rate conversion.
#include "plugins/noise_suppression/dsp/ChannelDenoiser.h"
#include "support/Wav.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
// The chain with no suppressor: what is left is filters, delays and (away
// from 48 kHz) the rate conversion.
const SuppressorApi noSuppressor { [] () -> void* { return nullptr; }, [] (void*) { return false; },
                                   [] (void*, float*, const float*) { return 0.0f; }, [] (void*) {} };

void stereoPair (benchmark::State& state, const SuppressorApi& suppressor)
{
    const double rate = (double) state.range (0);
    const auto noisy = kvtest::readWavMono (kvtest::testData (rate == 44100.0 ? "noisy_speech_44k.wav" : "noisy_speech_48k.wav"));
    if (noisy.empty())
    {
        state.SkipWithError ("noisy speech missing: build the korvale_test_data target");
        return;
    }

    ChannelDenoiser left (suppressor), right (suppressor);
    left.prepare (rate);
    right.prepare (rate);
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
        audioSeconds += double (noisy.size() / 480 * 480) / rate;
        benchmark::DoNotOptimize (a.data());
        benchmark::DoNotOptimize (b.data());
    }

    state.counters["x_realtime"] = audioSeconds / busySeconds;
    state.counters["worst_frame_ms"] = worstFrame * 1000.0;
    state.counters["worst_frame_of_period"] = worstFrame / (480.0 / rate);
}

void stereoDenoiserPair (benchmark::State& state) { stereoPair (state, rnnoiseSuppressor()); }
void stereoChainWithoutSuppressor (benchmark::State& state) { stereoPair (state, noSuppressor); }
} // namespace

BENCHMARK (stereoDenoiserPair)->ArgName ("rate")->Arg (48000)->Arg (44100)->Unit (benchmark::kMillisecond)->MinTime (2.0);
BENCHMARK (stereoChainWithoutSuppressor)->ArgName ("rate")->Arg (48000)->Arg (44100)->Unit (benchmark::kMillisecond)->MinTime (1.0);
BENCHMARK_MAIN();
