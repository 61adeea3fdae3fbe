// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/expander/gui/HistoryGraph.h"

#include "kit/gui/Palette.h"

#include <cmath>

namespace kv
{
namespace
{
// Converts linear peak to dBFS, with anything at or below 1e-6 floored to -120, the same value a
// default Point holds. For example, 0.5 gives about -6.02 dB.
float levelOf (float peak)
{
    return peak > 1e-6f ? 20.0f * std::log10 (peak) : -120.0f;
}
} // namespace

HistoryGraph::HistoryGraph (juce::RangedAudioParameter& thresholdParameter, const Options& graphOptions)
    : threshold (thresholdParameter), options (graphOptions)
{
    // The paint fills a rounded rectangle, so the corners stay transparent.
    setOpaque (false);
}

HistoryGraph::~HistoryGraph()
{
    // If the component is destroyed mid-drag, this closes the gesture opened in mouseDown so the
    // host sees a matching end.
    if (dragging)
    {
        dragging = false;
        threshold.endChangeGesture();
    }
}

juce::Rectangle<float> HistoryGraph::getPlot() const
{
    const auto b = getLocalBounds().toFloat();
    // Leaves 34 px on the left for the dB scale, 12 px at the top and bottom and 14 px on the
    // right. Each subtraction is clamped at zero. For example, 400x200 bounds give a plot at (34,
    // 12) sized 352x176.
    return { b.getX() + 34.0f, b.getY() + 12.0f, juce::jmax (0.0f, juce::jmax (0.0f, b.getWidth() - 34.0f) - 14.0f),
             juce::jmax (0.0f, juce::jmax (0.0f, b.getHeight() - 12.0f) - 12.0f) };
}

float HistoryGraph::levelToY (float d) const
{
    const auto plot = getPlot();
    // Maps top to the plot's top edge and bottom to its bottom edge, clamping first. For example,
    // with 0 and -84 dB and a 168 px plot, -42 dB lands 84 px down.
    return plot.getY() + (options.top - juce::jlimit (options.bottom, options.top, d)) / (options.top - options.bottom) * plot.getHeight();
}

float HistoryGraph::yToLevel (float y) const
{
    const auto plot = getPlot();
    // The inverse of levelToY without clamping; mouseDrag limits the result afterwards.
    return options.top - (y - plot.getY()) / plot.getHeight() * (options.top - options.bottom);
}

float HistoryGraph::imageY (float d) const
{
    // The same mapping as levelToY, but into image rows at the device pixel scale, with no plot
    // offset.
    return (options.top - juce::jlimit (options.bottom, options.top, d)) / (options.top - options.bottom) * (float) imageHeight;
}

float HistoryGraph::thresholdDb() const
{
    return threshold.convertFrom0to1 (threshold.getValue());
}

//==============================================================================
void HistoryGraph::pushFrame (const MeterFrame& frame)
{
    // The bypass flag is taken when the frame arrives, so each column keeps the state it was
    // recorded in.
    const Point p { levelOf (frame.peakIn), levelOf (frame.peakOut), juce::jmax (0.0f, frame.maxReductionDb), bypassed };
    // Until the ring is full, points are appended after the oldest. After that, the oldest slot is
    // overwritten and start moves on, so getPoint(0) is always the oldest.
    if (count < ringSize)
    {
        ring[(size_t) ((start + count) % ringSize)] = p;
        ++count;
    }
    else
    {
        ring[(size_t) start] = p;
        start = (start + 1) % ringSize;
    }

    // While a rebuild is pending the point is only stored; rebuild replays the whole ring.
    if (! needsRebuild)
        addPoint (p);
}

void HistoryGraph::reset()
{
    // The ring's slots are left as they are; count 0 hides them.
    needsRebuild = true;
    start = 0;
    count = 0;
}

void HistoryGraph::resized()
{
    needsRebuild = true;
}

void HistoryGraph::rebuild (float scale)
{
    const auto plot = getPlot();
    pixelScale = scale;
    // Columns are in device pixels. The image is two periods wide because each column is drawn at
    // c and at c + period, so a period's worth of columns is always contiguous and paint can draw
    // it with one offset. For example, a 300 px plot at scale 2 gives 600 columns, a period of 604
    // and an image 1208 wide.
    columns = juce::jmax (2, juce::roundToInt (plot.getWidth() * scale));
    imageHeight = juce::jmax (2, juce::roundToInt (plot.getHeight() * scale));
    period = columns + 4;
    image = juce::Image (juce::Image::ARGB, 2 * period, imageHeight, true, juce::SoftwareImageType());

    // The whole ring spans the plot's width. For example, 1200 points over 600 columns is 2 points
    // per column.
    pointsPerColumn = (double) ringSize / columns;
    phase = 0.0;
    columnsDrawn = 0;
    havePreviousColumn = false;
    smoothedIn = smoothedOut = previousIn = previousOut = -120.0f;
    smoothedReduction = previousReduction = 0.0f;
    lastOutputY = 0.0f;
    needsRebuild = false;

    {
        // One Graphics is shared through rebuildContext for the whole replay, so drawColumn does
        // not create one per column. The pointer is cleared before g goes out of scope.
        juce::Graphics g (image);
        rebuildContext = &g;
        for (int i = 0; i < count; ++i)
            addPoint (getPoint (i));
        rebuildContext = nullptr;
    }
    // The scroll snaps to the newest column, so the rebuilt image starts at rest.
    scrollPosition = (double) (columnsDrawn - 1);
}

void HistoryGraph::addPoint (const Point& p)
{
    // Only the first point after a rebuild gets here, and it seeds the smoothers with its own
    // values instead of rising from -120.
    if (! havePreviousColumn && columnsDrawn == 0 && phase == 0.0)
    {
        smoothedIn = p.inputDb;
        smoothedOut = p.outputDb;
        smoothedReduction = p.reductionDb;
    }

    previousIn = smoothedIn;
    previousOut = smoothedOut;
    previousReduction = smoothedReduction;

    // Rises move 42% of the way to the target and falls move 7%. For example, from -60 a target of
    // -20 gives -43.2, but a target of -80 gives -61.4.
    const auto smooth = [] (float& v, float t) { v += (t - v) * (t > v ? 0.42f : 0.07f); };
    smooth (smoothedIn, p.inputDb);
    smooth (smoothedOut, p.outputDb);
    smooth (smoothedReduction, p.reductionDb);

    // h is where the next column boundary falls within this point's step, from previous to current
    // smoothed value. Each boundary at or before 1 emits a column interpolated at that fraction,
    // and phase carries the remainder. With 2 points per column, the first point sets phase to 1
    // without drawing. The second gives h = 1, draws at r = 1 and resets phase to 0.
    double h = pointsPerColumn - phase;
    while (h <= 1.0)
    {
        const auto r = (float) juce::jmax (0.0, h);
        drawColumn (previousIn + (smoothedIn - previousIn) * r, previousOut + (smoothedOut - previousOut) * r,
                    previousReduction + (smoothedReduction - previousReduction) * r, p.bypassed);
        h += pointsPerColumn;
    }
    phase = 1.0 - (h - pointsPerColumn);
}

void HistoryGraph::drawColumn (float inputDb, float outputDb, float reductionDb, bool isBypassed)
{
    if (image.isNull())
        return;

    // Both copies of the slot are cleared first because the slot is reused every period columns.
    const int c = (int) (columnsDrawn % period);
    // The floor lies below the input by the reduction, so the band from yIn to yFloor shows how
    // much was taken off.
    const float yIn = imageY (inputDb), yOut = imageY (outputDb), yFloor = imageY (inputDb - reductionDb);

    for (const int x : { c, c + period })
        image.clear ({ x, 0, 1, imageHeight });

    // Outside a rebuild, each column gets its own short-lived Graphics on the image.
    std::unique_ptr<juce::Graphics> temporary;
    if (rebuildContext == nullptr)
        temporary = std::make_unique<juce::Graphics> (image);
    auto& g = rebuildContext != nullptr ? *rebuildContext : *temporary;

    for (const int x : { c, c + period })
        drawColumnAt (g, (float) x, yIn, yOut, yFloor, reductionDb, isBypassed);

    lastOutputY = yOut;
    havePreviousColumn = true;
    ++columnsDrawn;
}

void HistoryGraph::drawColumnAt (juce::Graphics& g, float x, float yIn, float yOut, float yFloor, float reductionDb,
                                 bool isBypassed)
{
    g.setColour (colours::tint3.withAlpha (0.22f));
    g.fillRect (juce::Rectangle<float> (x, yIn, 1.0f, (float) imageHeight - yIn));

    // The band is skipped when bypassed, under 0.1 dB, or thinner than 0.4 px scaled to the
    // device.
    if (! isBypassed && reductionDb > 0.1f && yFloor > yIn + 0.4f * pixelScale)
    {
        g.setColour (colours::tint2.withAlpha (0.45f));
        g.fillRect (juce::Rectangle<float> (x, yIn, 1.0f, yFloor - yIn));

        // Dashes fall on rows where (y + m) is a multiple of f. m grows by one each column, so the
        // dashes step up one row per column and form diagonal hatching. For example, f = 7, top =
        // 10 and m = 3 give y0 = 11, since 14 is a multiple of 7.
        const int f = juce::jmax (4, juce::roundToInt (7.0f * pixelScale));
        const int m = (int) (columnsDrawn % f);
        const int top = juce::roundToInt (yIn);
        const int y0 = top + (f - (top + m) % f) % f;
        const float dash = juce::jmax (0.75f * pixelScale, 1.0f);
        g.setColour (colours::background.withAlpha (0.5f));
        for (int y = y0; (float) y < yFloor; y += f)
            g.fillRect (juce::Rectangle<float> (x, (float) y, 1.0f, dash));
    }

    juce::Path line;
    // Joins from the previous column's output height at x - 0.5. The first column has no
    // predecessor and gets a zero-length segment, which the rounded caps draw as a dot.
    if (havePreviousColumn)
    {
        line.startNewSubPath (x - 0.5f, lastOutputY);
        line.lineTo (x + 0.5f, yOut);
    }
    else
    {
        line.startNewSubPath (x + 0.5f, yOut);
        line.lineTo (x + 0.5f, yOut);
    }
    g.setColour (isBypassed ? colours::tint0.interpolatedWith (colours::background, 0.72f) : colours::tint0);
    g.strokePath (line, juce::PathStrokeType (2.2f * pixelScale, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void HistoryGraph::advance (double nowMs)
{
    if (lastAdvanceMs <= 0.0)
        lastAdvanceMs = nowMs;
    // The first call yields 0, and gaps are capped at 0.1 s so a stall does not jump the view.
    const double dt = juce::jlimit (0.0, 0.1, (nowMs - lastAdvanceMs) * 0.001);
    lastAdvanceMs = nowMs;

    if (! needsRebuild)
    {
        // Advances at one plot width per 6 seconds, then eases 10% toward the newest column less
        // one, and is held within three columns of the newest. For example, 600 columns and 16 ms
        // move about 1.6 columns.
        double x = scrollPosition + columns * dt / 6.0;
        x += ((double) (columnsDrawn - 1) - x) * 0.1;
        scrollPosition = juce::jlimit ((double) (columnsDrawn - 3), (double) columnsDrawn, x);
    }
    repaint();
}

//==============================================================================
void HistoryGraph::paint (juce::Graphics& g)
{
    // A change of physical scale, such as moving to another display, rebuilds the image at the new
    // resolution.
    const float s = juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    if (needsRebuild || s != pixelScale)
        rebuild (s);

    const auto plot = getPlot();
    g.setColour (colours::panel);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 8.0f);
    g.setGradientFill (juce::ColourGradient::vertical (colours::background.brighter (0.05f), plot.getY(), colours::background,
                                                        plot.getBottom()));
    g.fillRect (plot);

    const float thrY = levelToY (thresholdDb());
    {
        juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (plot.toNearestInt());

        if (options.showQuietZone)
        {
            g.setColour (colours::tint1.withAlpha (0.075f));
            g.fillRect (juce::Rectangle<float> (plot.getX(), thrY, plot.getWidth(), plot.getBottom() - thrY));
        }

        g.setColour (colours::meterTrack);
        // The 0.01 tolerance keeps the bottom line despite float steps; with 0, -84 and 12 that is
        // eight lines.
        for (float d = options.top; d >= options.bottom - 0.01f; d -= options.gridStep)
            g.drawHorizontalLine (juce::roundToInt (levelToY (d)), plot.getX(), plot.getRight());

        {
            juce::Graphics::ScopedSaveState imageState (g);
            // Draws in device pixels. The offset puts the second copy of the newest column at the
            // plot's right edge when scrollPosition equals columnsDrawn - 1, so older columns sit
            // to its left.
            g.addTransform (juce::AffineTransform::scale (1.0f / pixelScale));
            g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
            const auto x0 = (float) ((double) columnsDrawn - scrollPosition + (plot.getRight()) * pixelScale
                                     - (double) (columnsDrawn % period) - period);
            g.drawImageTransformed (image, juce::AffineTransform::scale (1.00001f).translated (x0, plot.getY() * pixelScale));
        }

        paintOverlay (g, plot, thrY);
    }
    paintScaleAndLegend (g, plot);
}

void HistoryGraph::paintOverlay (juce::Graphics& g, juce::Rectangle<float> plot, float thrY) const
{
    const bool strong = hover || dragging;
    g.setColour (colours::tint1.withAlpha (strong ? 0.28f : 0.14f));
    g.fillRect (juce::Rectangle<float> (plot.getX(), thrY - 4.0f, plot.getWidth(), 8.0f));
    g.setColour (colours::tint1.withAlpha (strong ? 1.0f : 0.85f));
    g.drawHorizontalLine (juce::roundToInt (thrY), plot.getX(), plot.getRight());

    // The value box sits above the line when there is room, otherwise below it.
    const juce::Rectangle<float> box (plot.getRight() - 148.0f, thrY - 22.0f >= plot.getY() ? thrY - 22.0f : thrY + 4.0f, 142.0f, 18.0f);
    g.setColour (colours::background.withAlpha (0.85f));
    g.fillRoundedRectangle (box, 4.0f);
    g.setColour (colours::tint1);
    g.setFont (juce::Font (11.0f, juce::Font::bold));
    g.drawText (juce::String::fromUTF8 (options.thresholdCaption) + "  " + juce::String (thresholdDb(), 1) + " dB", box,
                juce::Justification::centred, true);

    if (options.showQuietZone)
    {
        // The caption sits just under the threshold but at least 26 px below the plot's top. It is
        // drawn only when it clears the bottom 18 px.
        const float cy = juce::jmax (plot.getY() + 26.0f, thrY + 6.0f);
        if (plot.getBottom() - 18.0f > cy + 16.0f)
        {
            g.setColour (colours::tint1.withAlpha (0.7f));
            g.setFont (juce::Font (10.5f, juce::Font::bold));
            g.drawText (juce::String::fromUTF8 (options.quietZoneCaption),
                        juce::Rectangle<float> (plot.getX() + 8.0f, cy, 260.0f, 14.0f), juce::Justification::centredLeft, true);
        }
    }

    if (bypassed)
    {
        g.setColour (colours::tint4);
        g.setFont (juce::Font (11.0f, juce::Font::bold));
        g.drawText ("BYPASSED: output dimmed",
                    juce::Rectangle<float> (plot.getX() + plot.getWidth() / 2.0f - 90.0f, plot.getBottom() - 20.0f, 180.0f, 16.0f),
                    juce::Justification::centred, true);
    }
}

void HistoryGraph::paintScaleAndLegend (juce::Graphics& g, juce::Rectangle<float> plot) const
{
    g.setFont (juce::Font (10.5f, juce::Font::plain));
    g.setColour (colours::textDim);
    for (float d = options.top; d >= options.bottom - 0.01f; d -= options.gridStep)
        g.drawText (juce::String ((int) d), juce::Rectangle<float> (0.0f, levelToY (d) - 7.0f, plot.getX() - 6.0f, 14.0f),
                    juce::Justification::centredRight, true);

    struct Entry
    {
        juce::String name;
        juce::Colour colour;
        float alpha;
    };
    const Entry entries[] = { { "Input", colours::tint3, 0.45f },
                              { "Output", colours::tint0, 1.0f },
                              { "Reduction", colours::tint2, 0.8f },
                              { juce::String::fromUTF8 (options.thresholdLegend), colours::tint1, 1.0f } };
    float x = plot.getX() + 10.0f;
    g.setFont (juce::Font (11.0f, juce::Font::bold));
    for (const auto& entry : entries)
    {
        // An empty legend caption in Options hides that entry.
        if (entry.name.isEmpty())
            continue;
        g.setColour (entry.colour.withAlpha (entry.alpha));
        g.fillRoundedRectangle (juce::Rectangle<float> (x, plot.getY() + 11.0f, 12.0f, 4.0f), 2.0f);
        // The width is estimated at 6.6 px per character plus 8, not measured.
        const float w = (float) entry.name.length() * 6.6f + 8.0f;
        g.setColour (colours::text.withAlpha (0.8f));
        g.drawText (entry.name, juce::Rectangle<float> (x + 16.0f, plot.getY() + 5.0f, w, 16.0f), juce::Justification::centredLeft, true);
        x += w + 16.0f + 10.0f;
    }

    g.setFont (juce::Font (10.5f, juce::Font::plain));
    g.setColour (colours::textDim);
    g.drawText ("6 s", juce::Rectangle<float> (plot.getX() + 2.0f, plot.getBottom() - 16.0f, 40.0f, 14.0f),
                juce::Justification::centredLeft, true);
}

//==============================================================================
bool HistoryGraph::isOnThresholdLine (juce::Point<float> pos) const
{
    const auto plot = getPlot();
    return pos.x >= plot.getX() && pos.y >= plot.getY() && pos.x < plot.getRight() && pos.y < plot.getBottom()
           && std::abs (pos.y - levelToY (thresholdDb())) < 8.0f;
}

void HistoryGraph::setHover (bool shouldHover)
{
    if (hover == shouldHover)
        return;
    hover = shouldHover;
    setMouseCursor (hover ? juce::MouseCursor::UpDownResizeCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void HistoryGraph::setThreshold (float normalised)
{
    threshold.setValueNotifyingHost (normalised);
    repaint();
}

void HistoryGraph::mouseMove (const juce::MouseEvent& e)
{
    setHover (isOnThresholdLine (e.position));
}

void HistoryGraph::mouseExit (const juce::MouseEvent&)
{
    // Leaving the component during a drag keeps the highlight until mouseUp.
    if (hover && ! dragging)
        setHover (false);
}

void HistoryGraph::mouseDown (const juce::MouseEvent& e)
{
    // A gesture opens only when the press lands on the line; drags that start elsewhere are
    // ignored.
    if (! isOnThresholdLine (e.position))
        return;
    dragging = true;
    threshold.beginChangeGesture();
}

void HistoryGraph::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging)
        return;
    // Clamped to the range from lowestThreshold to 0 dB. For example, a drag to -90 sets -80 with
    // the defaults.
    const float d = juce::jlimit (options.lowestThreshold, 0.0f, yToLevel (e.position.y));
    setThreshold (threshold.convertTo0to1 (d));
}

void HistoryGraph::mouseUp (const juce::MouseEvent&)
{
    if (! dragging)
        return;
    dragging = false;
    threshold.endChangeGesture();
    repaint();
}

void HistoryGraph::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! isOnThresholdLine (e.position))
        return;
    // Mid-drag a gesture is already open, so the reset joins it; otherwise the reset gets a
    // gesture of its own.
    if (dragging)
    {
        setThreshold (threshold.getDefaultValue());
        return;
    }
    threshold.beginChangeGesture();
    setThreshold (threshold.getDefaultValue());
    threshold.endChangeGesture();
}
} // namespace kv
