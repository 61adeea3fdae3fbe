// SPDX-License-Identifier: GPL-3.0-or-later
// The expander in stereo at 48 kHz. "x_realtime" is seconds of audio
// processed per second of CPU time.
#include "plugins/expander/processor/ExpanderProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
// Every duration and the x_realtime counter count samples against this one rate, and both
// benchmarks feed the processor at it.
constexpr double rate = 48000.0;

// Builds two channels of seeded noise (seed 7, so each run gets the same material) that alternate
// every 9600 samples, 0.2 s at 48 kHz, between 0.3 and 0.002 peak; sample 9600 falls in a quiet
// stretch, sample 19200 in a loud one.
juce::AudioBuffer<float> speechLikeNoise (int samples)
{
    // Bursts of noise with quiet gaps, so the expander opens and closes.
    juce::AudioBuffer<float> b (2, samples);
    juce::Random r (7);
    for (int i = 0; i < samples; ++i)
    {
        const float level = (i / 9600) % 2 == 0 ? 0.3f : 0.002f;
        for (int c = 0; c < 2; ++c)
            b.setSample (c, i, level * (2.0f * r.nextFloat() - 1.0f));
    }
    return b;
}

// The counter is multiplied by the iteration count and divided by the measured time, so it reads
// as seconds of audio per second; at 512 samples each iteration adds about 10.7 ms of audio.
void reportRealtime (benchmark::State& state, std::int64_t samplesPerIteration)
{
    state.counters["x_realtime"] = benchmark::Counter ((double) samplesPerIteration / rate,
                                                       benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ExpanderProcessor (benchmark::State& state)
{
    // Declared before the processor so that JUCE stays initialised until the processor has been
    // destroyed.
    const juce::ScopedJuceInitialiser_GUI juce;
    const int blockSize = (int) state.range (0);
    ExpanderProcessor processor;
    // The "meters" argument sets this flag, so the two 512-sample cases differ only in it.
    processor.meterFifo.editorOpen = state.range (1) != 0;
    processor.prepareToPlay (rate, blockSize);
    const auto source = speechLikeNoise (48000);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    std::vector<MeterFrame> frames (MeterFifo::capacity);
    int position = 0;

    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, source, c, position, blockSize);
        // The modulus keeps position + blockSize inside the 48000-sample source, so copyFrom never
        // reads past its end; with 512-sample blocks it wraps at 47488.
        position = (position + blockSize) % (source.getNumSamples() - blockSize);
        processor.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
        // Reading only once more than 1000 frames wait keeps the reads rare while the fifo is
        // still emptied during long runs.
        if (processor.meterFifo.fifo.getNumReady() > 1000)
            processor.meterFifo.read (frames.data(), (int) frames.size());
    }
    reportRealtime (state, blockSize);
}
BENCHMARK (BM_ExpanderProcessor)->ArgNames ({ "block", "meters" })->Args ({ 64, 0 })->Args ({ 512, 0 })->Args ({ 512, 1 });

void BM_ExpanderEngine (benchmark::State& state)
{
    // Times the engine alone, one stereo sample per iteration, with no block handling or meters.
    ExpanderEngine engine;
    engine.prepare (rate);
    const auto source = speechLikeNoise (48000);
    int i = 0;
    for (auto _ : state)
    {
        const float x[2] = { source.getSample (0, i), source.getSample (1, i) };
        float r[2];
        engine.process (x, r, 2);
        benchmark::DoNotOptimize (r);
        i = (i + 1) % 48000;
    }
    // One sample per iteration, so x_realtime is again seconds of audio per second.
    reportRealtime (state, 1);
}
BENCHMARK (BM_ExpanderEngine);
} // namespace

BENCHMARK_MAIN();
