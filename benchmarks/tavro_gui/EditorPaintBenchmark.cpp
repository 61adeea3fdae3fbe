// SPDX-License-Identifier: GPL-3.0-or-later
// What Korvale Tavro's editor costs on the message thread at 30 Hz: a full
// repaint at the default size (1000 x 640) in JUCE's software renderer with
// a busy spectrum and history, the spectrum view alone, and one timer tick
// (tap drain, the analyser's two FFTs and 240 bands, meters, history).
#include "TavroGuiTestSupport.h"

#include "plugins/noise_suppression/gui/KorvaleEditor.h"
#include "plugins/noise_suppression/processor/NoiseSuppressorProcessor.h"

#include "benchmarks/support/GuiBenchmarkSupport.h"

#include <cmath>
#include <cstdlib>

namespace
{
/** Pairs in the tap for one tick (1600 samples at 48 kHz): a voice-like
    tone pair over noise, the output with most of the noise taken out. */
void feedOneTick (NoiseSuppressorProcessor& processor, juce::Random& random, int& phase)
{
    constexpr int count = 1600;
    juce::AudioBuffer<float> in (1, count), out (1, count);
    for (int n = 0; n < count; ++n, ++phase)
    {
        const float voice = 0.3f * (float) std::sin (0.0288 * phase) + 0.1f * (float) std::sin (0.0864 * phase);
        const float noise = random.nextFloat() * 0.1f - 0.05f;
        in.setSample (0, n, voice + noise);
        out.setSample (0, n, voice + 0.05f * noise);
    }
    tavro_gui_test::feedTap (processor.analysisTap, in, out);
    int s1, n1, s2, n2;
    processor.voiceActivity.fifo.prepareToWrite (1, s1, n1, s2, n2);
    if (n1 == 1)
        processor.voiceActivity.values[(size_t) s1] = random.nextFloat();
    processor.voiceActivity.fifo.finishedWrite (n1);
}

/** A processor and an open editor with six seconds of busy history. */
struct BusyEditor
{
    BusyEditor()
    {
        processor.prepareToPlay (48000.0, 512);
        editor = std::make_unique<KorvaleEditor> (processor);
        auto* on = processor.parameters.getParameter ("lowCutOn");
        on->setValueNotifyingHost (1.0f);
        for (int tick = 0; tick < 200; ++tick)
        {
            feedOneTick (processor, random, phase);
            editor->timerCallback();
        }
    }

    NoiseSuppressorProcessor processor;
    std::unique_ptr<KorvaleEditor> editor;
    juce::Random random { 99 };
    int phase = 0;
};

void fullEditorRepaint (benchmark::State& state)
{
    BusyEditor busy;
    auto image = kvbench::softwareImageFor (*busy.editor);
    kvbench::paintInto (*busy.editor, image, state);
    state.counters["width"] = busy.editor->getWidth();
    state.counters["height"] = busy.editor->getHeight();
}
BENCHMARK (fullEditorRepaint)->Unit (benchmark::kMillisecond);

void spectrumViewRepaint (benchmark::State& state)
{
    BusyEditor busy;
    auto& view = busy.editor->getSpectrumView();
    auto image = kvbench::softwareImageFor (view);
    kvbench::paintInto (view, image, state);
}
BENCHMARK (spectrumViewRepaint)->Unit (benchmark::kMillisecond);

void timerTick (benchmark::State& state)
{
    BusyEditor busy;
    for (auto _ : state)
    {
        state.PauseTiming();
        feedOneTick (busy.processor, busy.random, busy.phase);
        state.ResumeTiming();
        busy.editor->timerCallback();
    }
}
BENCHMARK (timerTick)->Unit (benchmark::kMillisecond);
} // namespace

int main (int argc, char** argv)
{
    // A settings file of our own: the benchmark never reads or writes the
    // user's real family settings.
    const auto settings = kvbench::useOwnSettingsFolder ("kv_tavro_gui_bench_");
    const int result = kvbench::runWithGui (argc, argv);
    settings.deleteRecursively();
    return result;
}
