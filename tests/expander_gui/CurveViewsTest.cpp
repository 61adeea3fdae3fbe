// SPDX-License-Identifier: GPL-3.0-or-later
// The detector low-cut curve, the transfer view and the reduction meter,
// rendered offscreen and checked by sampled pixels.
#include "ExpanderGuiTestSupport.h"

#include "kit/gui/Palette.h"
#include "plugins/expander/gui/LowCutCurveView.h"
#include "plugins/expander/gui/TransferView.h"

using kvtest::near;
using kvtest::nearWithin;

namespace
{
/** Whether a pixel within the radius of the point is near the colour (antialiased thin lines). */
bool nearAround (const juce::Image& image, juce::Point<int> p, juce::Colour colour, int radius = 1)
{
    // Scans the (2r+1) by (2r+1) square around the point, 9 pixels for radius 1, and stops at the
    // first match. Anti-aliasing may put a thin line's colour on a neighbour instead of the exact
    // pixel.
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
            if (near (image.getPixelAt (p.x + dx, p.y + dy), colour))
                return true;
    return false;
}

/** Pixels of the area within the tolerance of the colour. */
int countNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    // Counts over the rectangle's half-open bounds, so the right and bottom edges are excluded.
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += nearWithin (image.getPixelAt (x, y), colour, tolerance) ? 1 : 0;
    return n;
}
} // namespace

//==============================================================================
using LowCutCurveViewTest = kvtest::FreshPaletteTest;

TEST_F (LowCutCurveViewTest, ButterworthResponseAtAndBelowTheCutoff)
{
    // A second-order Butterworth high-pass has a power gain of f^4/(f^4+fc^4). That is 0.5 at the
    // cutoff, which is -3.01 dB.
    EXPECT_NEAR (kv::LowCutCurveView::responseDb (80.0f, 80.0f), -3.01f, 0.01f);
    // 20 Hz is a quarter of 80, and 1/(1+256) in power is -24.1 dB.
    EXPECT_NEAR (kv::LowCutCurveView::responseDb (20.0f, 80.0f), -24.1f, 0.1f);
    // At an eighth of the cutoff the power gain is 1/(1+4096), -36.1 dB: 12 dB lower per octave.
    EXPECT_NEAR (kv::LowCutCurveView::responseDb (10.0f, 80.0f), -36.1f, 0.1f);
    // A decade above the cutoff, the loss is under 0.01 dB.
    EXPECT_NEAR (kv::LowCutCurveView::responseDb (1000.0f, 80.0f), 0.0f, 0.01f);
}

TEST_F (LowCutCurveViewTest, OnShowsDotAtMinusThreeDbAndCutoffText_OffIsDimmedWithoutDot)
{
    kv::LowCutCurveView view;
    view.setBounds (0, 0, 200, 100);
    const auto plot = kv::LowCutCurveView::plotArea ({ 200.0f, 100.0f });
    // The dot's centre: X(80 Hz), the -3 dB level (two elevenths of the plot down).
    const int dotX = juce::roundToInt (plot.getX() + std::log (8.0f) / std::log (100.0f) * plot.getWidth());
    // With 0 dB at 3/33 and -3 dB at 2/11 of the height, each eleventh is 3 dB. The plot runs from
    // +3 dB at the top to -30 dB at the bottom.
    const int dotY = juce::roundToInt (plot.getY() + 2.0f * plot.getHeight() / 11.0f);
    // A 56 by 12 box near the top right, where the cutoff text is drawn.
    const juce::Rectangle<int> corner (200 - 62, 3, 56, 12);

    view.setLowCut (true, 80.0f);
    const auto on = kvtest::render (view, "expander_lowcut_on_80", kv::colours::panel);
    EXPECT_PRED2 (near, on.getPixelAt (dotX, dotY), kv::colours::tint4);
    // A diagonal neighbour also matches, so the dot is more than a single pixel.
    EXPECT_PRED2 (near, on.getPixelAt (dotX + 1, dotY - 1), kv::colours::tint4);
    EXPECT_GT (countNear (on, corner, kv::colours::tint4, 30), 5) << "80 Hz in the accent";

    view.setLowCut (false, 80.0f);
    const auto off = kvtest::render (view, "expander_lowcut_off", kv::colours::panel);
    // Even the looser tolerance of 40 finds no accent where the dot was.
    EXPECT_FALSE (nearWithin (off.getPixelAt (dotX, dotY), kv::colours::tint4, 40)) << "no dot, curve at 35 %";
    EXPECT_EQ (countNear (off, corner, kv::colours::tint4, 30), 0);
    EXPECT_GT (countNear (off, corner, kv::colours::textDim, 30), 2) << "\"off\" in the dim text colour";
    // The dimmed curve still shows: at 1 kHz it runs on the 0 dB line, lighter than the panel.
    const int zeroDbY = juce::roundToInt (plot.getY() + plot.getHeight() * 3.0f / 33.0f);
    // Three pixels inside the right end is near 1 kHz, where the response is 0 dB. Its brightness
    // is compared with the background colour, not the panel the image was rendered on.
    EXPECT_GT (off.getPixelAt ((int) plot.getRight() - 3, zeroDbY).getBrightness(), kv::colours::background.getBrightness());
}

