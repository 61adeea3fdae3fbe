// SPDX-License-Identifier: GPL-3.0-or-later
// The six-second history: ring, image geometry, smoothing, scrolling, the
// drawn columns and the threshold gesture.
#include "ExpanderGuiTestSupport.h"

#include "kit/gui/Palette.h"
#include "plugins/expander/gui/HistoryGraph.h"

using kvtest::near;
using xpdtest::frameOf;
using xpdtest::mouseAt;

namespace
{
kv::HistoryGraph::Options expanderOptions()
{
    return {}; // the defaults are the expander's: 0..-84 dB, grid 12, drag down to -80
}
} // namespace

// Builds a graph tied to the processor's "threshold" parameter and registers a HostListener on the
// processor, so tests can count the gesture begins and ends that a drag or double-click produces.
class HistoryGraphTest : public xpdtest::ProcessorFixture
{
protected:
    void SetUp() override
    {
        ProcessorFixture::SetUp();
        threshold = processor->parameters.getParameter ("threshold");
        graph = std::make_unique<kv::HistoryGraph> (*threshold, expanderOptions());
        graph->setBounds (0, 0, 661, 402); // its size in the editor at 1120 x 700
        processor->addListener (&host);
    }

    void TearDown() override
    {
        // The graph is destroyed while the listener is still registered, so a gesture the graph
        // closes as it goes away is still counted.
        graph.reset();
        processor->removeListener (&host);
        ProcessorFixture::TearDown();
    }

    // Pushes n identical frames built from the given input, output and reduction levels.
    void push (int n, float in, float out, float reduction)
    {
        for (int i = 0; i < n; ++i)
            graph->pushFrame (frameOf (in, out, reduction));
    }

    juce::RangedAudioParameter* threshold = nullptr;
    std::unique_ptr<kv::HistoryGraph> graph;
    xpdtest::HostListener host;
};

// The ring takes 1201 frames, one more than it holds. Frame 0 (input -100 dB) is dropped, so index
// 0 reads frame 1 at -99.95 dB. Index 1199 holds the newest frame, frame 1200, at -100 + 1200 ×
// 0.05 = -40 dB.
TEST_F (HistoryGraphTest, RingHoldsSixSecondsAndOverwritesTheOldest)
{
    for (int i = 0; i < 1201; ++i)
        graph->pushFrame (frameOf (-100.0f + (float) i * 0.05f, -100.0f, 0.0f));
    EXPECT_EQ (graph->getCount(), kv::HistoryGraph::ringSize);
    EXPECT_NEAR (graph->getPoint (0).inputDb, -100.0f + 0.05f, 1e-3f) << "the first frame was overwritten";
    EXPECT_NEAR (graph->getPoint (1199).inputDb, -100.0f + 1200 * 0.05f, 1e-3f);

    // A default-constructed frame, pushed as the newest point; its input is expected at -120 dB.
    MeterFrame silent;
    graph->pushFrame (silent);
    EXPECT_FLOAT_EQ (graph->getPoint (1199).inputDb, -120.0f) << "silence is stored at the floor";
}

TEST_F (HistoryGraphTest, ImageGeometryFollowsPlotAndPixelScale)
{
    // The plot is the 661 x 402 bounds less margins of 34 px left, 12 px top, 14 px right and 12
    // px bottom, leaving 613 x 378.
    EXPECT_EQ (graph->getPlot(), juce::Rectangle<float> (34.0f, 12.0f, 613.0f, 378.0f));

    // At scale 1 there is one column per plot pixel, 613 in all. The period is four columns more,
    // 617, and the image is two periods wide, 1234. Spreading 1200 ring points over 613 columns
    // gives about 1.958 points per column.
    graph->rebuild (1.0f);
    EXPECT_EQ (graph->getColumns(), 613);
    EXPECT_EQ (graph->getPeriod(), 617);
    EXPECT_EQ (graph->getImage().getWidth(), 1234);
    EXPECT_EQ (graph->getImage().getHeight(), 378);
    EXPECT_NEAR (graph->getPointsPerColumn(), 1200.0 / 613.0, 1e-9);

    // At pixel scale 2 both the column count and the image height double, to 1226 and 756.
    graph->rebuild (2.0f);
    EXPECT_EQ (graph->getColumns(), 1226);
    EXPECT_EQ (graph->getImage().getHeight(), 756);

    // A 20 x 10 graph has no room left after the margins, yet rebuild still makes at least 2
    // columns and 2 rows.
    graph->setBounds (0, 0, 20, 10);
    graph->rebuild (1.0f);
    EXPECT_EQ (graph->getColumns(), 2) << "too small for a plot: still a 2 x 2 image per copy";
    EXPECT_EQ (graph->getImage().getHeight(), 2);
}

