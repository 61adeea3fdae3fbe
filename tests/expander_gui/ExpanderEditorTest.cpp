// SPDX-License-Identifier: GPL-3.0-or-later
// The expander editor offscreen: layout at the default, smallest and largest
// sizes, the remembered size, the tick (dot drop-out, re-preparation, meters)
// and a rendering with audio running through the processor.
#include "ExpanderGuiTestSupport.h"

#include "kit/gui/Palette.h"
#include "plugins/expander/gui/ExpanderEditor.h"

#include <cmath>

using xpdtest::frameOf;

// Builds the expander editor offscreen on the fixture's fresh processor and drives its tick by
// hand, so every timing and layout check below is deterministic.
class ExpanderEditorTest : public xpdtest::ProcessorFixture
{
protected:
    // Replaces the editor's clock with the fixture's `now` so that tests move time by adding to
    // it. The lambda captures the fixture, so the editor must not outlive it.
    std::unique_ptr<ExpanderEditor> open()
    {
        auto editor = std::make_unique<ExpanderEditor> (*processor);
        editor->clock = [this] { return now; };
        return editor;
    }

    // Stands in for the audio thread by writing n copies of the frame into the processor's meter
    // FIFO. The FIFO hands out up to two regions because it wraps at the end of its buffer. Only
    // n1 + n2 frames are committed, which is fewer than n when the FIFO lacks space.
    void writeFrames (const MeterFrame& frame, int n)
    {
        auto& fifo = processor->meterFifo;
        int s1, n1, s2, n2;
        fifo.fifo.prepareToWrite (n, s1, n1, s2, n2);
        for (int i = 0; i < n1; ++i)
            fifo.frames[(size_t) (s1 + i)] = frame;
        for (int i = 0; i < n2; ++i)
            fifo.frames[(size_t) (s2 + i)] = frame;
        fifo.fifo.finishedWrite (n1 + n2);
    }

    /** Runs audio through the processor: a tone at the level for the time, ticking the editor at 60 Hz. */
    void play (ExpanderEditor& editor, float levelDb, double seconds)
    {
        // 800 samples at 48 kHz last 1/60 s, so each block matches one 60 Hz editor tick.
        juce::AudioBuffer<float> buffer (2, 800);
        juce::MidiBuffer midi;
        // Converts dB to linear amplitude, so -20 dB gives 0.1 and -60 dB gives 0.001.
        const float amplitude = std::pow (10.0f, levelDb / 20.0f);
        // The block count is seconds times 60, so 2 s gives 120 blocks and 120 ticks.
        for (int block = 0; block < (int) (seconds * 60.0); ++block)
        {
            // A 440 Hz sine whose phase carries over between blocks through `phase`, so block
            // boundaries add no discontinuity.
            for (int ch = 0; ch < 2; ++ch)
                for (int n = 0; n < 800; ++n)
                    buffer.setSample (ch, n, amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * (phase + n) / 48000.0));
            phase += 800;
            processor->processBlock (buffer, midi);
            // Advances the editor's clock by the length of one block, about 16.67 ms.
            now += 1000.0 / 60.0;
            editor.timerCallback();
        }
    }

    // The clock value in milliseconds that the editor reads; tests and play() only ever add to it.
    double now = 100000.0;
    double phase = 0.0;
};

