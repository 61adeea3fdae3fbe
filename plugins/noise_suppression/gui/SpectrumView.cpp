// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/noise_suppression/gui/SpectrumView.h"

#include "kit/gui/Palette.h"
#include "plugins/noise_suppression/gui/LowCutResponse.h"
#include "plugins/noise_suppression/gui/RowGradient.h"
#include "plugins/noise_suppression/gui/SpectrumAnalyser.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace kv
{
namespace
{
// Margins around the plot in pixels: dB labels on the left, reduction labels on the right,
// frequency labels below.
constexpr float plotLeft = 36.0f, plotTop = 10.0f, rightMargin = 38.0f, bottomMargin = 22.0f;
// The bottom of the level scale; the top is 0 dBFS.
constexpr float levelFloorDb = -100.0f;
// Depth percent per pixel of vertical drag; moving down raises the depth.
constexpr float depthPerPixel = 0.6f;
// The range the dragged cutoff is clamped to.
constexpr float minHz = 20.0f, maxHz = 80.0f;
// Natural log of the axis span, since 20 Hz to 20 kHz is a factor of 1000.
const float logRange = std::log (1000.0f);

constexpr int numBands = SpectrumAnalyser::numBands;
} // namespace

// getParameter yields nullptr for an unknown ID; every use below checks for null and falls back to
// a default.
SpectrumView::SpectrumView (const SpectrumAnalyser& a, juce::AudioProcessorValueTreeState& parameters)
    : analyser (a),
      onParameter (parameters.getParameter ("lowCutOn")),
      hzParameter (parameters.getParameter ("lowCutHz")),
      slopeParameter (parameters.getParameter ("lowCutSlope")),
      depthParameter (parameters.getParameter ("lowCutDepth"))
{
}

// A view destroyed mid-drag would otherwise leave the host with the gestures begun in mouseDown
// still open.
SpectrumView::~SpectrumView()
{
    if (dragging)
    {
        dragging = false;
        if (hzParameter != nullptr)
            hzParameter->endChangeGesture();
        if (depthParameter != nullptr)
            depthParameter->endChangeGesture();
    }
}

float SpectrumView::parameterValue (const juce::RangedAudioParameter* parameter, float fallback)
{
    // Converts the normalised value back to the parameter's own range, such as Hz or percent.
    return parameter != nullptr ? parameter->convertFrom0to1 (parameter->getValue()) : fallback;
}

void SpectrumView::setParameterValue (juce::RangedAudioParameter* parameter, float value)
{
    if (parameter != nullptr)
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

SpectrumView::LowCut SpectrumView::currentLowCut() const
{
    LowCut l;
    // The switch and the slope are read as booleans at the 0.5 threshold; depth arrives in
    // percent, so 75 becomes 0.75.
    l.on = parameterValue (onParameter, 0.0f) > 0.5f;
    l.hz = parameterValue (hzParameter, 60.0f);
    l.slope = parameterValue (slopeParameter, 0.0f) > 0.5f ? 24 : 12;
    l.depth = parameterValue (depthParameter, 100.0f) / 100.0f;
    return l;
}

juce::Rectangle<float> SpectrumView::plotArea() const
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    // Clamped at zero so a tiny component yields an empty plot, never a negative one: 400 x 300
    // gives x 36, y 10, width 326 and height 268.
    return { plotLeft, plotTop, juce::jmax (0.0f, juce::jmax (0.0f, w - plotLeft) - rightMargin),
             juce::jmax (0.0f, juce::jmax (0.0f, h - plotTop) - bottomMargin) };
}

float SpectrumView::frequencyToX (float hz) const
{
    const auto plot = plotArea();
    // 20 Hz sits at the left edge and 20 kHz at the right; 632 Hz, the geometric middle, lands
    // halfway, at x 199 in a 326-wide plot.
    return plot.getX() + std::log (hz / 20.0f) / logRange * plot.getWidth();
}

float SpectrumView::xToFrequency (float x) const
{
    const auto plot = plotArea();
    if (plot.getWidth() <= 0.0f)
        return 20.0f; // no plot: every x is the left edge
    // Inverse of frequencyToX.
    return 20.0f * std::pow (1000.0f, (x - plot.getX()) / plot.getWidth());
}

float SpectrumView::levelToY (float dbfs) const
{
    const auto plot = plotArea();
    // 0 dBFS at the top and -100 at the bottom, clamped; -20 dB lies a fifth of the way down.
    return plot.getY() + (0.0f - juce::jlimit (levelFloorDb, 0.0f, dbfs)) / -levelFloorDb * plot.getHeight();
}

float SpectrumView::reductionToY (float db) const
{
    const auto plot = plotArea();
    // +6 dB at the top and -60 at the bottom, so 0 dB sits 6/66 of the height down; the reduction
    // line and the low-cut curve share this scale.
    return plot.getY() + (6.0f - juce::jlimit (-60.0f, 6.0f, db)) / 66.0f * plot.getHeight();
}

juce::Point<float> SpectrumView::handlePosition() const
{
    const auto l = currentLowCut();
    // The handle sits at the cutoff on the response curve, whether or not the low cut is on; at
    // slope 12 and full depth that is -3 dB.
    return { frequencyToX (l.hz), reductionToY (lowCutResponseDb (l.hz, l.hz, l.slope, l.depth)) };
}

bool SpectrumView::isOverHandle (juce::Point<float> position) const
{
    return position.getDistanceFrom (handlePosition()) < handleReach;
}

//==============================================================================
void SpectrumView::paint (juce::Graphics& g)
{
    const auto plot = plotArea();
    // Only the removed area and the output line use dim.
    const float dim = bypassed ? 0.3f : 1.0f;
    const auto bg = colours::background;

    g.setColour (colours::panel);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 8.0f);

    // The plot background is slightly brighter at the top and fades to the background colour at
    // the bottom, composed over the panel colour.
    fillRowGradient (g, plot.toNearestInt(), bg.brighter (0.05f), plot.getY(), bg, plot.getBottom(), colours::panel);

    paintGrid (g, plot);

    g.saveState();
    // The curves, the low cut and the handle are clipped to the plot; the legend is drawn after
    // the clip is restored.
    g.reduceClipRegion (plot.toNearestInt());
    paintSpectrum (g, plot, dim);

    const auto lowCut = currentLowCut();
    if (lowCut.on)
        paintLowCut (g, plot, lowCut);
    // The handle is drawn even with the low cut off, so it can be pressed to enable it.
    paintHandle (g, lowCut);
    g.restoreState();

    paintLegend (g, plot);
}