TEST_F (HistoryGraphTest, SmoothingRisesFastFallsSlowAndColumnsCoverSixSeconds)
{
    // The first point is taken as is. After it, a rise closes 42 % of the gap per point and a fall
    // 7 %. From -60 to -20: -60 + 0.42 × 40 = -43.2. Then toward -80: -43.2 + 0.07 × (-36.8) ≈
    // -45.78. Reduction rising from 0 to 6 reaches 2.52.
    graph->rebuild (1.0f);
    push (1, -60.0f, -60.0f, 0.0f);
    EXPECT_FLOAT_EQ (graph->getSmoothedInput(), -60.0f) << "the first point jumps";
    push (1, -20.0f, -20.0f, 6.0f);
    EXPECT_NEAR (graph->getSmoothedInput(), -60.0f + 40.0f * 0.42f, 1e-4f);
    EXPECT_NEAR (graph->getSmoothedReduction(), 6.0f * 0.42f, 1e-4f);
    push (1, -80.0f, -80.0f, 0.0f);
    const float s = -60.0f + 40.0f * 0.42f;
    EXPECT_NEAR (graph->getSmoothedInput(), s + (-80.0f - s) * 0.07f, 1e-4f);

    // 3 + 1197 = 1200 points, one full ring. At about 1.958 points per column that fills about 613
    // columns, within one either way for rounding.
    push (1197, -30.0f, -30.0f, 0.0f);
    EXPECT_NEAR ((double) graph->getColumnsDrawn(), 613.0, 1.0) << "1200 points fill the width once";

    // A rebuild redraws the stored history from the oldest point.
    graph->rebuild (2.0f);
    EXPECT_NEAR ((double) graph->getColumnsDrawn(), 1226.0, 1.0);
}

TEST_F (HistoryGraphTest, ScrollingStaysWithinThreeColumnsOfTheNewest)
{
    // Points pushed before any rebuild only fill the ring. After the rebuild, the scroll position
    // sits one column behind the last column drawn.
    push (600, -30.0f, -30.0f, 0.0f);
    graph->advance (1000.0);
    EXPECT_EQ (graph->getColumnsDrawn(), 0) << "before the first paint only the ring fills";
    graph->rebuild (1.0f);
    const auto drawn = (double) graph->getColumnsDrawn();
    EXPECT_DOUBLE_EQ (graph->getScrollPosition(), drawn - 1.0);

    // Two simulated seconds of 60 Hz ticks. In the first second three frames arrive per tick and
    // keep adding columns; in the second nothing arrives. On every tick the scroll position must
    // lag the newest column by no more than three.
    double now = 1000.0;
    for (int tick = 0; tick < 120; ++tick)
    {
        now += 1000.0 / 60.0;
        if (tick < 60)
            push (3, -30.0f, -30.0f, 0.0f); // 200 frames a second
        graph->advance (now);
        const auto newest = (double) graph->getColumnsDrawn();
        EXPECT_GE (graph->getScrollPosition(), newest - 3.0) << tick;
        EXPECT_LE (graph->getScrollPosition(), newest) << tick;
    }

    // reset empties the ring and flags a rebuild. Until that rebuild happens, advance leaves the
    // scroll position unchanged.
    graph->reset();
    EXPECT_EQ (graph->getCount(), 0);
    EXPECT_TRUE (graph->needsRebuild);
    const auto frozen = graph->getScrollPosition();
    graph->advance (now + 100.0);
    EXPECT_EQ (graph->getScrollPosition(), frozen) << "no scrolling while a rebuild is pending";
}