// At 1120 x 700 the middle row runs from x 14 with 8 px gaps: 14+44+8 = 66, 66+661+8 = 735,
// 735+64+8 = 807, 807+247+8 = 1062, and 1062+44 = 1106 leaves a 14 px right margin.
TEST_F (ExpanderEditorTest, DefaultLayout)
{
    auto editor = open();
    EXPECT_EQ (editor->getWidth(), 1120);
    EXPECT_EQ (editor->getHeight(), 700);

    EXPECT_EQ (editor->getInputMeter().getBounds(), juce::Rectangle<int> (14, 118, 44, 402));
    EXPECT_EQ (editor->getHistoryGraph().getBounds(), juce::Rectangle<int> (66, 118, 661, 402));
    EXPECT_EQ (editor->getReductionMeter().getBounds(), juce::Rectangle<int> (735, 118, 64, 402));
    EXPECT_EQ (editor->getTransferView().getBounds(), juce::Rectangle<int> (807, 118, 247, 402));
    EXPECT_EQ (editor->getOutputMeter().getBounds(), juce::Rectangle<int> (1062, 118, 44, 402));
    EXPECT_EQ (editor->getPresetBox().getBounds(), juce::Rectangle<int> (14, 80, 280, 30));
    EXPECT_EQ (editor->getPresetDescription().getBounds(), juce::Rectangle<int> (306, 80, 800, 30));

    // The control strip starts 10 px below the middle row (520 + 10 = 530), and its 156 px height
    // ends 14 px above the bottom edge at 686.
    const auto level = editor->getLevelArea(), timing = editor->getTimingArea(), detector = editor->getDetectorArea();
    EXPECT_EQ (level.getX(), 14);
    EXPECT_EQ (level.getY(), 530);
    EXPECT_EQ (level.getHeight(), 156);
    EXPECT_EQ (timing.getX(), level.getRight() + 8);
    EXPECT_EQ (detector.getX(), timing.getRight() + 8);
    EXPECT_EQ (detector.getRight(), 1106) << "the strip is 1092 wide";

    // Columns: every knob within its section, the knob size within 54..96, text boxes at most 84.
    for (int i = 0; i < ExpanderEditor::numKnobs; ++i)
    {
        auto& knob = editor->getKnob (i);
        const int size = knob.getProperties()["knobSize"];
        EXPECT_GE (size, 54);
        EXPECT_LE (size, 96);
        EXPECT_LE (knob.getWidth(), 120);
        EXPECT_LE (knob.getTextBoxWidth(), 84);
        // Knobs 0-3 belong to the level section, 4-6 to timing, and the rest to the detector,
        // following the parameter order listed in the defaults test.
        const auto section = i < 4 ? level : (i < 7 ? timing : detector);
        EXPECT_TRUE (section.contains (knob.getBounds())) << i;
        EXPECT_EQ (editor->getKnobLabel (i).getHeight(), 14);
    }
    const auto lowCut = editor->getLowCutCurve().getBounds();
    // The low-cut curve sits 7 px inside the detector section's left edge.
    EXPECT_EQ (lowCut.getX(), detector.getX() + 5 + 2);
    EXPECT_EQ (lowCut.getWidth(), 92);
    EXPECT_EQ (editor->getLowCutToggle().getHeight(), 28);
}

// The middle row height is the editor height minus 298: 620 gives 322 and 1100 gives 802. The
// transfer view widens from 220 to 320 and the history takes the rest: 66+568+8+64+8+220+8+44+14 =
// 1000.
TEST_F (ExpanderEditorTest, SmallestAndLargestLayouts)
{
    struct Case { int w, h, middle, transfer, history; };
    const Case cases[] = { { 1000, 620, 322, 220, 568 }, { 1800, 1100, 802, 320, 1268 } };
    auto editor = open();
    for (const auto& c : cases)
    {
        editor->setSize (c.w, c.h);
        EXPECT_EQ (editor->getHistoryGraph().getHeight(), c.middle) << c.w;
        EXPECT_EQ (editor->getTransferView().getWidth(), c.transfer) << c.w;
        EXPECT_EQ (editor->getHistoryGraph().getWidth(), c.history) << c.w;
        // Each resize writes the new size into the processor, which is where a reopened editor
        // takes it from.
        EXPECT_EQ (processor->editorSize.width.load(), c.w);
        EXPECT_EQ (processor->editorSize.height.load(), c.h);
    }
}

// A stored size inside the limits is kept. 900 x 2000 is clamped per axis to 1000 x 1100. A zero
// in either dimension falls back to the default 1120 x 700, and the stored value is rewritten to
// whatever size the editor opened at.
TEST_F (ExpanderEditorTest, OpensAtTheStoredSizeClampedToTheLimits)
{
    struct Case { int storedW, storedH, w, h; };
    const Case cases[] = { { 1300, 800, 1300, 800 }, { 900, 2000, 1000, 1100 }, { 0, 0, 1120, 700 }, { 1300, 0, 1120, 700 } };
    for (const auto& c : cases)
    {
        processor->editorSize.width = c.storedW;
        processor->editorSize.height = c.storedH;
        auto editor = open();
        EXPECT_EQ (editor->getWidth(), c.w) << c.storedW << " x " << c.storedH;
        EXPECT_EQ (editor->getHeight(), c.h) << c.storedW << " x " << c.storedH;
        EXPECT_EQ (processor->editorSize.width.load(), c.w);
        EXPECT_EQ (processor->editorSize.height.load(), c.h);
    }

    // Resized, closed, saved with the state and restored into another instance.
    {
        auto editor = open();
        editor->setSize (1400, 900);
    }
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    // The second processor has never had an editor, so the 1400 x 900 can only come from the saved
    // state.
    ExpanderProcessor other;
    other.setStateInformation (state.getData(), (int) state.getSize());
    ExpanderEditor reopened (other);
    EXPECT_EQ (reopened.getWidth(), 1400);
    EXPECT_EQ (reopened.getHeight(), 900);
}

