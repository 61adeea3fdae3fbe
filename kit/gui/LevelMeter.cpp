// SPDX-License-Identifier: GPL-3.0-or-later
#include "kit/gui/LevelMeter.h"

#include "kit/gui/Palette.h"

namespace kv
{
namespace
{
juce::Colour zoneColour (float db)
{
    // The thresholds are -6 dB for hot and -18 dB for warn, the same that paint uses for the bar's
    // zone fills and boundary lines.
    if (db >= -6.0f)
        return colours::levelHot;

    return db >= -18.0f ? colours::levelWarn : colours::levelSafe;
}

/** 0 at 0 dBFS, 1 at -60 dBFS and below. */
float fractionOf (float db)
{
    // Values above 0 dB clamp to the top. For example, -30 dB gives 0.5 and -80 dB gives 1.
    return (0.0f - juce::jlimit (-60.0f, 0.0f, db)) / 60.0f;
}
} // namespace

// The label colour is kept as a tint role, so paint resolves it against the palette in force at
// each repaint.
LevelMeter::LevelMeter (const juce::String& labelText, juce::Colour labelColour)
    : label (labelText), colour (labelColour), tintRole (tintRoleOf (labelColour))
{
}

void LevelMeter::setLevel (float newLevel, float peak)
{
    // The level rises by 70% of the gap per tick. From -40 dB towards -20 dB it reaches -26. It
    // falls by at most fallPerTickDb per tick, never below the new level. Nothing here repaints.
    if (newLevel > level)
        level += (newLevel - level) * 0.7f;
    else
        level = juce::jmax (level - fallPerTickDb, newLevel);

    // maxPeak only grows; only a click resets it.
    maxPeak = juce::jmax (maxPeak, peak);

    // An equal peak also restarts the hold. Once the hold has run out, the held peak falls by
    // fallPerTickDb per tick down to floorDb.
    if (peak >= heldPeak)
    {
        heldPeak = peak;
        holdTicks = holdTicksAfterPeak;
    }
    else if (holdTicks > 0)
    {
        --holdTicks;
    }
    else
    {
        heldPeak = juce::jmax (heldPeak - fallPerTickDb, floorDb);
    }
}

void LevelMeter::setDimmed (bool shouldBeDimmed)
{
    if (dimmed != shouldBeDimmed)
    {
        dimmed = shouldBeDimmed;
        repaint();
    }
}

juce::String LevelMeter::peakText (float maxPeakDb)
{
    // Peaks at or below -99 dB read "-inf". Others show one decimal, so -3.24 reads "-3.2".
    return maxPeakDb <= -99.0f ? juce::String ("-inf") : juce::String (maxPeakDb, 1);
}

void LevelMeter::mouseDown (const juce::MouseEvent&)
{
    // A click clears both the held and the maximum peak and ends any hold.
    heldPeak = floorDb;
    maxPeak = floorDb;
    holdTicks = 0;
    repaint();
}

void LevelMeter::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const float x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    // A dimmed meter draws its number, label, bar and peak line at 45% opacity.
    const float f = dimmed ? 0.45f : 1.0f;

    g.setColour (colours::panel);
    g.fillRoundedRectangle (bounds, 6.0f);

    // The number band takes up to 26 px on top and the label up to 18 px at the bottom. The bar
    // gets the rest less 4 px.
    const float Hh = juce::jmin (h, 26.0f);
    const float Hf = juce::jmin (h - Hh, 18.0f);
    g.setColour (colours::background.withAlpha (0.7f));
    g.fillRoundedRectangle (x + 2.0f, y + 3.0f, juce::jmax (w - 4.0f, 0.0f), juce::jmax (Hh - 6.0f, 0.0f), 4.0f);

    // Peak number, with a warning arrow once it reaches the hot zone.
    const bool noPeak = maxPeak <= -99.0f;
    const auto number = peakText (maxPeak);
    const auto numberColour = (noPeak ? colours::textDim : zoneColour (maxPeak));
    g.setColour (numberColour.withMultipliedAlpha (f));
    const juce::Font numberFont (15.0f, juce::Font::bold);
    g.setFont (numberFont);

