// SPDX-License-Identifier: GPL-3.0-or-later
#include "KitTestSupport.h"
#include "support/MonitorProcessorStub.h"
#include "TavroGuiTestSupport.h"

#include "kit/gui/Palette.h"
#include "plugins/noise_suppression/gui/LowCutResponse.h"
#include "plugins/noise_suppression/gui/SpectrumAnalyser.h"
#include "plugins/noise_suppression/gui/SpectrumView.h"
#include "plugins/noise_suppression/processor/NoiseSuppressorProcessor.h"

#include <cmath>

namespace
{
using tavro_gui_test::mouseAt;

// Each test gets a fresh palette, a processor whose parameter changes and gestures the recorder
// logs, and a view over both.
class SpectrumViewTest : public kvtest::FreshPaletteTest
{
protected:
    void SetUp() override
    {
        FreshPaletteTest::SetUp();
        processor.addListener (&host);
        // At 868 × 322 the plot area is 794 × 290, leaving 36 px on the left, 38 on the right, 10
        // on top and 22 below.
        view.setBounds (0, 0, 868, 322); // the editor's default size
    }

    void TearDown() override
    {
        processor.removeListener (&host);
        FreshPaletteTest::TearDown();
    }

    // value and set work in plain units, converting through the parameter's range. Because set
    // goes through setValueNotifyingHost, the host sees a change but no gesture.
    juce::RangedAudioParameter& parameter (const char* id) { return *processor.parameters.getParameter (id); }
    int index (const char* id) { return parameter (id).getParameterIndex(); }
    float value (const char* id) { return parameter (id).convertFrom0to1 (parameter (id).getValue()); }
    void set (const char* id, float v) { parameter (id).setValueNotifyingHost (parameter (id).convertTo0to1 (v)); }

    // A press records its own point as the down position. A drag keeps the original press point,
    // so the view can measure movement from it.
    void press (juce::Point<float> p) { view.mouseDown (mouseAt (view, p, true, 1, p)); }
    void drag (juce::Point<float> from, juce::Point<float> to) { view.mouseDrag (mouseAt (view, to, true, 1, from)); }
    void release (juce::Point<float> p) { view.mouseUp (mouseAt (view, p, false)); }

