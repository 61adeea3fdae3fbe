// SPDX-License-Identifier: GPL-3.0-or-later
#include "kit/gui/HeaderView.h"

#include "kit/gui/Palette.h"

#include <cmath>

namespace kv
{
namespace
{
const char* const familyWord = "Korvale";
const char* const makerName = "HALVERCOAST";

// speed scales logoPhase, and a negative speed runs the wave the other way. cycles is the number
// of sine periods across the width. amplitude scales logoAmplitude, alpha scales both gradient
// ends, and strokeWidth is in pixels.
struct Wave
{
    float speed, cycles, amplitude, alpha, strokeWidth;
};

// paintWaves draws these from the last to the first, so the first, brightest and thickest wave
// lies on top.
constexpr Wave waves[] = {
    { 1.0f, 2.0f, 1.0f, 0.95f, 2.2f },
    { -0.7f, 3.1f, 0.6f, 0.45f, 1.4f },
    { 0.45f, 1.3f, 0.4f, 0.28f, 1.4f },
};
} // namespace

HeaderView::HeaderView (const juce::String& titleText, const juce::String& versionText)
    : title (titleText), version (versionText)
{
}

juce::Font HeaderView::familyFont()
{
    return juce::Font (30.0f, juce::Font::bold);
}

juce::Font HeaderView::titleFont()
{
    return juce::Font (11.0f, juce::Font::bold).withExtraKerningFactor (0.25f);
}

juce::Font HeaderView::smallFont()
{
    return juce::Font (10.5f, juce::Font::bold).withExtraKerningFactor (0.2f);
}

juce::String HeaderView::statusText (double sampleRate, int latencySamples, const juce::String& versionText)
{
    juce::String text;

    if (sampleRate > 0.0)
    {
        // Whole kilohertz show no decimal and others show one: 48000 gives "48 kHz", 44100 gives
        // "44.1 kHz". The latency of 480 samples at 48000 Hz gives "10 ms".
        const bool wholeKilohertz = std::fmod (sampleRate, 1000.0) == 0.0;
        text << juce::String (sampleRate / 1000.0, wholeKilohertz ? 0 : 1) << " kHz  |  "
             << juce::roundToInt (latencySamples * 1000.0 / sampleRate) << " ms latency  |  ";
    }

    return text + "v" + versionText;
}

void HeaderView::setStatus (double sampleRate, int latencySamples)
{
    auto text = statusText (sampleRate, latencySamples, version);

    // The timer calls this every tick. Comparing first saves a repaint when nothing changed.
    if (text != status)
    {
        status = text;
        repaint();
    }
}

void HeaderView::animate (float levelDb)
{
    // 0.11 rad is added per tick. The wrap is about 1000·2π, and each wave speed times 1000 is a
    // whole number, so the wrap causes no visible jump while the float keeps its precision.
    logoPhase = std::fmod (logoPhase + 0.11f, 6283.1855f);
    // Levels from -60 to -10 dB map linearly onto an amplitude from 2 to 16. For example, -35 dB
    // gives 25·14/50 + 2 = 9.
    const float target = (juce::jlimit (-60.0f, -10.0f, levelDb) + 60.0f) * 14.0f / 50.0f + 2.0f;
    // The amplitude rises half the gap per tick and falls 8% of it, so it jumps on peaks and
    // settles slowly. The start value 2 equals the silent target.
    logoAmplitude += (target - logoAmplitude) * (target > logoAmplitude ? 0.5f : 0.08f);
}

HeaderView::Layout HeaderView::layoutFor (float w) const
{
    Layout layout;
    // The left block is the wider of the family word and the title plus 16 px, never wider than
    // the whole strip.
    layout.leftWidth = juce::jmin ((float) juce::jmax (textWidth (familyFont(), familyWord), textWidth (titleFont(), title)) + 16.0f, w);

    const float rightSpace = w - layout.leftWidth;
    const auto small = smallFont();
    const float mW = (float) textWidth (small, makerName);
    layout.shownStatus = status;
    float sW = (float) textWidth (small, status);

    // When the status or maker line does not fit, only "v" + version is shown. The maker is still
    // measured, so rightWidth is capped at the space that remains.
    if (juce::jmax (sW, mW) + 16.0f > rightSpace)
    {
        layout.shownStatus = "v" + version;
        sW = (float) textWidth (small, layout.shownStatus);
    }

    layout.rightWidth = juce::jmin (juce::jmax (sW, mW) + 16.0f, rightSpace);
    // 24 px leaves a 12 px gap on each side of the waves; paint starts them at L + 12.
    layout.waveWidth = juce::jmax (rightSpace - layout.rightWidth - 24.0f, 0.0f);
    return layout;
}

void HeaderView::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const float x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    const auto layout = layoutFor (w);
    const float L = layout.leftWidth;