void SpectrumView::paintGrid (juce::Graphics& g, juce::Rectangle<float> plot) const
{
    g.setFont (juce::Font (10.5f, juce::Font::plain));

    for (int hz : { 50, 100, 200, 500, 1000, 2000, 5000, 10000 })
    {
        const float x = frequencyToX ((float) hz);
        g.setColour (colours::meterTrack);
        g.drawVerticalLine (juce::roundToInt (x), plot.getY(), plot.getBottom());
        g.setColour (colours::textDim);
        // Integer division labels 2000 as 2k and 10000 as 10k.
        g.drawText (hz < 1000 ? juce::String (hz) : juce::String (hz / 1000) + "k",
                    juce::Rectangle<float> (x - 20.0f, plot.getBottom() + 4.0f, 40.0f, 14.0f),
                    juce::Justification::centred, true);
    }

    for (int db : { -20, -40, -60, -80 })
    {
        const float y = levelToY ((float) db);
        g.setColour (colours::meterTrack);
        g.drawHorizontalLine (juce::roundToInt (y), plot.getX(), plot.getRight());
        g.setColour (colours::textDim);
        g.drawText (juce::String (db), juce::Rectangle<float> (0.0f, y - 7.0f, plot.getX() - 6.0f, 14.0f),
                    juce::Justification::centredRight, true);
    }

    g.setColour (colours::tint1.withAlpha (0.75f));
    // Only labels for the reduction scale on the right; that scale has no grid lines of its own.
    for (int db : { 0, -20, -40, -60 })
        g.drawText (juce::String (db),
                    juce::Rectangle<float> (plot.getRight() + 6.0f, reductionToY ((float) db) - 7.0f, 30.0f, 14.0f),
                    juce::Justification::centredLeft, true);
}

