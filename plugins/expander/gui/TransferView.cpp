// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/expander/gui/TransferView.h"

#include "kit/gui/Palette.h"
#include "plugins/expander/processor/ExpanderProcessor.h"

#include <cmath>

namespace xpd
{
namespace
{
// The left and bottom edge of both axes; 0 dB is the right and top edge.
constexpr float lowestDb = -84.0f;

void dashedLine (juce::Graphics& g, juce::Point<float> from, juce::Point<float> to)
{
    juce::Path line;
    line.startNewSubPath (from);
    line.lineTo (to);
    // Dashes of 4 px with 4 px gaps, stroked 1 px wide and then filled.
    const float dashes[] = { 4.0f, 4.0f };
    juce::Path dashed;
    juce::PathStrokeType (1.0f).createDashedStroke (dashed, line, dashes, 2);
    g.fillPath (dashed);
}
} // namespace

TransferView::TransferView (ExpanderProcessor& processor)
    : TransferView ([&processor] { return processor.getTransferParams(); })
{
}

TransferView::TransferView (std::function<TransferParams()> source)
    : clock ([] { return juce::Time::getMillisecondCounterHiRes(); }), curveSource (std::move (source))
{
}

void TransferView::pushPoint (float inputDb, float outputDb, double timeMs)
{
    // The dot always follows the latest values, but only inputs above -100 dB enter the trail, so
    // silence does not fill the buffer.
    lastInputDb = inputDb;
    lastOutputDb = outputDb;
    if (inputDb > -100.0f)
    {
        trail[(size_t) writeIndex] = { inputDb, outputDb, timeMs };
        // Ring buffer: writeIndex wraps at 64, and trailCount saturates at 64 once the oldest
        // points start being overwritten.
        writeIndex = (writeIndex + 1) % trailSize;
        trailCount = juce::jmin (trailCount + 1, trailSize);
    }
}

const TransferView::TrailPoint& TransferView::getTrailPoint (int i) const noexcept
{
    // The oldest point sits at writeIndex - trailCount; the double modulo keeps a negative index
    // in 0..63. Example: writeIndex 3, trailCount 64, i 0 gives -61 % 64 = -61, then +64 = 3,
    // which is slot 3.
    return trail[(size_t) (((writeIndex - trailCount + i) % trailSize + trailSize) % trailSize)];
}

juce::Rectangle<float> TransferView::plotArea (juce::Rectangle<float> b)
{
    // Margins: 34 px left for dB labels, 26 top for the title, 14 right, 24 bottom for labels.
    // Example: 300 x 200 gives a 252 x 150 plot at (34, 26).
    return { b.getX() + 34.0f, b.getY() + 26.0f, juce::jmax (0.0f, juce::jmax (0.0f, b.getWidth() - 34.0f) - 14.0f),
             juce::jmax (0.0f, juce::jmax (0.0f, b.getHeight() - 26.0f) - 24.0f) };
}

juce::Rectangle<float> TransferView::rangeLabelArea (juce::Rectangle<float> plot)
{
    // Placed 18 px down, below the "OUT dB" label, at most 80 x 14 px and never negative.
    return { plot.getX() + 4.0f, plot.getY() + 18.0f, juce::jmin (80.0f, juce::jmax (0.0f, plot.getWidth() - 8.0f)),
             juce::jmin (14.0f, juce::jmax (0.0f, plot.getHeight() - 18.0f)) };
}

float TransferView::xOf (juce::Rectangle<float> plot, float db)
{
    // Linear mapping: -84 dB maps to the left edge, 0 to the right, and -42 to the middle. Values
    // above 0 land right of the plot.
    return plot.getX() + (db - lowestDb) / -lowestDb * plot.getWidth();
}

float TransferView::yOf (juce::Rectangle<float> plot, float db)
{
    // Same mapping, flipped so higher dB is nearer the top.
    return plot.getBottom() - (db - lowestDb) / -lowestDb * plot.getHeight();
}

std::vector<juce::Point<float>> TransferView::curvePoints (const TransferParams& p)
{
    std::vector<juce::Point<float>> points;
    points.reserve (169);
    // 169 points: i 0..168 steps the input by 0.5 dB from -84 to exactly 0. Each output is the
    // input minus GainComputer's result for that input.
    for (int i = 0; i <= 168; ++i)
    {
        const float x = lowestDb + 0.5f * (float) i;
        points.push_back ({ x, x - GainComputer (p, x) });
    }
    return points;
}

void TransferView::paintGrid (juce::Graphics& g, juce::Rectangle<float> b, juce::Rectangle<float> plot) const
{
    g.setGradientFill (juce::ColourGradient::vertical (kv::colours::background.brighter (0.05f), plot.getY(),
                                                        kv::colours::background, plot.getBottom()));
    g.fillRect (plot);

    g.setColour (kv::colours::tint0);
    g.setFont (juce::Font (10.5f, juce::Font::bold));
    g.drawText ("TRANSFER", juce::Rectangle<float> (b.getX() + 10.0f, b.getY() + 6.0f, juce::jmax (0.0f, b.getWidth() - 20.0f),
                                                    juce::jmin (16.0f, juce::jmax (0.0f, b.getHeight() - 12.0f))),
                juce::Justification::centredLeft, true);

    g.setFont (juce::Font (10.5f, juce::Font::plain));
    // Grid lines every 12 dB from 0 to -84 (8 each way). Labels only where d is a multiple of 24:
    // 0, -24, -48 and -72, not -84.
    for (int d = 0; d >= -84; d -= 12)
    {
        const float x = xOf (plot, (float) d), y = yOf (plot, (float) d);
        g.setColour (kv::colours::meterTrack);
        g.drawVerticalLine (juce::roundToInt (x), plot.getY(), plot.getBottom());
        g.drawHorizontalLine (juce::roundToInt (y), plot.getX(), plot.getRight());
        if (d % 24 == 0)
        {
            g.setColour (kv::colours::textDim);
            g.drawText (juce::String (d), juce::Rectangle<float> (x - 18.0f, plot.getBottom() + 4.0f, 36.0f, 14.0f),
                        juce::Justification::centred, true);
            // The y labels are right-aligned in the left margin, ending 5 px before the plot.
            g.drawText (juce::String (d), juce::Rectangle<float> (0.0f, y - 7.0f, plot.getX() - 5.0f, 14.0f),
                        juce::Justification::centredRight, true);
        }
    }
    g.setColour (kv::colours::textDim);
    g.drawText ("IN dB", juce::Rectangle<float> (plot.getRight() - 50.0f, plot.getBottom() - 16.0f, 48.0f, 14.0f),
                juce::Justification::centredRight, true);
    g.drawText ("OUT dB", juce::Rectangle<float> (plot.getX() + 4.0f, plot.getY() + 2.0f, 60.0f, 14.0f),
                juce::Justification::centredLeft, true);
}

void TransferView::paintTrailAndDot (juce::Graphics& g, juce::Rectangle<float> plot) const
{
    const double now = clock();
    const auto position = [&] (float in, float out) {
        // Clamps input to at most 0 and output to at least -84, so loud inputs and deep reductions
        // stay on the plot's edges.
        return juce::Point<float> (xOf (plot, juce::jmin (0.0f, in)), yOf (plot, juce::jmax (lowestDb, out)));
    };

    bool havePrevious = false;
    juce::Point<float> previous;
    for (int i = 0; i < trailCount; ++i)
    {
        const auto& point = getTrailPoint (i);
        // Age as a fraction of 500 ms. Points from the future or 500 ms old or more are skipped,
        // and a skipped point leaves previous unchanged.
        const auto age = (float) ((now - point.timeMs) / trailMs);
        if (age < 0.0f || age >= 1.0f)
            continue;

        const auto here = position (point.inputDb, point.outputDb);
        if (havePrevious)
        {
            // Opacity and width fade with age: age 0 gives alpha 0.55 and width 3.6, and age 0.5
            // gives 0.275 and 2.3.
            g.setColour (kv::colours::text.withAlpha ((1.0f - age) * 0.55f));
            g.drawLine ({ previous, here }, (1.0f - age) * 2.6f + 1.0f);
        }
        previous = here;
        havePrevious = true;
    }

    // Hidden until the input rises above -84 dB; the initial -120 keeps it off.
    if (lastInputDb > lowestDb)
    {
        const auto dot = position (lastInputDb, lastOutputDb);
        g.setColour (kv::colours::text.withAlpha (0.25f));
        g.fillEllipse (juce::Rectangle<float> (14.0f, 14.0f).withCentre (dot));
        g.setColour (kv::colours::text);
        g.fillEllipse (juce::Rectangle<float> (7.0f, 7.0f).withCentre (dot));
    }
}

void TransferView::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    g.setColour (kv::colours::panel);
    g.fillRoundedRectangle (b, 8.0f);