TEST_F (LowCutCurveViewTest, CutoffsOutsideTheAxisPinTheDotToTheEnds)
{
    kv::LowCutCurveView view;
    view.setBounds (0, 0, 200, 100);
    const auto plot = kv::LowCutCurveView::plotArea ({ 200.0f, 100.0f });
    const int dotY = juce::roundToInt (plot.getY() + 2.0f * plot.getHeight() / 11.0f);

    view.setLowCut (true, 2000.0f);
    const auto image = kvtest::render (view, "expander_lowcut_2k", kv::colours::panel);
    // 2 kHz lies beyond the 1 kHz end, so the dot sits on the plot's right edge at the -3 dB
    // height.
    EXPECT_PRED2 (near, image.getPixelAt (juce::roundToInt (plot.getRight()), dotY), kv::colours::tint4);
}

TEST_F (LowCutCurveViewTest, NarrowerThanFourteenPixelsDrawsNoCurve)
{
    kv::LowCutCurveView view;
    view.setLowCut (false, 100.0f);
    // Both widths are under fourteen pixels.
    for (const int width : { 13, 8 })
    {
        view.setBounds (0, 0, width, 80);
        const auto image = kvtest::render (view, "expander_lowcut_narrow_" + juce::String (width), kv::colours::panel);
        // Left of the collapsed grid line, below the 0 dB line: the panel only, no fill of the curve.
        for (int y = 30; y < 60; ++y)
            EXPECT_PRED2 (near, image.getPixelAt (3, y), kv::colours::background) << width << " " << y;
    }
}

//==============================================================================
class TransferViewTest : public xpdtest::ProcessorFixture
{
protected:
    // The size used for most renders below; the range label test also tries other sizes.
    static constexpr int width = 247, height = 402;
    juce::Rectangle<float> plot() const { return xpd::TransferView::plotArea ({ (float) width, (float) height }); }
    // Maps an input and output level in dB to the nearest pixel, through the view's own mapping.
    juce::Point<int> at (float inDb, float outDb) const
    {
        return { juce::roundToInt (xpd::TransferView::xOf (plot(), inDb)), juce::roundToInt (xpd::TransferView::yOf (plot(), outDb)) };
    }
};

TEST_F (TransferViewTest, DefaultCurveFollowsDiagonalBendsInTheKneeAndMeetsTheFloorAtMinus57)
{
    // The checks below bear out the defaults: threshold -45 dB, ratio 2, a 6 dB knee from -48 to
    // -42, and a 12 dB range.
    const auto p = processor->getTransferParams();
    const auto points = xpd::TransferView::curvePoints (p);
    // 169 points from -84 to 0 dB are spaced 84 / 168 = 0.5 dB apart.
    ASSERT_EQ (points.size(), 169u);
    EXPECT_FLOAT_EQ (points.front().x, -84.0f);
    EXPECT_FLOAT_EQ (points.back().x, 0.0f);

    for (const auto& point : points)
    {
        // Reduction is input minus output, in dB.
        const float reduction = point.x - point.y;
        // Below the knee, ratio 2 gives an output of -45 + 2(x + 45), so the reduction is -45 - x.
        // It reaches the 12 dB floor at x = -57 and stays there below that.
        if (point.x >= -42.0f)
            EXPECT_FLOAT_EQ (reduction, 0.0f) << point.x;
        else if (point.x <= -57.0f)
            EXPECT_NEAR (reduction, 12.0f, 1e-4f) << point.x << ": on the floor";
        else if (point.x < -48.0f)
            EXPECT_NEAR (reduction, -45.0f - point.x, 1e-4f) << point.x << ": slope 2 below the knee";
        else
            EXPECT_GT (reduction, 0.0f) << point.x << ": inside the knee";
    }
}