void SpectrumView::buildSpectrumPaths (juce::Rectangle<float> plot)
{
    const auto& hz = analyser.getBandHz();
    const auto& in = analyser.getInputDb();
    const auto& out = analyser.getOutputDb();
    const auto& red = analyser.getReductionDb();

    // The member paths are cleared rather than rebuilt, so their storage is reused.
    for (auto* p : { &inputArea, &inputLine, &outputLine, &removedArea, &reductionLine })
        p->clear();

    // inputArea starts at the bottom left, follows the input levels and drops back to the bottom
    // at the last band, enclosing the region under the input.
    inputArea.startNewSubPath (frequencyToX (hz[0]), plot.getBottom());

    for (size_t i = 0; i < (size_t) numBands; ++i)
    {
        const float x = frequencyToX (hz[i]);
        const juce::Point<float> pin (x, levelToY (in[i])), pout (x, levelToY (out[i])), pred (x, reductionToY (red[i]));

        inputArea.lineTo (pin);
        if (i == 0)
        {
            inputLine.startNewSubPath (pin);
            outputLine.startNewSubPath (pout);
            removedArea.startNewSubPath (pin);
            reductionLine.startNewSubPath (pred);
        }
        else
        {
            inputLine.lineTo (pin);
            outputLine.lineTo (pout);
            removedArea.lineTo (pin);
            reductionLine.lineTo (pred);
        }
    }

    inputArea.lineTo (frequencyToX (hz[numBands - 1]), plot.getBottom());
    inputArea.closeSubPath();

    // removedArea returns right to left along the lower of input and output, so it spans the gap
    // where output is below input and collapses where output is above.
    for (int i = numBands - 1; i >= 0; --i)
    {
        const auto b = (size_t) i;
        removedArea.lineTo (frequencyToX (hz[b]), levelToY (juce::jmin (in[b], out[b])));
    }
    removedArea.closeSubPath();
}

void SpectrumView::paintSpectrum (juce::Graphics& g, juce::Rectangle<float> plot, float dim)
{
    buildSpectrumPaths (plot);
    const auto bg = colours::background;

    g.setColour (colours::tint3.withAlpha (0.1f));
    g.fillPath (inputArea);
    // The removed area in tint2 with its hatching: lines of thickness 1
    // rising at 45 degrees, 7 px apart, starting at (plot left - plot
    // height, plot bottom). The lines repeat every 7 px in both directions,
    // so the fill and the lines over it are composed once into a 7 x 7 tile
    // that fills the area: the picture of a fill and a clipped line per
    // stroke, at a fraction of the cost.
    const auto removedFill = colours::tint2.withAlpha (0.3f * dim);
    // A plot under one pixel in either direction gets a plain fill instead of the tile.
    if (plot.getWidth() >= 1.0f && plot.getHeight() >= 1.0f)
        g.setFillType (juce::FillType (hatchTile (removedFill, bg.withAlpha (0.45f * dim)),
                                       juce::AffineTransform::translation (plot.getX() - plot.getHeight(), plot.getBottom())));
    else
        g.setColour (removedFill);
    g.fillPath (removedArea);

    const auto stroke = [] (float thickness)
    { return juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded); };

    // The output is a wide faint stroke under a thin one; the input gets a dark outline under its
    // line so it stands apart from the output.
    g.setColour (colours::tint0.withAlpha (0.18f * dim));
    g.strokePath (outputLine, stroke (6.0f));
    g.setColour (colours::tint0.withAlpha (dim));
    g.strokePath (outputLine, stroke (1.8f));

    g.setColour (bg.withAlpha (0.6f));
    g.strokePath (inputLine, stroke (3.5f));
    g.setColour (colours::tint3.brighter (0.6f));
    g.strokePath (inputLine, stroke (1.6f));

    g.setColour (colours::tint1.withAlpha (0.9f));
    g.strokePath (reductionLine, stroke (1.6f));
}

