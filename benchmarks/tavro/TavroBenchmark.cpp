// SPDX-License-Identifier: GPL-3.0-or-later
// The whole Korvale Tavro processor in stereo at 48 kHz (and at 44.1 kHz,
// through the rate conversion) on noisy speech (never silence: RNNoise is much
// cheaper on it). Reports how many times faster than real time it runs and its
// worst single processBlock against the buffer period, at 64, 128 and 512
// samples per block. The worst block by the clock includes whatever the
// system did meanwhile; on a busy machine that is most of it. So the
// benchmark also reports, for each block position in the material, its
// fastest time over the passes, and the worst of those: the heaviest block's
// own cost. Each pass covers a whole number of cycles of block and frame
// boundaries, so a position has its frame work in every pass.
#include "plugins/noise_suppression/processor/NoiseSuppressorProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <numeric>

namespace
{
juce::AudioBuffer<float> noisySpeechStereo (double rate)
{
    const auto file = juce::File (KORVALE_TEST_DATA_DIR).getChildFile (rate == 44100.0 ? "noisy_speech_44k.wav" : "noisy_speech_48k.wav");
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    const int length = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> mono (1, length);
    reader->read (&mono, 0, length, 0, true, false);
    // Right channel: the same speech 0.5 s later, so both sides carry speech
    // but not the same samples.
    juce::AudioBuffer<float> stereo (2, length);
    stereo.copyFrom (0, 0, mono, 0, 0, length);
    for (int i = 0; i < length; ++i)
        stereo.setSample (1, i, mono.getSample (0, (i + 24000) % length));
    return stereo;
}

void wholeProcessorStereo (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    const double rate = (double) state.range (1);
    const auto source = noisySpeechStereo (rate);
    if (source.getNumSamples() == 0)
    {
        state.SkipWithError ("noisy speech missing: build the korvale_test_data target");
        return;
    }

    NoiseSuppressorProcessor processor;
    processor.setPlayConfigDetails (2, 2, rate, blockSize);
    processor.prepareToPlay (rate, blockSize);
    // 480 samples at 48 kHz per suppressor frame: 441 at 44.1 kHz.
    const int cycle = std::lcm ((int) std::lround (480.0 * rate / 48000.0), blockSize);
    const int length = source.getNumSamples() / cycle * cycle;
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    double worstBlock = 0.0, busySeconds = 0.0;
    std::vector<double> fastest; // per block position, over the passes
    std::int64_t samples = 0;

    for (auto _ : state)
    {
        size_t index = 0;
        for (int pos = 0; pos + blockSize <= length; pos += blockSize, ++index)
        {
            for (int c = 0; c < 2; ++c)
                block.copyFrom (c, 0, source, c, pos, blockSize);
            const auto start = std::chrono::steady_clock::now();
            processor.processBlock (block, midi);
            const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
            worstBlock = std::max (worstBlock, seconds);
            if (index == fastest.size())
                fastest.push_back (seconds);
            fastest[index] = std::min (fastest[index], seconds);
            busySeconds += seconds;
            samples += blockSize;
            benchmark::DoNotOptimize (block.getReadPointer (0));
        }
    }

    const double period = blockSize / rate;
    state.counters["x_realtime"] = (samples / rate) / busySeconds;
    state.counters["worst_block_ms"] = worstBlock * 1000.0;
    state.counters["period_ms"] = period * 1000.0;
    state.counters["worst_of_period"] = worstBlock / period;
    const double heaviest = fastest.empty() ? 0.0 : *std::max_element (fastest.begin(), fastest.end());
    state.counters["heaviest_block_ms"] = heaviest * 1000.0;
    state.counters["heaviest_of_period"] = heaviest / period;
}
} // namespace

BENCHMARK (wholeProcessorStereo)
    ->ArgNames ({ "block", "rate" })
    ->ArgsProduct ({ { 64, 128, 512 }, { 48000, 44100 } })
    ->Unit (benchmark::kMillisecond)
    ->MinTime (8.0); // several passes over the material, for the heaviest block
BENCHMARK_MAIN();
