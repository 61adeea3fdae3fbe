// SPDX-License-Identifier: GPL-3.0-or-later
#include "KitTestSupport.h"

#include "kit/gui/Palette.h"
#include "plugins/noise_suppression/gui/HistoryView.h"

namespace
{
using HistoryViewTest = kvtest::FreshPaletteTest;

// The expected numbers fit a shown value that moves 15 % of the way to each new reduction,
// starting from 0: 0 + 0.15 × (-20) = -3, then -3 + 0.15 × (-20 + 3) = -5.55. Voice is clamped to
// 0..1 (1.7 gives 1, -0.5 gives 0), while the reduction is stored as given.
TEST_F (HistoryViewTest, PushClampsWrapsAndSmoothsTheNumber)
{
    kv::HistoryView view;
    view.push (1.7f, -20.0f);
    EXPECT_FLOAT_EQ (view.voiceAt (0), 1.0f);
    EXPECT_FLOAT_EQ (view.reductionAt (0), -20.0f);
    EXPECT_FLOAT_EQ (view.getShownReduction(), -3.0f);
    view.push (-0.5f, -20.0f);
    EXPECT_FLOAT_EQ (view.voiceAt (1), 0.0f);
    EXPECT_NEAR (view.getShownReduction(), -5.55f, 1e-5f);

    int pushes = 2;
    while (view.getShownReduction() > -19.0f)
    {
        view.push (0.5f, -20.0f);
        ++pushes;
    }
    // The gap to -20 shrinks by a factor of 0.85 per push, so 20 × 0.85^n first drops under 1 dB
    // at n = 19.
    EXPECT_EQ (pushes, 19); // within 1 dB after 19 pushes (about 0.6 s)

    // Filling the rest of the numPoints slots brings the write index back round to 0, so the next
    // push overwrites slot 0, the oldest point.
    for (int i = pushes; i < kv::HistoryView::numPoints; ++i)
        view.push (0.5f, -20.0f);
    EXPECT_EQ (view.getWriteIndex(), 0); // wrapped from 179
    view.push (0.25f, -1.0f);
    EXPECT_FLOAT_EQ (view.voiceAt (0), 0.25f);
    EXPECT_EQ (view.getWriteIndex(), 1);
}

TEST_F (HistoryViewTest, NumberText)
{
    // Rounded to whole decibels: -0.4 gives "0 dB" with no minus sign, and -59.5 rounds away from
    // zero to -60.
    EXPECT_EQ (kv::HistoryView::reductionText (-0.4f), "0 dB");
    EXPECT_EQ (kv::HistoryView::reductionText (-12.6f), "-13 dB");
    EXPECT_EQ (kv::HistoryView::reductionText (0.0f), "0 dB");
    EXPECT_EQ (kv::HistoryView::reductionText (-59.5f), "-60 dB");
}

TEST_F (HistoryViewTest, LayoutAndNarrowStrip)
{
    // A 10 px inset on each side leaves 952 px; the captions take 96 on the left, the number 70 on
    // the right, and the graph keeps 952 - 96 - 70 = 786.
    const auto l = kv::HistoryView::layoutFor ({ 0, 0, 972, 64 });
    EXPECT_EQ (l.voiceCaption, juce::Rectangle<float> (10, 8, 96, 24));
    EXPECT_EQ (l.reductionCaption, juce::Rectangle<float> (10, 32, 96, 24));
    EXPECT_EQ (l.number, juce::Rectangle<float> (10 + 952 - 70, 8, 70, 48));
    EXPECT_EQ (l.graph, juce::Rectangle<float> (106, 8, 952 - 96 - 70, 48));

    // At 150 px only 130 remain: the captions keep their 96, the number gets the last 34, and the
    // graph is cut to zero width.
    const auto narrow = kv::HistoryView::layoutFor ({ 0, 0, 150, 64 });
    EXPECT_FLOAT_EQ (narrow.graph.getWidth(), 0.0f);
    EXPECT_FLOAT_EQ (narrow.number.getWidth(), 34.0f);

    kv::HistoryView view; // paints without failing at tiny sizes
    for (auto size : { juce::Point<int> (150, 64), juce::Point<int> (10, 10), juce::Point<int> (1, 1) })
    {
        view.setSize (size.x, size.y);
        kvtest::render (view, "tavro_history_tiny", kv::colours::background);
    }
}

TEST_F (HistoryViewTest, RenderedStrip)
{
    kv::HistoryView view;
    view.setSize (972, 64);
    // Oldest half: no voice, no reduction; newest half: full voice, -30 dB.
    for (int i = 0; i < 90; ++i)
        view.push (0.0f, 0.0f);
    // Together the 180 pushes fill every slot, so no earlier points remain on the strip.
    for (int i = 0; i < 90; ++i)
        view.push (1.0f, -30.0f);

    const auto image = kvtest::render (view, "tavro_history", kv::colours::background);
    const auto graph = kv::HistoryView::layoutFor (view.getLocalBounds().toFloat()).graph;
    // Sample columns are 40 px in from the oldest edge and 60 px in from the newest edge, and rows
    // are 6 px above the bottom to stay clear of the graph's border.
    const int earlyX = (int) graph.getX() + 40, lateX = (int) graph.getRight() - 60;
    const int midY = (int) graph.getCentreY(); // -30 dB on the line

    // Early: empty graph background with the reduction line on the top edge.
    EXPECT_TRUE (kvtest::near (image.getPixelAt (earlyX, (int) graph.getBottom() - 6), kv::colours::background));
    // The tolerance of 60 allows for antialiasing of the line where it runs along the top edge.
    EXPECT_TRUE (kvtest::nearWithin (image.getPixelAt (earlyX, (int) graph.getY()), kv::colours::tint1, 60));
    // Late: voice fill over the whole height, the line through the middle.
    const auto fill = kvtest::over (kv::colours::tint0.withAlpha (0.25f), kv::colours::background);
    // The voice fill is tint0 at 25 % alpha over the background; 6 px under the centre the -30 dB
    // line no longer covers it.
    EXPECT_TRUE (kvtest::near (image.getPixelAt (lateX, (int) graph.getBottom() - 6), fill));
    EXPECT_TRUE (kvtest::nearWithin (image.getPixelAt (lateX, midY), kv::colours::tint1, 60));
    EXPECT_TRUE (kvtest::near (image.getPixelAt (lateX, midY + 6), fill));
    // Captions and number drawn in their colours.
    const auto number = kv::HistoryView::layoutFor (view.getLocalBounds().toFloat()).number.toNearestInt();
    EXPECT_GE (kvtest::inkColumns (image, number, kv::colours::panel).getStart(), number.getX());
    EXPECT_GE (kvtest::inkColumns (image, { 10, 8, 96, 24 }, kv::colours::panel).getStart(), 10);
}
} // namespace
