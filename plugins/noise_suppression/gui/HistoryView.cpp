// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/noise_suppression/gui/HistoryView.h"

#include "kit/gui/Palette.h"

namespace kv
{
// The arrays are a ring buffer. After the write, writeIndex points at the oldest slot, which paint
// uses as its starting point.
void HistoryView::push (float voiceProbability, float reductionDb)
{
    voice[(size_t) writeIndex] = juce::jlimit (0.0f, 1.0f, voiceProbability);
    reduction[(size_t) writeIndex] = reductionDb;
    // One-pole smoothing of the displayed number, moving 15% of the way to each new value.
    // Starting from 0 with pushes of -20, it shows -3, then -5.55.
    shownReduction += (reductionDb - shownReduction) * 0.15f;
    writeIndex = (writeIndex + 1) % numPoints;
}

juce::String HistoryView::reductionText (float db)
{
    // For example, -3.4 shows as "-3 dB" and -3.6 as "-4 dB".
    return juce::String (juce::roundToInt (db)) + " dB";
}

HistoryView::Layout HistoryView::layoutFor (juce::Rectangle<float> bounds)
{
    // Insets are 10 px at the sides and 8 px at top and bottom. The jmax calls keep sizes at zero,
    // not negative, for tiny bounds.
    const float left = bounds.getX() + 10.0f, top = bounds.getY() + 8.0f;
    const float width = juce::jmax (0.0f, bounds.getWidth() - 20.0f);
    const float height = juce::jmax (0.0f, bounds.getHeight() - 16.0f);
    // The caption column takes up to 96 px and the number up to 70 px at the right; the graph gets
    // what is left. For a 400-wide strip: width 380, graph 214.
    const float lw = juce::jmin (96.0f, width);
    const float rw = width - lw;
    const float gx = left + lw;
    const float half = height / 2.0f;
    const float nw = juce::jmin (70.0f, rw);
    const float gw = rw - nw;

    Layout l;
    l.voiceCaption = { left, top, lw, half };
    l.reductionCaption = { left, top + half, lw, height - half };
    l.number = { gx + rw - nw, top, nw, height };
    l.graph = { gx, top, gw, height };
    return l;
}

void HistoryView::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (colours::panel);
    g.fillRoundedRectangle (bounds, 8.0f);

    const auto l = layoutFor (bounds);

    g.setFont (juce::Font (10.5f, juce::Font::bold).withExtraKerningFactor (0.15f));
    g.setColour (colours::tint0);
    g.drawText ("VOICE", l.voiceCaption, juce::Justification::bottomLeft, true);
    g.setColour (colours::tint1);
    g.drawText ("REDUCTION", l.reductionCaption, juce::Justification::topLeft, true);

    g.setFont (juce::Font (18.0f, juce::Font::bold));
    g.drawText (reductionText (shownReduction), l.number, juce::Justification::centredRight, true);

    const auto graph = l.graph;
    g.setColour (colours::background);
    g.fillRoundedRectangle (graph, 4.0f);

    // With 180 points, 179 gaps span the graph, so the first point sits on the left edge and the
    // last on the right edge.
    const float step = graph.getWidth() / (float) (numPoints - 1);
    const float bottom = graph.getBottom(), top = graph.getY(), height = graph.getHeight();

    voiceShape.clear();
    reductionLine.clear();
    // The shape starts and ends on the bottom edge, so the filled area closes along the baseline.
    voiceShape.startNewSubPath (graph.getX(), bottom);

    for (int i = 0; i < numPoints; ++i)
    {
        // Starting at writeIndex walks the ring from oldest to newest, left to right.
        const auto k = (size_t) ((writeIndex + i) % numPoints);
        const float x = graph.getX() + (float) i * step;
        voiceShape.lineTo (x, bottom - height * voice[k]);
        // Maps 0 dB to the top of the graph and -60 dB to the bottom, clamping beyond. For
        // example, -15 dB sits a quarter of the way down.
        const float y = top + height * juce::jlimit (0.0f, 1.0f, -reduction[k] / 60.0f);
        if (i == 0)
            reductionLine.startNewSubPath (x, y);
        else
            reductionLine.lineTo (x, y);
    }

    voiceShape.lineTo (graph.getRight(), bottom);
    voiceShape.closeSubPath();

    g.setColour (colours::tint0.withAlpha (0.25f));
    g.fillPath (voiceShape);
    g.setColour (colours::tint1);
    g.strokePath (reductionLine, juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
} // namespace kv