    // Members are built in this order and destroyed in reverse. The view, which refers to the
    // analyser and the processor's parameters, is therefore destroyed before either.
    NoiseSuppressorProcessor processor;
    kvtest::HostRecorder host;
    SpectrumAnalyser analyser;
    kv::SpectrumView view { analyser, processor.parameters };
};

TEST_F (SpectrumViewTest, GeometryAtTheDefaultSize)
{
    // frequencyToX is logarithmic: 20 Hz maps to the left edge, 20 kHz to the right edge (36 +
    // 794), and their geometric mean, about 632 Hz, to the middle.
    EXPECT_EQ (view.plotArea(), juce::Rectangle<float> (36, 10, 794, 290));
    EXPECT_FLOAT_EQ (view.frequencyToX (20), 36);
    EXPECT_NEAR (view.frequencyToX (20000), 830, 1e-3);
    EXPECT_NEAR (view.frequencyToX (20.0f * std::sqrt (1000.0f)), 36 + 397, 1e-3);
    EXPECT_NEAR (view.xToFrequency (view.frequencyToX (1234)), 1234, 0.05);
    EXPECT_FLOAT_EQ (view.levelToY (0), 10);
    // Level spans 290 px per 100 dB from 0 dB at the top, so -50 lands at 10 + 145, and values
    // outside that range are clamped.
    EXPECT_FLOAT_EQ (view.levelToY (-50), 155);
    EXPECT_FLOAT_EQ (view.levelToY (-150), 300); // clamped to the bottom
    EXPECT_FLOAT_EQ (view.levelToY (12), 10);
    EXPECT_FLOAT_EQ (view.reductionToY (6), 10);
    // The reduction scale runs from +6 dB at the top to -60 dB at the bottom, 66 dB in all. 0 dB
    // therefore sits 6/66 of 290 px down.
    EXPECT_NEAR (view.reductionToY (0), 10 + 290.0f / 11.0f, 1e-4);
    EXPECT_FLOAT_EQ (view.reductionToY (-90), 300);

    // Smaller than the margins: an empty plot, no failures.
    view.setSize (50, 20);
    // With no room left, the plot collapses to zero size at the margin corner, and xToFrequency
    // falls back to the lowest frequency.
    EXPECT_EQ (view.plotArea(), juce::Rectangle<float> (36, 10, 0, 0));
    EXPECT_FLOAT_EQ (view.xToFrequency (100), 20);
}

TEST_F (SpectrumViewTest, HandleSitsOnTheResponseAtTheCutoff)
{
    struct Case
    {
        float hz, depth;
        int slopeIndex;
        float expectedDb;
    };
    // Depth is in percent, and slope index 0 or 1 stands for 12 or 24 dB/oct. These figures match
    // the lowCutResponseDb cases taken at the cutoff itself.
    const Case cases[] = {
        { 60, 100, 0, -3.01f }, { 60, 100, 1, -3.01f }, { 45, 0, 1, 0.0f }, { 60, 50, 0, -4.26f }, { 60, 58, 1, -40.11f },
        { 60, 59, 1, -42.86f }, { 60, 60, 1, -32.30f },
    };
    for (const auto& c : cases)
    {
        set ("lowCutHz", c.hz);
        set ("lowCutDepth", c.depth);
        set ("lowCutSlope", (float) c.slopeIndex);
        const auto h = view.handlePosition();
        EXPECT_NEAR (h.x, view.frequencyToX (c.hz), 1e-4);
        // The handle's height is the response at its own cutoff, drawn on the reduction scale.
        EXPECT_NEAR (h.y, view.reductionToY (c.expectedDb), 0.03f) << c.hz << " Hz " << c.depth << " %";
    }
}

TEST_F (SpectrumViewTest, PressOnTheHollowHandleSwitchesOnAndDrags)
{
    set ("lowCutDepth", 60);
    // The low cut starts off, so this press also has to switch it on.
    ASSERT_LT (value ("lowCutOn"), 0.5f);
    const auto start = view.handlePosition();

    press (start + juce::Point<float> (5, 5)); // within 12 px
    EXPECT_GT (value ("lowCutOn"), 0.5f);
    // Switching on is a complete gesture of its own, while the frequency and depth gestures stay
    // open until release.
    EXPECT_EQ (host.begins[index ("lowCutOn")], 1);
    EXPECT_EQ (host.ends[index ("lowCutOn")], 1);
    EXPECT_TRUE (host.open[index ("lowCutHz")]);
    EXPECT_TRUE (host.open[index ("lowCutDepth")]);
    EXPECT_TRUE (view.isDragging());

    struct Step
    {
        juce::Point<float> offset; // from the press
        float hz, depth;
    };
    // The net vertical move sets the depth at 0.6 % per pixel, clamped to 0–100. Here 50 px up
    // gives 60 - 30, and 100 px down would give 120, clamped to 100. Horizontal moves past the
    // ends clamp the frequency to 20 and 80 Hz.
    const Step steps[] = {
        { { 0, 105 }, 60, 100 },     // 100 px down from 60: clamped at 100
        { { 0, -45 }, 60, 30 },      // 50 px up: 30
        { { -400, 5 }, 20, 60 },     // left past 20 Hz
        { { 400, 5 }, 80, 60 },      // right past 80 Hz
    };
    for (const auto& s : steps)
    {
        drag (start + juce::Point<float> (5, 5), start + s.offset);
        EXPECT_FLOAT_EQ (value ("lowCutHz"), s.hz);
        EXPECT_FLOAT_EQ (value ("lowCutDepth"), s.depth);
    }
    const auto xFor70 = view.frequencyToX (70.2f);
    drag (start, { xFor70, start.y + 5 });
    // 70.2 Hz is snapped by the parameter's step rather than by the view.
    EXPECT_FLOAT_EQ (value ("lowCutHz"), 70); // the parameter's own 1 Hz step

    release (start);
    EXPECT_FALSE (view.isDragging());
    for (const char* id : { "lowCutHz", "lowCutDepth" })
    {
        EXPECT_EQ (host.begins[index (id)], 1) << id;
        EXPECT_EQ (host.ends[index (id)], 1) << id;
        // Each drag step falls inside the single gesture, so there are at least four changes per
        // parameter.
        EXPECT_GE (host.changesInsideGesture[index (id)], 4) << id;
    }
    EXPECT_EQ (host.begins[index ("lowCutOn")], 1);
}

TEST_F (SpectrumViewTest, DoubleClickTogglesAndPressesAwayDoNothing)
{
    const auto h = view.handlePosition();
    // 13 px is outside the grab distance, so neither the press nor the following drag touches any
    // parameter.
    press (h + juce::Point<float> (0, 13)); // 13 px away
    drag (h, h + juce::Point<float> (100, 100));
    release (h);
    view.mouseDoubleClick (mouseAt (view, h + juce::Point<float> (12, 0), true, 2, h));
    EXPECT_TRUE (host.begins.empty());
    EXPECT_TRUE (host.changes.empty());

    // Off: the first press switches on, the double-click off again.
    press (h);
    release (h);
    view.mouseDoubleClick (mouseAt (view, h, true, 2, h));
    EXPECT_LT (value ("lowCutOn"), 0.5f);
    EXPECT_EQ (host.begins[index ("lowCutOn")], 2);
    EXPECT_EQ (host.ends[index ("lowCutOn")], 2);

    // On: a double-click switches off.
    set ("lowCutOn", 1);
    view.mouseDoubleClick (mouseAt (view, view.handlePosition(), true, 2, h));
    EXPECT_LT (value ("lowCutOn"), 0.5f);
    EXPECT_EQ (host.ends[index ("lowCutOn")], 3);
}

TEST_F (SpectrumViewTest, DestructorClosesAnOpenDrag)
{
    {
        // A second view lets the destructor run while a drag is still open.
        kv::SpectrumView other (analyser, processor.parameters);
        other.setBounds (view.getBounds());
        const auto h = other.handlePosition();
        other.mouseDown (mouseAt (other, h, true, 1, h));
        EXPECT_TRUE (host.open[index ("lowCutHz")]);
    }
    for (const char* id : { "lowCutHz", "lowCutDepth" })
    {
        EXPECT_FALSE (host.open[index (id)]) << id;
        // Destroying the view mid-drag has to end the open gestures, or the host would be left
        // with them begun.
        EXPECT_EQ (host.begins[index (id)], host.ends[index (id)]) << id;
    }
}

TEST_F (SpectrumViewTest, HoverFollowsTheMouseButNotDuringADrag)
{
    const auto h = view.handlePosition();
    // 11 px from the handle counts as hovering and 30 px does not.
    view.mouseMove (mouseAt (view, h + juce::Point<float> (11, 0), false));
    EXPECT_TRUE (view.isHovering());
    view.mouseMove (mouseAt (view, h + juce::Point<float> (30, 0), false));
    EXPECT_FALSE (view.isHovering());

    view.mouseMove (mouseAt (view, h, false));
    press (h);
    // Leaving the component during a drag keeps the hover highlight; it clears only after the
    // release.
    view.mouseExit (mouseAt (view, { -5, -5 }, true, 1, h));
    EXPECT_TRUE (view.isHovering()); // still dragging
    release (h);
    view.mouseExit (mouseAt (view, { -5, -5 }, false));
    EXPECT_FALSE (view.isHovering());
}

//==============================================================================
/** Mean colour of a block. */
juce::Colour meanOf (const juce::Image& image, juce::Rectangle<int> block)
{
    float r = 0, g = 0, b = 0;
    int n = 0;
    for (int y = block.getY(); y < block.getBottom(); ++y)
        for (int x = block.getX(); x < block.getRight(); ++x, ++n)
        {
            const auto c = image.getPixelAt (x, y);
            r += c.getRed();
            g += c.getGreen();
            b += c.getBlue();
        }
    // Each channel is averaged over the block and truncated to a byte.
    return juce::Colour ((juce::uint8) (r / n), (juce::uint8) (g / n), (juce::uint8) (b / n));
}

bool anyNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (kvtest::nearWithin (image.getPixelAt (x, y), colour, tolerance))
                return true;
    // The search stops at the first matching pixel; false means none in the area came within the
    // tolerance.
    return false;
}