    // One snapshot of the settings per paint, so the curve, knee band, threshold and label agree.
    const auto p = curveSource();
    const auto plot = plotArea (b);
    paintGrid (g, b, plot);

    // The clip keeps the lines and the trail inside the plot and is restored when paint returns.
    juce::Graphics::ScopedSaveState clip (g);
    g.reduceClipRegion (plot.toNearestInt());

    g.setColour (kv::colours::textDim.withAlpha (0.7f));
    dashedLine (g, { xOf (plot, lowestDb), yOf (plot, lowestDb) }, { xOf (plot, 0.0f), yOf (plot, 0.0f) });

    // The range floor runs parallel to the unity diagonal, range dB below it.
    if (p.range > 0.0f)
    {
        g.setColour (kv::colours::tint2.withAlpha (0.8f));
        dashedLine (g, { xOf (plot, lowestDb), yOf (plot, lowestDb - p.range) }, { xOf (plot, 0.0f), yOf (plot, -p.range) });
    }

    if (p.knee > 0.0f)
    {
        // The knee band spans threshold ± knee / 2. Example: threshold -40 and knee 6 shade
        // -43..-37.
        const float x0 = xOf (plot, p.threshold - p.knee / 2.0f), x1 = xOf (plot, p.threshold + p.knee / 2.0f);
        g.setColour (kv::colours::tint1.withAlpha (0.1f));
        g.fillRect (juce::Rectangle<float> (x0, plot.getY(), x1 - x0, plot.getHeight()));
    }