const juce::Image& SpectrumView::hatchTile (juce::Colour fill, juce::Colour lines)
{
    // The tile is cached and redrawn only when a colour changes, for instance when bypass changes
    // the dim factor.
    if (hatchImage.isNull() || fill != hatchFill || lines != hatchLines)
    {
        hatchFill = fill;
        hatchLines = lines;
        hatchImage = juce::Image (juce::Image::ARGB, hatchPeriod, hatchPeriod, true, juce::SoftwareImageType());
        juce::Graphics tile (hatchImage);
        tile.fillAll (fill);
        tile.setColour (lines);
        const float p = (float) hatchPeriod;
        for (float k = 0.0f; k <= 2.0f * p; k += p) // x + y = 0, 7, 14: every copy that touches the tile
            tile.drawLine (k - p, p, k, 0.0f, 1.0f);
    }
    return hatchImage;
}

void SpectrumView::paintLowCut (juce::Graphics& g, juce::Rectangle<float> plot, const LowCut& l)
{
    const float zeroY = reductionToY (0.0f);
    // The curve ends at eight times the cutoff or at 20 kHz, whichever is lower: a 60 Hz cut is
    // drawn up to 480 Hz.
    const float endX = frequencyToX (juce::jmin (8.0f * l.hz, 20000.0f));

    curve.clear();
    curveFill.clear();

    bool first = true;
    // Sampled every 2 px from the left edge of the plot.
    for (float x = plot.getX(); x <= endX; x += 2.0f)
    {
        const float y = reductionToY (lowCutResponseDb (xToFrequency (x), l.hz, l.slope, l.depth));
        // std::exchange returns true only on the first pass and clears the flag.
        if (std::exchange (first, false))
        {
            curve.startNewSubPath (x, y);
            // The fill starts on the 0 dB line, so it encloses the region between that line and
            // the curve.
            curveFill.startNewSubPath (x, zeroY);
        }
        else
        {
            curve.lineTo (x, y);
        }
        curveFill.lineTo (x, y);
    }

    // No sample point was taken when endX lies left of the plot, so there is nothing to draw.
    if (first)
        return;

    curveFill.lineTo (endX, zeroY);
    curveFill.closeSubPath();

    g.setColour (colours::tint4.withAlpha (0.12f));
    g.fillPath (curveFill);
    g.setColour (colours::tint4);
    g.strokePath (curve, juce::PathStrokeType (1.8f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void SpectrumView::paintHandle (juce::Graphics& g, const LowCut& l) const
{
    const auto h = handlePosition();
    // Radius 6, growing to 8 while hovered or dragged.
    const float r = (hovering || dragging) ? 8.0f : 6.0f;
    const auto circle = [&h] (float radius)
    { return juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (h); };

    // When on, a halo, a filled dot and a ring in the background colour; when off, only a faint
    // ring.
    if (l.on)
    {
        g.setColour (colours::tint4.withAlpha (0.25f));
        g.fillEllipse (circle (r + 4.0f));
        g.setColour (colours::tint4);
        g.fillEllipse (circle (r));
        g.setColour (colours::background);
    }
    else
    {
        g.setColour (colours::tint4.withAlpha (0.55f));
    }
    g.drawEllipse (circle (r), 1.5f);

    if (! (hovering || dragging))
        return;

    // Shown only while hovered or dragged, for example "60 Hz  /  12 dB/oct  /  100%", centred in
    // a 180 px box below the handle.
    const auto text = l.on ? juce::String (juce::roundToInt (l.hz)) + " Hz  /  " + juce::String (l.slope)
                                 + " dB/oct  /  " + juce::String (juce::roundToInt (l.depth * 100.0f)) + "%"
                           : juce::String ("Low Cut off: click to enable");
    const juce::Rectangle<float> box (h.x - 90.0f, h.y + 14.0f, 180.0f, 20.0f);
    g.setColour (colours::background.withAlpha (0.9f));
    g.fillRoundedRectangle (box, 4.0f);
    g.setColour (colours::tint4);
    g.setFont (juce::Font (11.5f, juce::Font::bold));
    g.drawText (text, box, juce::Justification::centred, true);
}

void SpectrumView::paintLegend (juce::Graphics& g, juce::Rectangle<float> plot) const
{
    struct Entry
    {
        const char* label;
        const juce::Colour& colour;
    };
    const Entry entries[] = { { "Input", colours::tint3 },
                              { "Output", colours::tint0 },
                              { "Removed", colours::tint2 },
                              { "Suppression", colours::tint1 },
                              { "Low Cut", colours::tint4 } };

    g.setFont (juce::Font (11.0f, juce::Font::bold));
    float x = plot.getX() + 10.0f;

    for (const auto& e : entries)
    {
        g.setColour (e.colour);
        g.fillRoundedRectangle (x, plot.getY() + 11.0f, 12.0f, 4.0f, 2.0f);
        // The label width is estimated at 7 px per character plus 10, not measured: "Input" takes
        // 45 px, and the next entry starts 69 px further right.
        const float w = 7.0f * (float) std::strlen (e.label) + 10.0f;
        g.setColour (colours::text.withAlpha (0.8f));
        g.drawText (e.label, juce::Rectangle<float> (x + 16.0f, plot.getY() + 5.0f, w, 16.0f),
                    juce::Justification::centredLeft, true);
        x += w + 16.0f + 8.0f;
    }
}

//==============================================================================
void SpectrumView::mouseMove (const juce::MouseEvent& e)
{
    const bool over = isOverHandle (e.position);
    // Repaints only when the hover state changes, not on every move.
    if (over == hovering)
        return;
    hovering = over;
    setMouseCursor (over ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void SpectrumView::mouseExit (const juce::MouseEvent&)
{
    // Hover is kept while dragging, so the handle stays enlarged and labelled until the drag ends.
    if (! hovering || dragging)
        return;
    hovering = false;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    repaint();
}

void SpectrumView::switchLowCut (bool on)
{
    if (onParameter == nullptr)
        return;
    // Begin, set and end form one gesture, so the host records a single change.
    onParameter->beginChangeGesture();
    setParameterValue (onParameter, on ? 1.0f : 0.0f);
    onParameter->endChangeGesture();
}

void SpectrumView::mouseDown (const juce::MouseEvent& e)
{
    // Presses off the handle, or during a drag, are ignored.
    if (! isOverHandle (e.position) || dragging)
        return;

    if (! currentLowCut().on)
        switchLowCut (true);

    dragging = true;
    // Depth moves relative to where the press started, while the frequency follows the x position
    // directly.
    dragStartDepth = parameterValue (depthParameter, 100.0f);
    dragStartY = e.position.y;

    if (hzParameter != nullptr)
        hzParameter->beginChangeGesture();
    if (depthParameter != nullptr)
        depthParameter->beginChangeGesture();
}

void SpectrumView::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging)
        return;
    // The cutoff follows the frequency under the pointer, clamped to 20 to 80 Hz.
    setParameterValue (hzParameter, juce::jlimit (minHz, maxHz, xToFrequency (e.position.x)));
    // Depth changes by 0.6 per pixel from its start: 50 plus a 20 px drag down gives 62, clamped
    // to 0 to 100.
    setParameterValue (depthParameter,
                       juce::jlimit (0.0f, 100.0f, dragStartDepth + depthPerPixel * (e.position.y - dragStartY)));
    repaint();
}

void SpectrumView::mouseUp (const juce::MouseEvent&)
{
    if (! dragging)
        return;
    // Ends both gestures begun in mouseDown.
    dragging = false;
    if (hzParameter != nullptr)
        hzParameter->endChangeGesture();
    if (depthParameter != nullptr)
        depthParameter->endChangeGesture();
    repaint();
}

void SpectrumView::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! isOverHandle (e.position))
        return;
    // Toggles from the parameter's current value, as one gesture.
    switchLowCut (! (parameterValue (onParameter, 0.0f) > 0.5f));
    repaint();
}
} // namespace kv