TEST_F (HistoryGraphTest, DrawsGhostReductionBandAndOutput_BypassedDimsAndDropsTheBand)
{
    const auto plot = graph->getPlot();
    // Pixels are sampled 12 px inside the plot's right edge, within the history just pushed, at
    // the rounded y of a given level.
    const auto yOf = [&] (float db) { return juce::roundToInt (graph->levelToY (db)); };
    const int x = (int) plot.getRight() - 12;

    // With input -20, output -32 and reduction 12, the output equals input minus reduction. The
    // band therefore spans -20 to -32, and -26 lies in its middle.
    push (1200, -20.0f, -32.0f, 12.0f);
    const auto active = kvtest::render (*graph, "expander_history_reduction", kv::colours::background);
    EXPECT_PRED2 (near, active.getPixelAt (x, yOf (-32.0f)), kv::colours::tint0) << "output line";

    // The flag is set before reset and the refill, so every column is drawn again with it; the
    // output line must then be more than 30 away from tint0.
    graph->bypassed = true;
    graph->reset();
    push (1200, -20.0f, -32.0f, 12.0f);
    const auto bypassed = kvtest::render (*graph, "expander_history_bypassed", kv::colours::background);
    EXPECT_FALSE (kvtest::nearWithin (bypassed.getPixelAt (x, yOf (-32.0f)), kv::colours::tint0, 30)) << "dimmed output";

    // The band between input and input - reduction is red-tinted only when active.
    const auto bandActive = active.getPixelAt (x, yOf (-26.0f));
    const auto bandBypassed = bypassed.getPixelAt (x, yOf (-26.0f));
    // Red minus blue measures the red tint; in the active render it must exceed the bypassed one
    // by more than 20.
    EXPECT_GT (bandActive.getRed() - bandActive.getBlue(), bandBypassed.getRed() - bandBypassed.getBlue() + 20);
}

TEST_F (HistoryGraphTest, ThresholdDragIsOneGestureClampedToMinus80AndZero)
{
    // Hover hit zone: 3 px below the -45 dB line counts as on the line, while 20 px below does
    // not.
    const float lineY = graph->levelToY (-45.0f);
    const juce::Point<float> onLine (300.0f, lineY + 3.0f), offLine (300.0f, lineY + 20.0f);

    graph->mouseMove (mouseAt (*graph, offLine, false));
    EXPECT_FALSE (graph->isHovering());
    graph->mouseMove (mouseAt (*graph, onLine, false));
    EXPECT_TRUE (graph->isHovering());

    // A press off the line begins no gesture; a press on it begins exactly one.
    graph->mouseDown (mouseAt (*graph, offLine, true));
    EXPECT_EQ (host.begins, 0) << "off the line nothing starts";

    graph->mouseDown (mouseAt (*graph, onLine, true));
    EXPECT_EQ (host.begins, 1);
    // Dragging above the plot clamps the threshold to 0 dB and far below it to -80 dB. Inside the
    // plot, the threshold follows the pointer to within 0.11 dB.
    graph->mouseDrag (mouseAt (*graph, { 300.0f, -50.0f }, true));
    EXPECT_FLOAT_EQ (get ("threshold"), 0.0f) << "above the plot";
    graph->mouseDrag (mouseAt (*graph, { 300.0f, 1000.0f }, true));
    EXPECT_FLOAT_EQ (get ("threshold"), -80.0f) << "far below: the lowest threshold, not the -84 dB scale";
    graph->mouseDrag (mouseAt (*graph, { 300.0f, graph->levelToY (-30.0f) }, true));
    EXPECT_NEAR (get ("threshold"), -30.0f, 0.11f);
    graph->mouseUp (mouseAt (*graph, { 300.0f, graph->levelToY (-30.0f) }, false));
    EXPECT_EQ (host.ends, 1);
    EXPECT_FALSE (graph->isDragging());

    // A double-click arrives inside the second click's drag gesture.
    const juce::Point<float> onMovedLine (300.0f, graph->levelToY (-30.0f));
    // The second click of a double-click: mouseDown with click count 2 begins a gesture, the
    // double-click sets the threshold to -45 dB inside it, and mouseUp ends it. The sequence adds
    // one begin and one end.
    graph->mouseDown (mouseAt (*graph, onMovedLine, true, 2));
    graph->mouseDoubleClick (mouseAt (*graph, onMovedLine, true, 2));
    graph->mouseUp (mouseAt (*graph, onMovedLine, false, 2));
    EXPECT_FLOAT_EQ (get ("threshold"), -45.0f);
    EXPECT_EQ (host.begins, 2);
    EXPECT_EQ (host.ends, 2);

    // Without an open drag the double-click makes its own gesture.
    set ("threshold", -20.0f);
    // With the button up and no drag open, the double-click alone must both begin and end a
    // gesture.
    graph->mouseDoubleClick (mouseAt (*graph, { 300.0f, graph->levelToY (-20.0f) }, false, 2));
    EXPECT_FLOAT_EQ (get ("threshold"), -45.0f);
    EXPECT_EQ (host.begins, 3);
    EXPECT_EQ (host.ends, 3);

    // A graph destroyed mid-drag closes its gesture.
    graph->mouseDown (mouseAt (*graph, { 300.0f, graph->levelToY (-45.0f) }, true));
    EXPECT_EQ (host.begins, 4);
    graph.reset();
    EXPECT_EQ (host.ends, 4);
}