// Frames queued before the editor exists are dropped when it opens. The open flag is set by
// construction and cleared by destruction.
TEST_F (ExpanderEditorTest, EditorOpenFlagAndStaleFramesAreDiscarded)
{
    writeFrames (frameOf (-10.0f, -10.0f, 0.0f), 50);
    auto editor = open();
    EXPECT_TRUE (processor->meterFifo.editorOpen.load());
    EXPECT_EQ (processor->meterFifo.fifo.getNumReady(), 0) << "frames of an earlier editor are dropped";
    editor.reset();
    EXPECT_FALSE (processor->meterFifo.editorOpen.load());
}

// The first frame places the dot directly. After that it eases 0.35 of the way toward each new
// reading, so input goes -20 → -27 and output goes -20 → -31.2. With no frames for 150 ms the dot
// stays; at 151 ms it drops to the -120 floor.
TEST_F (ExpanderEditorTest, DotFollowsFramesAndDropsOutAfter150ms)
{
    auto editor = open();
    writeFrames (frameOf (-20.0f, -20.0f, 0.0f), 3);
    editor->timerCallback();
    EXPECT_NEAR (editor->getDotInputDb(), -20.0f, 1e-3f) << "the first frame places the dot";
    EXPECT_NEAR (editor->getTransferView().lastInputDb, -20.0f, 1e-3f);

    writeFrames (frameOf (-40.0f, -52.0f, 12.0f), 3);
    now += 16.0;
    editor->timerCallback();
    EXPECT_NEAR (editor->getDotInputDb(), -20.0f - 20.0f * 0.35f, 1e-3f) << "eases down";
    EXPECT_NEAR (editor->getDotOutputDb(), -20.0f - 32.0f * 0.35f, 1e-3f);

    now += 150.0; // no frames, just inside the window
    editor->timerCallback();
    EXPECT_GT (editor->getTransferView().lastInputDb, -100.0f);
    now += 1.0;
    editor->timerCallback();
    EXPECT_FLOAT_EQ (editor->getTransferView().lastInputDb, -120.0f);
    EXPECT_FLOAT_EQ (editor->getDotInputDb(), -120.0f);
}

// Frames written before prepareToPlay are not counted. The history is emptied and flagged for
// rebuild instead of growing from 30 to 40.
TEST_F (ExpanderEditorTest, NewPreparationResetsTheHistory)
{
    auto editor = open();
    writeFrames (frameOf (-20.0f, -20.0f, 0.0f), 30);
    editor->timerCallback();
    EXPECT_EQ (editor->getHistoryGraph().getCount(), 30);

    writeFrames (frameOf (-20.0f, -20.0f, 0.0f), 10); // from before the preparation
    processor->prepareToPlay (44100.0, 512);
    editor->timerCallback();
    EXPECT_EQ (editor->getHistoryGraph().getCount(), 0);
    EXPECT_TRUE (editor->getHistoryGraph().needsRebuild);
}

// Meters, description and low-cut state refresh only every second tick, so each check here ticks
// twice. With range at 14 the reduction meter's scale is 18 dB.
TEST_F (ExpanderEditorTest, RefreshFeedsMetersReductionDescriptionAndLowCut)
{
    auto editor = open();
    set ("range", 14.0f);
    set ("detectorLowCut", 0.0f);
    writeFrames (frameOf (-20.0f, -32.0f, 10.0f), 4);
    editor->timerCallback();
    editor->timerCallback(); // the second tick refreshes
    EXPECT_FLOAT_EQ (editor->getReductionMeter().getScaleDb(), 18.0f);
    EXPECT_NEAR (editor->getReductionMeter().getShownDb(), 7.0f, 1e-4f);
    EXPECT_GT (editor->getInputMeter().getMaxPeak(), -20.5f);
    EXPECT_FALSE (editor->getLowCutCurve().isLowCutEnabled());
    // Knob 7 is the detector low-cut frequency; it dims to 0.45 while the low cut is off.
    EXPECT_NEAR (editor->getKnob (7).getAlpha(), 0.45f, 0.005f);
    EXPECT_EQ (editor->getPresetDescription().getText(), juce::String (factoryProgram (customProgram).description));

    set ("detectorLowCut", 1.0f);
    processor->setCurrentProgram (1);
    editor->timerCallback();
    editor->timerCallback();
    // Compared with the parameter as it stands after program 1 loads, because loading the program
    // may overwrite the low-cut value set just before.
    EXPECT_TRUE (editor->getLowCutCurve().isLowCutEnabled() == (get ("detectorLowCut") > 0.5f));
    EXPECT_EQ (editor->getPresetDescription().getText(), juce::String (factoryProgram (1).description));

    // Bypass dims the output meter and marks the history graph as bypassed.
    processor->monitor.bypass->setValueNotifyingHost (1.0f);
    editor->timerCallback();
    editor->timerCallback();
    EXPECT_TRUE (editor->getOutputMeter().isDimmed());
    EXPECT_TRUE (editor->getHistoryGraph().bypassed);
}