TEST_F (TransferViewTest, RendersCurveFloorDotAndRatioOneOnTheDiagonal)
{
    xpd::TransferView view (*processor);
    view.setBounds (0, 0, width, height);
    // Places the level dot at -30 dB in and out.
    view.pushPoint (-30.0f, -30.0f, juce::Time::getMillisecondCounterHiRes());
    const auto image = kvtest::render (view, "expander_transfer_default", kv::colours::panel);

    // The floor at -70 dB in lies 12 dB below the input, at -82.
    EXPECT_TRUE (nearAround (image, at (-70.0f, -82.0f), kv::colours::tint0)) << "on the floor";
    EXPECT_TRUE (nearAround (image, at (-20.0f, -20.0f), kv::colours::tint0)) << "unity above the knee";
    EXPECT_FALSE (nearAround (image, at (-70.0f, -70.0f), kv::colours::tint0)) << "not on the diagonal below";
    EXPECT_PRED2 (near, image.getPixelAt (at (-30.0f, -30.0f).x, at (-30.0f, -30.0f).y), kv::colours::text) << "the dot";
    const auto label = xpd::TransferView::rangeLabelArea (plot()).toNearestInt();
    EXPECT_GT (countNear (image, label, kv::colours::tint2, 20), 10) << "Max 12.0 dB label";
    // No pixel near the curve colour falls inside the label box, even at tolerance 60.
    EXPECT_EQ (countNear (image, label, kv::colours::tint0, 60), 0) << "the curve under the label";

    // Ratio 1 puts the curve on the diagonal, and range 0 removes the floor and the label.
    set ("ratio", 1.0f);
    set ("range", 0.0f);
    // A new view is built after the change and rendered with the new settings.
    xpd::TransferView unity (*processor);
    unity.setBounds (0, 0, width, height);
    const auto flat = kvtest::render (unity, "expander_transfer_ratio1", kv::colours::panel);
    EXPECT_TRUE (nearAround (flat, at (-70.0f, -70.0f), kv::colours::tint0));
    EXPECT_EQ (countNear (flat, { 34, 26, width - 48, height - 50 }, kv::colours::tint2, 20), 0) << "range 0: no floor, no label";
}

TEST_F (TransferViewTest, RangeLabelCoversNeitherTheCurveNorTheFloor)
{
    // It used to sit at the floor's right end, over the floor and the curve.
    // Every size from the smallest editor's to the largest's, every extreme
    // of the settings: no point of the curve or the floor comes within 3 px
    // of the label's box.
    struct Size { int w, h; };
    // Each size is tried with 3 thresholds, 2 ratios, 2 knees and 3 ranges: 36 curves per size.
    for (const auto size : { Size { 247, 402 }, Size { 220, 322 }, Size { 320, 802 } })
    {
        const auto plotArea = xpd::TransferView::plotArea ({ (float) size.w, (float) size.h });
        // Growing the box by 3 px on each side turns "no point within 3 px" into a plain contains
        // test.
        const auto label = xpd::TransferView::rangeLabelArea (plotArea).expanded (3.0f);
        EXPECT_GE (label.getWidth(), 66.0f) << "room for \"Max 60.0 dB\"";
        for (float threshold : { -80.0f, -45.0f, 0.0f })
            for (float ratio : { 1.1f, 10.0f })
                for (float knee : { 0.0f, 12.0f })
                    for (float range : { 0.1f, 12.0f, 60.0f })
                    {
                        const TransferParams p { 1, threshold, ratio, knee, range };
                        for (const auto& point : xpd::TransferView::curvePoints (p))
                        {
                            const juce::Point<float> onCurve (xpd::TransferView::xOf (plotArea, point.x),
                                                              xpd::TransferView::yOf (plotArea, point.y));
                            // The floor point under each curve point is the input lowered by the
                            // full range.
                            const juce::Point<float> onFloor (onCurve.x, xpd::TransferView::yOf (plotArea, point.x - range));
                            ASSERT_FALSE (label.contains (onCurve)) << size.w << " " << threshold << " " << ratio << " " << knee << " " << range;
                            ASSERT_FALSE (label.contains (onFloor)) << size.w << " " << range;
                        }
                    }
    }
}

TEST_F (TransferViewTest, TrailIsKeptFiveHundredMilliseconds)
{
    xpd::TransferView view (*processor);
    view.setBounds (0, 0, width, height);
    double now = 10000.0;
    // An injected clock makes the age of the trail deterministic.
    view.clock = [&now] { return now; };
    // A level segment at -66 dB out, away from the curve and the grid.
    view.pushPoint (-20.0f, -66.0f, now - 60.0);
    view.pushPoint (-10.0f, -66.0f, now - 50.0);
    view.pushPoint (-130.0f, -130.0f, now); // silence: moves the dot away, stores nothing
    EXPECT_EQ (view.getTrailCount(), 2);
    EXPECT_FLOAT_EQ (view.getTrailPoint (0).inputDb, -20.0f);

    const auto mid = at (-15.0f, -66.0f);
    const auto fresh = kvtest::render (view, "expander_transfer_trail", kv::colours::panel);
    // The plot background 8 px below the trail, sampled as the reference.
    const auto plotBackground = fresh.getPixelAt (mid.x, mid.y + 8);
    EXPECT_GT (fresh.getPixelAt (mid.x, mid.y).getBrightness(), plotBackground.getBrightness() + 0.15f);

    // The points are now 560 and 550 ms old, so both have expired.
    now += 500.0;
    const auto aged = kvtest::render (view, "expander_transfer_trail_aged", kv::colours::panel);
    EXPECT_PRED2 (near, aged.getPixelAt (mid.x, mid.y), plotBackground);

    for (int i = 0; i < 70; ++i)
        view.pushPoint (-20.0f + (float) i * 0.1f, -66.0f, now);
    EXPECT_EQ (view.getTrailCount(), xpd::TransferView::trailSize);
    // The oldest kept point is the seventh new one, whether or not the two expired points still
    // counted. This fixes trailSize at 64.
    EXPECT_FLOAT_EQ (view.getTrailPoint (0).inputDb, -20.0f + 6 * 0.1f) << "the oldest were overwritten";
}