    g.setColour (kv::colours::tint1.withAlpha (0.8f));
    g.drawVerticalLine (juce::roundToInt (xOf (plot, p.threshold)), plot.getY(), plot.getBottom());

    juce::Path curve;
    bool first = true;
    for (const auto& point : curvePoints (p))
    {
        const juce::Point<float> at (xOf (plot, point.x), yOf (plot, point.y));
        if (first)
            curve.startNewSubPath (at);
        else
            curve.lineTo (at);
        first = false;
    }
    g.setColour (kv::colours::tint0.withAlpha (0.2f));
    // A wide faint stroke under a narrow solid one, drawing the curve with a glow.
    g.strokePath (curve, juce::PathStrokeType (6.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (kv::colours::tint0);
    g.strokePath (curve, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    paintTrailAndDot (g, plot);

    if (p.range > 0.0f)
    {
        g.setColour (kv::colours::tint2);
        g.setFont (juce::Font (10.5f, juce::Font::bold));
        // Drawn last so it sits above the trail.
        g.drawText ("Max " + juce::String (p.range, 1) + " dB", rangeLabelArea (plot), juce::Justification::centredLeft, true);
    }
}

//==============================================================================
void ReductionMeter::setReduction (float db)
{
    // Input is capped at 99. Rising covers 70 % of the gap, so 0 then 10 shows 7, then 9.1.
    // Falling drops 1.5 dB per call but never below the input, so 10 to 0 shows 8.5.
    const float x = juce::jmin (db, 99.0f);
    if (x > shownDb)
        shownDb += (x - shownDb) * 0.7f;
    else
        shownDb = juce::jmax (shownDb - 1.5f, x);
}

void ReductionMeter::setScaleFromRange (float rangeDb)
{
    // Rounds up to a multiple of 6 within 6..60. Example: 20 becomes 24, 0 becomes 6, and 70
    // becomes 60.
    scaleDb = juce::jlimit (6.0f, 60.0f, std::ceil (rangeDb / 6.0f) * 6.0f);
}

int ReductionMeter::tickStep (float scale) noexcept
{
    // Ticks of 3 dB up to a 12 dB scale, 6 dB up to 24, and 12 dB beyond.
    return scale <= 12.0f ? 3 : (scale <= 24.0f ? 6 : 12);
}

juce::Rectangle<float> ReductionMeter::barArea (juce::Rectangle<float> b)
{
    // Margins: 10 px on each side, 26 px at the top for the title, and 40 px at the bottom for the
    // readout.
    return { b.getX() + 10.0f, b.getY() + 26.0f, juce::jmax (0.0f, b.getWidth() - 20.0f),
             juce::jmax (0.0f, juce::jmax (0.0f, b.getHeight() - 26.0f) - 40.0f) };
}

void ReductionMeter::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    g.setColour (kv::colours::panel);
    g.fillRoundedRectangle (b, 8.0f);

    g.setColour (kv::colours::tint2);
    g.setFont (juce::Font (9.5f, juce::Font::bold));
    g.drawText ("REDUCTION", juce::Rectangle<float> (b.getX() + 1.0f, b.getY() + 6.0f, juce::jmax (0.0f, b.getWidth() - 2.0f),
                                                     juce::jmin (14.0f, juce::jmax (0.0f, b.getHeight() - 12.0f))),
                juce::Justification::centred, true);

    const auto bar = barArea (b);
    g.setColour (kv::colours::background);
    g.fillRoundedRectangle (bar, 3.0f);

    // The fill hangs from the top, in proportion to the reduction, and is capped at the full bar.
    // Example: 6 dB on a 24 dB scale fills a quarter.
    const float f = juce::jmax (0.0f, bar.getHeight() * juce::jmin (shownDb, scaleDb) / scaleDb);
    const juce::Rectangle<float> filled (bar.getX(), bar.getY(), bar.getWidth(), f);
    g.setColour (kv::colours::tint2);
    g.fillRoundedRectangle (filled, 3.0f);

    // Diagonal hatching 7 px apart, starting f px left of the bar so the slopes cover the whole
    // fill, and clipped to it. It is skipped when the bar or fill is under 1 px.
    if (bar.getWidth() >= 1.0f && f >= 1.0f)
    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (filled.toNearestInt());
        g.setColour (kv::colours::background.withAlpha (0.5f));
        for (float x0 = bar.getX() - f; x0 < bar.getRight(); x0 += 7.0f)
            g.drawLine (x0, bar.getY() + f, x0 + f, bar.getY(), 1.0f);
    }

    const int step = tickStep (scaleDb);
    const int top = (int) scaleDb;
    g.setFont (juce::Font (9.5f, juce::Font::plain));
    // Example: scale 24 with step 6 draws lines at 0, 6, 12, 18 and 24. Only 6, 12 and 18 get
    // numbers, since 0 and the top sit at the bar's ends.
    for (int v = 0; v <= top; v += step)
    {
        const float y = bar.getY() + (float) v * bar.getHeight() / scaleDb;
        g.setColour (kv::colours::background.withAlpha (0.8f));
        g.drawHorizontalLine (juce::roundToInt (y), bar.getX(), bar.getRight());
        if (v > 0 && v < top)
        {
            g.setColour (kv::colours::text.withAlpha (0.7f));
            g.drawText (juce::String (v), juce::Rectangle<float> (bar.getX(), y - 12.0f, bar.getWidth(), 12.0f),
                        juce::Justification::centred, true);
        }
    }

    const juce::Rectangle<float> inner (b.getX() + 2.0f, b.getY() + 4.0f, juce::jmax (0.0f, b.getWidth() - 4.0f),
                                        juce::jmax (0.0f, b.getHeight() - 8.0f));
    // A bottom block up to 36 px tall (less in a short meter): 20 px for the number and the rest
    // for "dB".
    auto block = inner.withTrimmedTop (inner.getHeight() - juce::jmin (36.0f, juce::jmax (0.0f, b.getHeight() - 8.0f)));
    const auto number = block.removeFromTop (juce::jmin (20.0f, block.getHeight()));
    g.setColour (kv::colours::text);
    g.setFont (juce::Font (15.0f, juce::Font::bold));
    g.drawText (juce::String (shownDb, 1), number, juce::Justification::centred, true);
    g.setColour (kv::colours::textDim);
    g.setFont (juce::Font (10.5f, juce::Font::bold));
    g.drawText ("dB", block, juce::Justification::centredTop, true);
}
} // namespace xpd
