// SPDX-License-Identifier: GPL-3.0-or-later
// The editor without a host: built on a real processor, stepped tick by tick
// and rendered offscreen.
#include "KitTestSupport.h"
#include "support/MonitorProcessorStub.h"
#include "TavroGuiTestSupport.h"

#include "kit/gui/Palette.h"
#include "plugins/noise_suppression/gui/KorvaleEditor.h"
#include "plugins/noise_suppression/processor/NoiseSuppressorProcessor.h"

namespace
{
using tavro_gui_test::mouseAt;

// Each test builds a real NoiseSuppressorProcessor with the host recorder attached, so the
// parameter gestures an editor makes can be counted without a host.
class KorvaleEditorTest : public kvtest::FreshPaletteTest
{
protected:
    void SetUp() override
    {
        FreshPaletteTest::SetUp();
        processor.addListener (&host);
    }
    void TearDown() override
    {
        // The recorder is declared after the processor and is destroyed first, so removing it here
        // keeps the processor from holding a dangling listener while it is destroyed.
        processor.removeListener (&host);
        FreshPaletteTest::TearDown();
    }

    // Each call builds a new editor on the same processor; the tests check what the constructor
    // does here (emptied FIFOs, editorOpen set) and what destruction undoes.
    std::unique_ptr<KorvaleEditor> open() { return std::make_unique<KorvaleEditor> (processor); }

    /** Writes pairs into the tap as the audio thread does while an editor is open. */
    void feed (float inputLevel, float outputLevel, int count = 1600)
    {
        juce::AudioBuffer<float> in (1, count), out (1, count);
        for (int n = 0; n < count; ++n)
        {
            // Input and output carry the same sine at 0.05 rad per sample, so their ratio is just
            // outputLevel / inputLevel: 0.05 / 0.5 gives 20·log10(0.1) = -20 dB.
            const float s = (float) std::sin (0.05 * n);
            in.setSample (0, n, inputLevel * s);
            out.setSample (0, n, outputLevel * s);
        }
        tavro_gui_test::feedTap (processor.analysisTap, in, out);
    }

    void pushVoice (std::initializer_list<float> values)
    {
        auto& v = processor.voiceActivity;
        for (float x : values)
        {
            int s1, n1, s2, n2;
            v.fifo.prepareToWrite (1, s1, n1, s2, n2);
            // n1 is 0 when the FIFO is full; the ASSERT then returns from this helper only, not
            // from the test.
            ASSERT_EQ (n1, 1);
            v.values[(size_t) s1] = x;
            v.fifo.finishedWrite (1);
        }
    }

    juce::RangedAudioParameter& parameter (const char* id) { return *processor.parameters.getParameter (id); }
    // setValueNotifyingHost is used so that the recorder sees the change just as a host would.
    void set (juce::AudioProcessorParameter& p, float normalised) { p.setValueNotifyingHost (normalised); }