//==============================================================================
using ReductionMeterTest = kvtest::FreshPaletteTest;

TEST_F (ReductionMeterTest, BallisticsRiseSeventyPercentAndFallOneAndAHalfDb)
{
    xpd::ReductionMeter meter;
    // Each call closes 70 percent of the gap to a higher target: 0 to 7, then 7 + 0.7 × 3 = 9.1,
    // then 9.1 + 0.7 × 0.9 = 9.73.
    const float expected[] = { 7.0f, 9.1f, 9.73f };
    for (const float e : expected)
    {
        meter.setReduction (10.0f);
        EXPECT_NEAR (meter.getShownDb(), e, 1e-4f);
    }
    const float before = meter.getShownDb();
    meter.setReduction (0.0f);
    // The fall is limited to 1.5 dB per call, however far the target drops.
    EXPECT_NEAR (meter.getShownDb(), before - 1.5f, 1e-5f);
    meter.setReduction (before - 1.0f);
    // The target before - 1 sits 0.5 dB above the shown value, so the meter rises by 0.7 × 0.5.
    EXPECT_NEAR (meter.getShownDb(), before - 1.5f + 0.5f * 0.7f, 1e-5f) << "rises toward a higher value";

    xpd::ReductionMeter huge;
    for (int i = 0; i < 60; ++i)
        huge.setReduction (500.0f);
    // Sixty calls toward 500 stop at 99 dB.
    EXPECT_NEAR (huge.getShownDb(), 99.0f, 1e-3f);
}

TEST_F (ReductionMeterTest, ScaleFollowsTheRange)
{
    struct Case { float range, scale; int step; };
    // Range 0 still shows a 6 dB scale, 14 rounds up to 18, and 90 is capped at 60. Ticks step 3,
    // 6 or 12 dB with the scale.
    const Case cases[] = { { 0.0f, 6.0f, 3 }, { 12.0f, 12.0f, 3 }, { 14.0f, 18.0f, 6 }, { 24.0f, 24.0f, 6 },
                           { 60.0f, 60.0f, 12 }, { 90.0f, 60.0f, 12 } };
    for (const auto& c : cases)
    {
        xpd::ReductionMeter meter;
        meter.setScaleFromRange (c.range);
        EXPECT_FLOAT_EQ (meter.getScaleDb(), c.scale) << c.range;
        EXPECT_EQ (xpd::ReductionMeter::tickStep (meter.getScaleDb()), c.step) << c.range;
    }
}

TEST_F (ReductionMeterTest, TwentyDbOnATwelveDbScaleFillsTheBar)
{
    xpd::ReductionMeter meter;
    meter.setBounds (0, 0, 64, 402);
    const auto bar = xpd::ReductionMeter::barArea ({ 64.0f, 402.0f }).toNearestInt();
    // A one-pixel row 6 px above the bar's bottom, inset 3 px from each side.
    const juce::Rectangle<int> lowRow (bar.getX() + 3, bar.getBottom() - 6, bar.getWidth() - 6, 1);

    const auto empty = kvtest::render (meter, "expander_reduction_0", kv::colours::background);
    EXPECT_EQ (countNear (empty, lowRow, kv::colours::tint2, 20), 0);

    // After 20 calls the remaining gap to 20 dB is 20 × 0.3^20, far under the 0.05 tolerance.
    for (int i = 0; i < 20; ++i)
        meter.setReduction (20.0f);
    EXPECT_NEAR (meter.getShownDb(), 20.0f, 0.05f);
    const auto full = kvtest::render (meter, "expander_reduction_20_of_12", kv::colours::background);
    // 20 dB on a 12 dB scale fills past this bottom row, so more than half of its pixels show the
    // fill colour.
    EXPECT_GT (countNear (full, lowRow, kv::colours::tint2, 20), lowRow.getWidth() / 2) << "filled to the bottom (hatched)";
    // A 60 by 20 area between 40 and 20 px above the meter's bottom, where the readout is drawn.
    EXPECT_GT (countNear (full, { 2, 402 - 40, 60, 20 }, kv::colours::text, 40), 5) << "readout 20.0";
}
