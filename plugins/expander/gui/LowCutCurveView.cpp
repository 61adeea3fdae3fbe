// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/expander/gui/LowCutCurveView.h"

#include "kit/gui/Palette.h"

#include <cmath>

namespace kv
{
void LowCutCurveView::setLowCut (bool on, float frequencyHz)
{
    // Exact comparison: only a real change repaints.
    if (on == enabled && frequencyHz == cutoffHz)
        return;

    enabled = on;
    cutoffHz = frequencyHz;
    repaint();
}

juce::Rectangle<float> LowCutCurveView::plotArea (juce::Rectangle<float> b)
{
    const float pw = juce::jmax (b.getWidth() - 14.0f, 0.0f);
    // 7 px side margins and a 9 px top inset; the height loses 12, then 11 for the label strip,
    // then 3. For example, 96x84 bounds give an 82x58 plot.
    const float ph = juce::jmax (juce::jmax (juce::jmax (b.getHeight() - 12.0f, 0.0f) - 11.0f, 0.0f) - 3.0f, 0.0f);
    return { b.getX() + 7.0f, b.getY() + 9.0f, pw, ph };
}

float LowCutCurveView::responseDb (float f, float fc)
{
    // The power response is r/(r+1) with r = (f/fc)^4. At the cutoff r = 1, which gives about -3
    // dB; a decade below it is about -40 dB. The 1e-9 floor stops the curve at -90 dB, and the
    // cutoff is kept at 1 Hz or above.
    const double r = std::pow ((double) f / (double) juce::jmax (1.0f, fc), 4.0);
    return (float) (10.0 * std::log10 (juce::jmax (1e-9, r / (r + 1.0))));
}

void LowCutCurveView::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    const float x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();
    // Dims the curve when the low cut is off.
    const float a = enabled ? 1.0f : 0.35f;

    g.setColour (colours::background);
    g.fillRoundedRectangle (b, 5.0f);
    g.setColour (colours::outline);
    g.drawRoundedRectangle (x + 0.5f, y + 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 5.0f, 1.0f);

    const auto plot = plotArea (b);
    const float left = plot.getX(), top = plot.getY(), pw = plot.getWidth(), ph = plot.getHeight();
    const float right = left + pw, bottom = top + ph;
    // A log axis over two decades, 10 Hz to 1 kHz, so 100 Hz falls at the middle.
    const auto X = [&] (float f) { return left + std::log (f / 10.0f) / std::log (100.0f) * pw; };
    // +3 dB at the top and -30 at the bottom over a 33 dB span. The 0 dB line therefore sits at
    // ph/11, and -3 dB at 2ph/11.
    const auto Y = [&] (float v) { return top + (3.0f - juce::jlimit (-30.0f, 3.0f, v)) / 33.0f * ph; };

    const auto gridColour = colours::meterTrack.brighter (0.15f);
    g.setFont (juce::Font (9.5f, juce::Font::plain));
    for (const float f : { 20.0f, 100.0f, 1000.0f })
    {
        const float gx = X (f);
        g.setColour (gridColour);
        g.drawVerticalLine (juce::roundToInt (gx), top, bottom);
        g.setColour (colours::textDim);
        g.drawText (f >= 1000.0f ? juce::String ("1k") : juce::String ((int) f),
                    juce::Rectangle<float> (gx - 14.0f, bottom + 1.0f, 28.0f, 11.0f), juce::Justification::centred, true);
    }
    g.setColour (gridColour);
    g.drawHorizontalLine (juce::roundToInt (top + ph / 11.0f), left, right);

    const float fc = juce::jmax (1.0f, cutoffHz);
    // A plot without width has no frequency axis: nothing to draw the curve on.
    if (pw > 0.0f)
    {
        juce::Path curve, fill;
        bool first = true;
        // Samples every 1.5 px; the 0.01 slack takes in the right edge.
        for (float px = left; px <= right + 0.01f; px += 1.5f)
        {
            // Inverts X to get the frequency under this pixel.
            const float f = 10.0f * std::pow (100.0f, (px - left) / pw);
            const float py = Y (responseDb (f, fc));
            if (first)
            {
                curve.startNewSubPath (px, py);
                // The fill starts on the bottom edge, follows the curve and closes back along the
                // bottom.
                fill.startNewSubPath (px, bottom);
                first = false;
            }
            else
            {
                curve.lineTo (px, py);
            }
            fill.lineTo (px, py);
        }
        fill.lineTo (right, bottom);
        fill.closeSubPath();

        g.setColour (colours::tint4.withAlpha (a * 0.14f));
        g.fillPath (fill);
        g.setColour (colours::tint4.withAlpha (a));
        g.strokePath (curve, juce::PathStrokeType (1.6f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    if (enabled)
    {
        g.setColour (colours::tint4);
        // The dot sits at the -3 dB height, where the curve crosses at the cutoff. Its x is
        // clamped to the axis so cutoffs outside it stay in view.
        g.fillEllipse (X (juce::jlimit (10.0f, 1000.0f, fc)) - 2.5f, top + 2.0f * ph / 11.0f - 2.5f, 5.0f, 5.0f);
    }

    g.setFont (juce::Font (10.0f, juce::Font::bold));
    g.setColour (enabled ? colours::tint4 : colours::textDim);
    g.drawText (enabled ? juce::String (juce::roundToInt (fc)) + " Hz" : juce::String ("off"),
                juce::Rectangle<float> (x + w - 62.0f, y + 3.0f, 56.0f, 12.0f), juce::Justification::centredRight, true);
}
} // namespace kv