    // Left block: family word over the title.
    const juce::Rectangle<float> inner (x + 4.0f, y + 6.0f, juce::jmax (L - 8.0f, 0.0f), juce::jmax (h - 12.0f, 0.0f));
    auto rest = inner;
    // The family word gets the top 34 px, aligned to their bottom. The title gets what remains,
    // aligned to its top.
    const auto wordArea = rest.removeFromTop (juce::jmin (inner.getHeight(), 34.0f));

    g.setGradientFill (juce::ColourGradient (colours::tint0, x + 4.0f, 0.0f, colours::tint1, x + 144.0f, 0.0f, false));
    g.setFont (familyFont());
    g.drawText (familyWord, wordArea, juce::Justification::bottomLeft, true);

    g.setColour (colours::textDim);
    g.setFont (titleFont());
    g.drawText (title, rest, juce::Justification::topLeft, true);

    // Right block: maker over status.
    const float Rw = layout.rightWidth;
    const juce::Rectangle<float> right (x + w - Rw + 4.0f, y + 8.0f, juce::jmax (Rw - 8.0f, 0.0f),
                                        juce::jmax (h - 16.0f, 0.0f));
    auto bottomHalf = right;
    // The maker name is bottom-aligned in the upper half and the status top-aligned in the lower,
    // so the two lines meet at the middle.
    const auto topHalf = bottomHalf.removeFromTop (right.getHeight() / 2.0f);

    g.setFont (smallFont());
    g.setColour (colours::textDim);
    g.drawText (makerName, topHalf, juce::Justification::bottomRight, true);
    g.setColour (colours::textDim.withMultipliedAlpha (0.8f));
    g.drawText (layout.shownStatus, bottomHalf, juce::Justification::topRight, true);

    // Logo between the blocks.
    if (layout.waveWidth >= 40.0f)
        paintWaves (g, x + L + 12.0f, layout.waveWidth, y + 10.0f + juce::jmax (h - 20.0f, 0.0f) / 2.0f);
}

void HeaderView::paintWaves (juce::Graphics& g, float x0, float width, float centreY) const
{
    for (int k = 2; k >= 0; --k)
    {
        const auto& wave = waves[k];
        juce::Path path;

        // A point is set every 2 px with t running from 0 to 1; a 100 px width gives 51 points.
        // The sin(πt) envelope pins both ends to centreY, and adding k offsets each wave's phase.
        for (int i = 0; 2.0f * (float) i <= width; ++i)
        {
            const float px = x0 + 2.0f * (float) i;
            const float t = (px - x0) / width;
            const float py = centreY
                             + std::sin (wave.speed * logoPhase + wave.cycles * juce::MathConstants<float>::twoPi * t + (float) k)
                                   * std::sin (juce::MathConstants<float>::pi * t) * wave.amplitude * logoAmplitude;

            if (i == 0)
                path.startNewSubPath (px, py);
            else
                path.lineTo (px, py);
        }

        g.setGradientFill (juce::ColourGradient (colours::tint0.withMultipliedAlpha (wave.alpha), x0, centreY,
                                                 colours::tint1.withMultipliedAlpha (wave.alpha), x0 + width, centreY,
                                                 false));
        g.strokePath (path, juce::PathStrokeType (wave.strokeWidth));
    }
}
} // namespace kv