TEST_F (HistoryGraphTest, ThresholdLabelMovesBelowTheLineNearTheTop)
{
    // At -2 dB the line sits near the plot's top. The test looks for label ink in a 142 x 16 box
    // that starts 5 px below the line, at the plot's right side.
    set ("threshold", -2.0f);
    const auto image = kvtest::render (*graph, "expander_history_threshold_top", kv::colours::background);
    const auto plot = graph->getPlot();
    const float lineY = graph->levelToY (-2.0f);
    // The label box (background at 85 %) lies below the line: tint1 text between lineY + 4 and + 22.
    const auto rows = kvtest::inkRows (image, juce::Rectangle<float> (plot.getRight() - 148.0f, lineY + 5.0f, 142.0f, 16.0f).toNearestInt(),
                                       kv::colours::background, 60);
    EXPECT_GE (rows.getStart(), 0) << "label text below the line";
}

TEST_F (HistoryGraphTest, GhostFollowsTheInputDownAfterTheSlowFall)
{
    // 600 quiet points, then 300 loud, then 300 quiet fill the ring. At about 1.96 points per
    // column, the last 300 points span about 153 columns, so 20 px from the right edge is quiet.
    // 220 px from the edge is about 430 points back, inside the loud stretch of points 600 to 899.
    push (600, -60.0f, -72.0f, 12.0f);
    push (300, -20.0f, -20.0f, 0.0f);
    push (300, -60.0f, -72.0f, 12.0f);
    const auto image = kvtest::render (*graph, "expander_history_steps", kv::colours::background);
    const auto plot = graph->getPlot();
    const int quiet = (int) plot.getRight() - 20, loud = (int) plot.getRight() - 20 - 200;
    // -40 dB lies above the quiet input of -60 but below the loud input of -20. The loud column
    // must be brighter there by more than 0.03, so after its 7 % per point fall over 300 points
    // the quiet part shows nothing at that height.
    const int y = juce::roundToInt (graph->levelToY (-40.0f));
    // Above the quiet input the plot shows no ghost; in the loud part it does.
    EXPECT_LT (image.getPixelAt (quiet, y).getBrightness() + 0.03f, image.getPixelAt (loud, y).getBrightness())
        << image.getPixelAt (quiet, y).toDisplayString (true) << " " << image.getPixelAt (loud, y).toDisplayString (true);
}