// Five seconds of audio give 300 blocks and 300 ticks through play(): loud, then quiet, then in
// between. The three renders cover the default, largest and smallest sizes.
TEST_F (ExpanderEditorTest, RendersWithAudioRunning)
{
    processor->prepareToPlay (48000.0, 800);
    auto editor = open();
    play (*editor, -20.0f, 2.0);
    play (*editor, -60.0f, 2.0);
    play (*editor, -30.0f, 1.0);
    const auto image = kvtest::render (*editor, "expander_editor_default", kv::colours::background);
    EXPECT_GT (editor->getHistoryGraph().getCount(), 900);
    EXPECT_GT (editor->getReductionMeter().getShownDb(), -1.0f);

    // Panels drawn where the layout put them.
    EXPECT_PRED2 (kvtest::near, image.getPixelAt (editor->getLevelArea().getX() + 40, editor->getLevelArea().getBottom() - 4),
                  kv::colours::panel);

    editor->setSize (1800, 1100);
    kvtest::render (*editor, "expander_editor_max", kv::colours::background);
    editor->setSize (1000, 620);
    kvtest::render (*editor, "expander_editor_min", kv::colours::background);
}

// Knob 8 is stereo link. Under a mono layout it is disabled and dimmed to 0.4 together with its
// label, once two ticks have refreshed the editor.
TEST_F (ExpanderEditorTest, MonoInputDimsAndDisablesStereoLink)
{
    auto editor = open();
    auto& link = editor->getKnob (8);
    editor->timerCallback();
    editor->timerCallback();
    EXPECT_TRUE (link.isEnabled()) << "stereo by default";
    EXPECT_FLOAT_EQ (link.getAlpha(), 1.0f);

    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (processor->setBusesLayout (mono));
    editor->timerCallback();
    editor->timerCallback();
    EXPECT_FALSE (link.isEnabled());
    EXPECT_NEAR (link.getAlpha(), 0.4f, 0.005f);
    EXPECT_NEAR (editor->getKnobLabel (8).getAlpha(), 0.4f, 0.005f);
}

// Double-click returns each knob to its parameter's default in plain units, which is the
// normalised default passed through convertFrom0to1. A palette switch marks the already drawn
// history for rebuild on the following tick.
TEST_F (ExpanderEditorTest, KnobsReturnToTheirDefaultsAndPaletteSwitchRedrawsTheHistory)
{
    auto editor = open();
    const char* ids[] = { "threshold", "ratio", "range", "knee", "attack", "hold", "release", "detectorLowCutHz", "link" };
    for (int i = 0; i < ExpanderEditor::numKnobs; ++i)
    {
        auto* parameter = processor->parameters.getParameter (ids[i]);
        EXPECT_TRUE (editor->getKnob (i).isDoubleClickReturnEnabled()) << ids[i];
        EXPECT_NEAR (editor->getKnob (i).getDoubleClickReturnValue(), parameter->convertFrom0to1 (parameter->getDefaultValue()), 1e-4) << ids[i];
    }

    writeFrames (frameOf (-20.0f, -20.0f, 0.0f), 10);
    editor->timerCallback();
    kvtest::render (*editor, "expander_editor_before_palette", kv::colours::background);
    EXPECT_FALSE (editor->getHistoryGraph().needsRebuild);
    kv::setColourBlindPalette (true);
    editor->timerCallback(); // the kit's tick runs on the second tick
    EXPECT_TRUE (editor->getHistoryGraph().needsRebuild) << "redrawn in the new colours";
    EXPECT_EQ (editor->getPresetDescription().findColour (juce::Label::textColourId), kv::colours::textDim);
}