TEST_F (SpectrumViewTest, RenderedPicture)
{
    // The fixed seed inside feedPicture makes every render of the same 40 ticks identical.
    tavro_gui_test::feedPicture (analyser, 40);
    // Index 1 selects the 24 dB/oct slope.
    set ("lowCutSlope", 1);
    const auto bg = kv::colours::background;

    const auto plain = kvtest::render (view, "tavro_spectrum_off", bg);
    set ("lowCutOn", 1);
    const auto on = kvtest::render (view, "tavro_spectrum_on", bg);
    view.setBypassed (true);
    const auto bypassed = kvtest::render (view, "tavro_spectrum_bypassed", bg);
    view.setBypassed (false);

    // Legend: the first bar in tint3 at (plot left + 10, plot top + 11).
    EXPECT_TRUE (kvtest::near (on.getPixelAt (52, 23), kv::colours::tint3));
    // Panel at the corner of the plot's margin, labels left of the plot.
    EXPECT_TRUE (kvtest::near (on.getPixelAt (20, 5), kv::colours::panel));

    // Handle: a solid tint4 dot when on, a hollow ring when off.
    const auto h = view.handlePosition().toInt();
    EXPECT_TRUE (kvtest::near (on.getPixelAt (h.x, h.y), kv::colours::tint4));
    EXPECT_FALSE (kvtest::nearWithin (plain.getPixelAt (h.x, h.y), kv::colours::tint4, 40));
    // When the low cut is off, the handle is a ring, so the pixel 6 px left of the centre differs
    // from the centre.
    EXPECT_FALSE (kvtest::near (plain.getPixelAt (h.x - 6, h.y), plain.getPixelAt (h.x, h.y))); // the ring

    // The low cut's fill between the 0 dB line and the curve, near 22 Hz.
    const juce::Rectangle<int> underCurve (44, 95, 6, 6);
    // The fill is tint4 at 12 % alpha over whatever the off picture shows, so compositing it onto
    // that mean must give the on mean within 3.
    EXPECT_TRUE (kvtest::nearWithin (meanOf (on, underCurve),
                                     kvtest::over (kv::colours::tint4.withAlpha (0.12f), meanOf (plain, underCurve)), 3));

    // Bypass dims the removed area (noise bands near 5 kHz) but not the input area below the output line.
    const int x5k = juce::roundToInt (view.frequencyToX (5000)) + 10;
    // The removed block sits higher, in the area between the input and output levels. The
    // input-only block sits lower, below the output line, where bypass must leave the pixels as
    // they were.
    const juce::Rectangle<int> removed (x5k, 162, 7, 7), inputOnly (x5k, 250, 7, 7);
    const auto removedOn = meanOf (on, removed), removedBypassed = meanOf (bypassed, removed);
    EXPECT_FALSE (kvtest::nearWithin (removedOn, removedBypassed, 8)) << removedOn.toDisplayString (false) << " "
                                                                      << removedBypassed.toDisplayString (false);
    EXPECT_TRUE (kvtest::nearWithin (meanOf (on, inputOnly), meanOf (bypassed, inputOnly), 1));

    // The hatching: a pattern that repeats every 7 px along a row and is not flat.
    int darkest = 255, brightest = 0;
    // Three 7 px periods are compared with the pixels one period later. The red channel's spread
    // proves the row is patterned, not flat.
    for (int x = x5k; x < x5k + 21; ++x)
    {
        const auto c = on.getPixelAt (x, 165);
        EXPECT_TRUE (kvtest::nearWithin (c, on.getPixelAt (x + 7, 165), 6)) << x;
        darkest = juce::jmin (darkest, (int) c.getRed());
        brightest = juce::jmax (brightest, (int) c.getRed());
    }
    EXPECT_GT (brightest - darkest, 12);
}

TEST_F (SpectrumViewTest, HoverLabelNamesTheSettings)
{
    set ("lowCutOn", 1);
    set ("lowCutHz", 45);
    const auto h = view.handlePosition();
    view.mouseMove (mouseAt (view, h, false));
    const auto image = kvtest::render (view, "tavro_spectrum_hover", kv::colours::background);
    // The label box is 180 × 20 px, centred under the handle and starting 14 px below it.
    const auto box = juce::Rectangle<float> (h.x - 90, h.y + 14, 180, 20).toNearestInt();
    EXPECT_TRUE (anyNear (image, box, kv::colours::tint4, 30));
    // The box's corner stays near the background, so the tint4 found inside it comes from the
    // text, not from a filled box.
    EXPECT_TRUE (kvtest::nearWithin (image.getPixelAt (box.getX() + 2, box.getY() + 2), kv::colours::background, 20));
}
} // namespace