    NoiseSuppressorProcessor processor;
    kvtest::HostRecorder host;
};

TEST_F (KorvaleEditorTest, LayoutAtDefaultMinimumAndTinySizes)
{
    processor.prepareToPlay (48000.0, 512);
    auto editor = open();
    EXPECT_EQ (editor->getWidth(), 1000);
    EXPECT_EQ (editor->getHeight(), 640);
    EXPECT_TRUE (editor->isResizable());
    auto* limits = editor->getConstrainer();
    ASSERT_NE (limits, nullptr);
    EXPECT_EQ (limits->getMinimumWidth(), 900);
    EXPECT_EQ (limits->getMinimumHeight(), 560);
    EXPECT_EQ (limits->getMaximumWidth(), 1700);
    EXPECT_EQ (limits->getMaximumHeight(), 1050);

    struct Case
    {
        int w, h;
        juce::Rectangle<int> spectrum, history, suppression, lowCut;
    };
    // The minimum size is 100 px narrower and 80 px lower: all the width comes off the spectrum
    // and the low-cut section, all the height comes off the spectrum, and the history and both
    // sections move up by 80.
    const Case cases[] = {
        { 1000, 640, { 66, 80, 868, 322 }, { 14, 412, 972, 64 }, { 14, 486, 320, 140 }, { 346, 486, 640, 140 } },
        { 900, 560, { 66, 80, 768, 242 }, { 14, 332, 872, 64 }, { 14, 406, 320, 140 }, { 346, 406, 540, 140 } },
    };
    for (const auto& c : cases)
    {
        editor->setSize (c.w, c.h);
        EXPECT_EQ (editor->getSpectrumView().getBounds(), c.spectrum) << c.w;
        EXPECT_EQ (editor->getHistoryView().getBounds(), c.history) << c.w;
        EXPECT_EQ (editor->getSuppressionArea(), c.suppression) << c.w;
        EXPECT_EQ (editor->getLowCutArea(), c.lowCut) << c.w;
        // The input meter sits left of the spectrum at its height, and the output meter keeps the
        // same 14 px margin on the right.
        EXPECT_EQ (editor->getInputMeter().getBounds(), juce::Rectangle<int> (14, 80, 44, c.spectrum.getHeight()));
        EXPECT_EQ (editor->getOutputMeter().getRight(), c.w - 14);
        // The knobs sit in their sections under their captions.
        EXPECT_TRUE (c.suppression.contains (editor->getDryBlendKnob().getBounds().withWidth (1)));
        EXPECT_EQ (editor->getSlopeBox().getHeight(), 26);
        // The header row: the header view left of the badges and switches.
        EXPECT_EQ (editor->getHeader().getY(), 14);
        EXPECT_LT (editor->getHeader().getRight(), editor->getBadges().getAboutBadge().getX());
    }

    // Too small for everything: rectangles shrink to nothing, painting still works.
    editor->setSize (120, 90);
    // At 120 × 90 nothing fits, so heights reach zero rather than going negative, and rendering
    // must still succeed.
    EXPECT_EQ (editor->getSpectrumView().getHeight(), 0);
    EXPECT_EQ (editor->getLowCutArea().getHeight(), 0);
    kvtest::render (*editor, "tavro_editor_tiny", kv::colours::background);
}

TEST_F (KorvaleEditorTest, OpeningDiscardsStaleDataAndSetsTheFlag)
{
    processor.prepareToPlay (44100.0, 512);
    // Data in the tap and voice FIFO before the editor exists stands for what a closed editor left
    // behind.
    feed (0.5f, 0.1f); // left over from an earlier editor
    pushVoice ({ 0.9f, 0.8f });
    ASSERT_GT (processor.analysisTap.fifo.getNumReady(), 0);

    {
        auto editor = open();
        // The constructor drains both FIFOs, records the tap generation and sample rate, and sets
        // editorOpen; leaving the block destroys the editor, which clears the flag.
        EXPECT_EQ (processor.analysisTap.fifo.getNumReady(), 0);
        EXPECT_EQ (processor.voiceActivity.fifo.getNumReady(), 0);
        EXPECT_EQ (editor->getLastTapGeneration(), processor.analysisTap.generation.load());
        EXPECT_DOUBLE_EQ (editor->getAnalyser().getSampleRate(), 44100.0);
        EXPECT_TRUE (processor.analysisTap.editorOpen.load());

        // Nothing of the stale data reaches meters or history.
        for (int i = 0; i < 3; ++i)
            editor->timerCallback();
        // Three idle ticks are what makes an editor push its first silent point (see the next
        // test), so slot 0 holding 0 rather than 0.9 shows the stale voice values were dropped.
        EXPECT_FLOAT_EQ (editor->getHistoryView().voiceAt (0), 0.0f);
        EXPECT_LE (editor->getInputMeter().getLevel(), -120.0f);
    }
    EXPECT_FALSE (processor.analysisTap.editorOpen.load());
}

TEST_F (KorvaleEditorTest, TicksWithAndWithoutAudio)
{
    processor.prepareToPlay (48000.0, 512);
    processor.analysisTap.prepare (48000.0, 0, 1024); // no delay: input and output mixes line up at once
    auto editor = open();
    auto& history = editor->getHistoryView();

    // No audio: two ticks change nothing; the peak raised meanwhile waits in the tap.
    processor.analysisTap.inputPeak = 0.5f;
    // The first two idle ticks neither push a history point nor take the peak from the tap.
    editor->timerCallback();
    editor->timerCallback();
    EXPECT_EQ (history.getWriteIndex(), 0);
    EXPECT_FLOAT_EQ (processor.analysisTap.inputPeak.load(), 0.5f);

    // The third empty tick feeds silence and takes the waiting peak.
    editor->timerCallback();
    EXPECT_EQ (history.getWriteIndex(), 1);
    EXPECT_FLOAT_EQ (processor.analysisTap.inputPeak.load(), 0.0f);
    // -6.02 dB is 20·log10(0.5), the peak that was waiting in the tap, which the tick reset to 0
    // as it took it.
    EXPECT_NEAR (editor->getInputMeter().getMaxPeak(), -6.02f, 0.01f);

    // Audio: the output 20 dB under the input, voice probabilities 0.3 and 0.7.
    feed (0.5f, 0.05f);
    pushVoice ({ 0.3f, 0.7f });
    // A tick adds one history point even when two voice values wait: it keeps the newest, 0.7, and
    // empties the FIFO.
    editor->timerCallback();
    EXPECT_EQ (history.getWriteIndex(), 2);
    EXPECT_FLOAT_EQ (history.voiceAt (1), 0.7f);
    // -20 dB follows from feed (0.5, 0.05), the output level over the input level.
    EXPECT_NEAR (history.reductionAt (1), -20.0f, 0.01f);
    EXPECT_GT (editor->getOutputMeter().getLevel(), -120.0f);
    EXPECT_EQ (processor.voiceActivity.fifo.getNumReady(), 0);
    EXPECT_TRUE (editor->getHeader().getStatus().startsWith ("48 kHz"));

    // A new prepare (rate change) resets the analyser and drops what was pending.
    feed (0.5f, 0.5f);
    // prepareToPlay changes the tap generation; the next tick sees it differ from the editor's
    // copy, resets the analyser at 96 kHz and drops the 0.5/0.5 pairs fed just before.
    processor.prepareToPlay (96000.0, 512);
    editor->timerCallback();
    EXPECT_EQ (editor->getLastTapGeneration(), processor.analysisTap.generation.load());
    EXPECT_DOUBLE_EQ (editor->getAnalyser().getSampleRate(), 96000.0);
    // Bin 100 sitting at the -120 floor shows nothing of the audio fed before the prepare
    // survived.
    EXPECT_FLOAT_EQ (editor->getAnalyser().getInputDb()[100], -120.0f); // reset, then one idle tick at the floor
}

TEST_F (KorvaleEditorTest, BypassDimsAndLowCutOffFadesItsControls)
{
    // There is no prepareToPlay here: the editor opens and ticks on an unprepared processor.
    auto editor = open();
    editor->timerCallback();
    EXPECT_FALSE (editor->getOutputMeter().isDimmed());
    EXPECT_FALSE (editor->getSpectrumView().isBypassed());
    for (auto* c : std::initializer_list<juce::Component*> { &editor->getFrequencyKnob(), &editor->getDepthKnob(), &editor->getSlopeBox() })
    {
        // While the low cut is off its controls are faded to 0.45 alpha but stay enabled, so they
        // can still be set before it is switched on; the enable button stays opaque.
        EXPECT_NEAR (c->getAlpha(), 0.45f, 0.005f); // the low cut starts off
        EXPECT_TRUE (c->isEnabled());
    }
    EXPECT_FLOAT_EQ (editor->getLowCutEnable().getAlpha(), 1.0f);

    set (*processor.monitor.bypass, 1.0f);
    set (parameter ("lowCutOn"), 1.0f);
    editor->timerCallback();
    // Bypass dims the output meter and marks the spectrum but leaves the input meter as it was;
    // the low-cut switch, read on the same tick, brings its controls to full alpha.
    EXPECT_TRUE (editor->getOutputMeter().isDimmed());
    EXPECT_FALSE (editor->getInputMeter().isDimmed());
    EXPECT_TRUE (editor->getSpectrumView().isBypassed());
    EXPECT_FLOAT_EQ (editor->getFrequencyKnob().getAlpha(), 1.0f);
    EXPECT_FLOAT_EQ (editor->getSlopeBox().getAlpha(), 1.0f);
}

TEST_F (KorvaleEditorTest, ControlsFollowTheirParameters)
{
    auto editor = open();
    struct Case
    {
        juce::Slider* knob;
        const char* id;
        double doubleClickValue;
    };
    // Double-click values are in parameter units (25 for dryBlend, 60 for lowCutHz, 100 for
    // depth), not normalised.
    const Case cases[] = { { &editor->getDryBlendKnob(), "dryBlend", 25 },
                           { &editor->getSensitivityKnob(), "sensitivity", 0 },
                           { &editor->getFrequencyKnob(), "lowCutHz", 60 },
                           { &editor->getDepthKnob(), "lowCutDepth", 100 } };
    for (const auto& c : cases)
    {
        EXPECT_TRUE (c.knob->isDoubleClickReturnEnabled()) << c.id;
        EXPECT_DOUBLE_EQ (c.knob->getDoubleClickReturnValue(), c.doubleClickValue) << c.id;
        EXPECT_EQ (c.knob->getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_EQ (c.knob->getTextBoxPosition(), juce::Slider::TextBoxBelow);
        auto& p = parameter (c.id);
        // A synchronous setValue goes through the knob's attachment to the parameter; the 0.01
        // tolerance allows for the round trip through the knob's range.
        c.knob->setValue (p.convertFrom0to1 (0.75f), juce::sendNotificationSync);
        EXPECT_NEAR (p.getValue(), 0.75f, 0.01f) << c.id;
    }

    // Combo IDs start at 1, so ID 2 is the second slope, which the test expects to map to
    // normalised 1.0.
    editor->getSlopeBox().setSelectedId (2, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (parameter ("lowCutSlope").getValue(), 1.0f);
    EXPECT_EQ (editor->getSlopeBox().getItemText (0), "12 dB/oct");
    EXPECT_EQ (editor->getLowCutEnable().getButtonText(), "Enable");
    EXPECT_EQ (editor->getSpectrumView().getTooltip().substring (0, 14), "Live spectrum.");
}

TEST_F (KorvaleEditorTest, DragOnTheSpectrumIsOneGestureInsideTheRange)
{
    auto editor = open();
    auto& view = editor->getSpectrumView();
    const int hz = parameter ("lowCutHz").getParameterIndex();
    const auto h = view.handlePosition();

    // The press must open one gesture and keep it open over all four moves; the -500 px move
    // overshoots far to the left and the value must clamp at 20 Hz instead of leaving the range.
    view.mouseDown (mouseAt (view, h, true, 1, h));
    for (float dx : { 30.0f, 200.0f, -500.0f, 10.0f })
    {
        view.mouseDrag (mouseAt (view, h + juce::Point<float> (dx, 0), true, 1, h));
        const float v = parameter ("lowCutHz").convertFrom0to1 (parameter ("lowCutHz").getValue());
        EXPECT_GE (v, 20.0f);
        EXPECT_LE (v, 80.0f);
        EXPECT_TRUE (host.open[hz]);
    }
    view.mouseUp (mouseAt (view, h, false));
    EXPECT_EQ (host.begins[hz], 1);
    EXPECT_EQ (host.ends[hz], 1);
    // Four changes inside the gesture, one for each mouseDrag, and no extra gestures for the
    // clamped moves.
    EXPECT_EQ (host.changesInsideGesture[hz], 4);
    // The frequency knob follows through its attachment.
    EXPECT_DOUBLE_EQ (editor->getFrequencyKnob().getValue(),
                      parameter ("lowCutHz").convertFrom0to1 (parameter ("lowCutHz").getValue()));
}

TEST_F (KorvaleEditorTest, RenderedInBothPaletteForms)
{
    processor.prepareToPlay (48000.0, 512);
    auto editor = open();
    set (parameter ("lowCutOn"), 1.0f);
    // Twenty ticks with voice rising from 0.2 to 0.96 give the history and spectrum something to
    // draw before rendering.
    for (int i = 0; i < 20; ++i)
    {
        feed (0.3f, 0.05f);
        pushVoice ({ 0.2f + 0.04f * (float) i });
        editor->timerCallback();
    }

    for (bool colourBlind : { false, true })
    {
        kv::setColourBlindPalette (colourBlind);
        editor->timerCallback(); // the badges' tick sees the new generation and re-colours the editor
        for (auto size : { juce::Point<int> (1000, 640), juce::Point<int> (900, 560) })
        {
            editor->setSize (size.x, size.y);
            const auto name = juce::String ("tavro_editor_") + juce::String (size.x) + (colourBlind ? "_cb" : "");
            const auto image = kvtest::render (*editor, name, kv::colours::background);

            const auto supp = editor->getSuppressionArea();
            const auto low = editor->getLowCutArea();
            // Background, section panels and their outlines.
            EXPECT_TRUE (kvtest::near (image.getPixelAt (3, size.y - 3), kv::colours::background)) << name;
            // Samples are taken 3 px in from the bottom-left corner for the background, 3 px above
            // the suppression section's bottom for its panel, and on the low-cut section's last
            // row for its outline.
            EXPECT_TRUE (kvtest::near (image.getPixelAt (supp.getX() + 20, supp.getBottom() - 3), kv::colours::panel)) << name;
            EXPECT_TRUE (kvtest::near (image.getPixelAt (low.getX() + 20, low.getBottom() - 1), kv::colours::outline)) << name;
            // Section titles in their accents.
            const juce::Rectangle<int> title (low.getX() + 12, low.getY() + 8, 60, 14);
            bool titleInk = false;
            // One pixel within 24 of tint4 in a 60 × 14 box at the section's top left is enough,
            // which allows for antialiased text.
            for (int y = title.getY(); y < title.getBottom() && ! titleInk; ++y)
                for (int x = title.getX(); x < title.getRight() && ! titleInk; ++x)
                    titleInk = kvtest::nearWithin (image.getPixelAt (x, y), kv::colours::tint4, 24);
            EXPECT_TRUE (titleInk) << name;
            // The low-cut handle on the spectrum in the current tint4.
            const auto h = editor->getSpectrumView().handlePosition().toInt() + editor->getSpectrumView().getPosition();
            // handlePosition is in spectrum-view coordinates, so the view's position is added to
            // get editor pixels.
            EXPECT_TRUE (kvtest::near (image.getPixelAt (h.x, h.y), kv::colours::tint4)) << name;
        }
    }
}
} // namespace