    // Only a peak in the hot zone, -6 dB or above, gets the arrow. The number and arrow are then
    // centred as one group about tw + 10 px wide.
    if (noPeak || maxPeak < -6.0f)
    {
        g.drawText (number, juce::Rectangle<float> (x, y + 2.0f, w, juce::jmax (Hh - 4.0f, 0.0f)),
                    juce::Justification::centred, false);
    }
    else
    {
        const float tw = (float) textWidth (numberFont, number);
        const float left = x + w / 2.0f - (tw + 10.0f) / 2.0f;
        g.drawText (number, juce::Rectangle<float> (left, y + 2.0f, tw + 1.0f, Hh - 4.0f),
                    juce::Justification::centredLeft, false);

        const float ax = left + tw + 1.0f + 3.0f;
        const float ym = y + Hh / 2.0f;
        juce::Path arrow;
        arrow.addTriangle (ax + 3.5f, ym - 5.0f, ax, ym + 4.0f, ax + 7.0f, ym + 4.0f);
        g.fillPath (arrow);
    }

    // Label.
    g.setColour (tintColour (tintRole, colour).withMultipliedAlpha (f));
    g.setFont (juce::Font (11.0f, juce::Font::bold).withExtraKerningFactor (0.1f));
    g.drawText (label, juce::Rectangle<float> (x, y + h - Hf, w, Hf), juce::Justification::centred, true);

    // Bar.
    const float Bw = juce::jmax (0.44f * w, 0.0f);
    const float Bx = x + 0.28f * w;
    const float By = y + Hh + 2.0f;
    const float Bh = juce::jmax (h - Hh - Hf - 4.0f, 0.0f);
    const float bottom = By + Bh;
    // 0 dB maps to the bar's top and -60 dB or below to its bottom.
    const auto yOf = [&] (float db) { return By + fractionOf (db) * Bh; };

    g.setColour (colours::background);
    g.fillRoundedRectangle (Bx, By, Bw, Bh, 2.0f);

    g.setColour (colours::meterTrack.brighter (0.3f));
    for (float tick : { -12.0f, -24.0f, -36.0f, -48.0f })
        g.fillRect (juce::Rectangle<float> (x + 2.0f, (float) juce::roundToInt (yOf (tick)), Bx - 1.0f - (x + 2.0f), 1.0f));

    const float levelY = yOf (level);

    if (levelY < bottom)
    {
        // The three zone fills are fixed in place, and clipping to the part below the level shows
        // them only up to it. warnY at 30% of the height is -18 dB (18/60) and hotY at 10% is -6
        // dB.
        juce::Graphics::ScopedSaveState saved (g);
        const int clipTop = juce::roundToInt (levelY);
        g.reduceClipRegion (juce::Rectangle<int> (getLocalBounds().getX(), clipTop, getWidth(),
                                                  juce::roundToInt (bottom) - clipTop));
        const float warnY = By + 0.3f * Bh, hotY = By + 0.1f * Bh;
        g.setColour (colours::levelSafe.withMultipliedAlpha (f));
        g.fillRect (juce::Rectangle<float> (Bx, warnY, Bw, bottom - warnY));
        g.setColour (colours::levelWarn.withMultipliedAlpha (f));
        g.fillRect (juce::Rectangle<float> (Bx, hotY, Bw, warnY - hotY));
        g.setColour (colours::levelHot.withMultipliedAlpha (f));
        g.fillRect (juce::Rectangle<float> (Bx, By, Bw, hotY - By));
    }

    const float peakY = yOf (heldPeak);

    // The held peak is a 2 px line coloured by its own zone. At -60 dB or below it is not drawn.
    if (peakY < bottom)
    {
        g.setColour (zoneColour (heldPeak).withMultipliedAlpha (f));
        g.fillRect (juce::Rectangle<float> (Bx, peakY - 1.0f, Bw, 2.0f));
    }

    // Zone boundaries, readable without colour.
    for (float zone : { -18.0f, -6.0f })
    {
        // Each zone line is drawn in both side margins, with a 1 px background gap across the bar,
        // so the zones can be told apart without colour.
        const float zy = (float) juce::roundToInt (yOf (zone));
        g.setColour (colours::text.withMultipliedAlpha (0.85f * f));
        g.drawLine (x + 2.0f, zy - 0.75f, Bx + 1.0f, zy - 0.75f, 1.5f);
        g.drawLine (Bx + Bw + 1.0f, zy - 0.75f, x + w - 2.0f, zy - 0.75f, 1.5f);
        g.setColour (colours::background.withAlpha (0.7f));
        g.fillRect (juce::Rectangle<float> (Bx, zy - 1.0f, Bw, 1.0f));
    }
}
} // namespace kv
