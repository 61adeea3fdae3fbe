// SPDX-License-Identifier: GPL-3.0-or-later
// What Korvale Expander's editor costs on the message thread at 60 Hz: a full
// repaint at the default (1120 x 700) and the largest size (1800 x 1100) in
// JUCE's software renderer with six seconds of busy history, the per-tick
// repaint of the two live views (history graph and transfer view), and one
// timer tick with a tick's worth of meter frames.
#include "plugins/expander/gui/ExpanderEditor.h"
#include "plugins/expander/processor/ExpanderProcessor.h"
#include "platform/Paths.h"

#include "benchmarks/support/GuiBenchmarkSupport.h"

#include <cmath>
#include <cstdlib>

namespace
{
/** An open editor fed by the processor itself: a tone that steps between
    loud and quiet every half second, 800 samples (one 60 Hz tick) a block. */
struct BusyEditor
{
    explicit BusyEditor (int width, int height)
    {
        processor.prepareToPlay (48000.0, 800);
        editor = std::make_unique<ExpanderEditor> (processor);
        editor->setSize (width, height);
        for (int tick = 0; tick < 400; ++tick)
        {
            feedOneTick();
            editor->timerCallback();
        }
    }

    /** One tick's block through the processor: the meter frames the editor
        reads on its next tick. */
    void feedOneTick()
    {
        const float amplitude = (tickCount++ / 30) % 2 == 0 ? 0.1f : 0.001f;
        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < buffer.getNumSamples(); ++n)
                buffer.setSample (ch, n, amplitude * (float) std::sin (0.0576 * (double) (phase + n)));
        phase += buffer.getNumSamples();
        processor.processBlock (buffer, midi);
    }

    ExpanderProcessor processor;
    std::unique_ptr<ExpanderEditor> editor;
    juce::AudioBuffer<float> buffer { 2, 800 };
    juce::MidiBuffer midi;
    long long phase = 0;
    int tickCount = 0;
};

void fullEditorRepaint (benchmark::State& state)
{
    BusyEditor busy ((int) state.range (0), (int) state.range (1));
    auto image = kvbench::softwareImageFor (*busy.editor);
    kvbench::paintInto (*busy.editor, image, state);
    state.counters["width"] = busy.editor->getWidth();
    state.counters["height"] = busy.editor->getHeight();
}
BENCHMARK (fullEditorRepaint)->Args ({ 1120, 700 })->Args ({ 1800, 1100 })->Unit (benchmark::kMillisecond);

/** What every 60 Hz tick repaints besides the half-rate meters. */
void liveViewsRepaint (benchmark::State& state)
{
    BusyEditor busy ((int) state.range (0), (int) state.range (1));
    auto& graph = busy.editor->getHistoryGraph();
    auto& transfer = busy.editor->getTransferView();
    auto graphImage = kvbench::softwareImageFor (graph);
    auto transferImage = kvbench::softwareImageFor (transfer);
    for (auto _ : state)
    {
        {
            juce::Graphics g (graphImage);
            graph.paintEntireComponent (g, true);
        }
        juce::Graphics g (transferImage);
        transfer.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (graphImage.getPixelData());
    }
}
BENCHMARK (liveViewsRepaint)->Args ({ 1120, 700 })->Args ({ 1800, 1100 })->Unit (benchmark::kMillisecond);

void timerTick (benchmark::State& state)
{
    BusyEditor busy (1120, 700);
    for (auto _ : state)
    {
        state.PauseTiming();
        busy.feedOneTick();
        state.ResumeTiming();
        busy.editor->timerCallback();
    }
}
BENCHMARK (timerTick)->Unit (benchmark::kMicrosecond);
} // namespace

int main (int argc, char** argv)
{
    // Settings, presets and machine-wide files of our own: the benchmark never
    // touches the user's real ones.
    const auto scratch = kvbench::useOwnSettingsFolder ("kv_expander_gui_bench_");
    ::setenv (kv::platform::machineRootVariable, scratch.getChildFile ("machine").getFullPathName().toRawUTF8(), 1);
    korvale::UserPresets::setPresetsFolderOverride (scratch.getChildFile ("presets"));
    const int result = kvbench::runWithGui (argc, argv);
    scratch.deleteRecursively();
    return result;
}
