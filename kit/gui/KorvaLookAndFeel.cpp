// SPDX-License-Identifier: GPL-3.0-or-later
#include "kit/gui/KorvaLookAndFeel.h"

#include "kit/gui/Palette.h"
#include "kit/gui/Settings.h"

#include <cmath>

namespace kv
{
namespace
{
// A slider without this property reads as 0, which knobArea treats as no limit.
const juce::Identifier knobSizeProperty { "knobSize" };

// Angles are in radians, clockwise from twelve o'clock as addCentredArc takes them. The ends are
// drawn rounded.
void strokeArc (juce::Graphics& g, float cx, float cy, float radius, float from, float to, float width)
{
    juce::Path arc;
    arc.addCentredArc (cx, cy, radius, radius, 0.0f, from, to, true);
    g.strokePath (arc, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace

KorvaLookAndFeel::KorvaLookAndFeel()
{
    // The stored palette form must be in force before refreshColours copies the palette into the
    // colour ids.
    Settings::applyColourScheme();
    refreshColours();
}

void KorvaLookAndFeel::refreshColours()
{
    // The transparent colour gives the slider text box neither outline nor fill.
    const auto clear = juce::Colour (0x00000000);
    // setColour stores values, not references into the palette, so after a palette switch
    // refreshColours must run again.
    setColour (juce::Slider::textBoxTextColourId, colours::text);
    setColour (juce::Slider::textBoxOutlineColourId, clear);
    setColour (juce::Slider::textBoxBackgroundColourId, clear);
    setColour (juce::Slider::textBoxHighlightColourId, colours::outline);
    setColour (juce::Label::textColourId, colours::textDim);
    setColour (juce::ComboBox::backgroundColourId, colours::background);
    setColour (juce::ComboBox::outlineColourId, colours::outline);
    setColour (juce::ComboBox::textColourId, colours::text);
    setColour (juce::ComboBox::arrowColourId, colours::tint4);
    setColour (juce::PopupMenu::backgroundColourId, colours::panel);
    setColour (juce::PopupMenu::textColourId, colours::text);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, colours::outline);
    setColour (juce::PopupMenu::highlightedTextColourId, colours::text);
    setColour (juce::ToggleButton::textColourId, colours::text);
    setColour (juce::TooltipWindow::backgroundColourId, colours::panel.brighter (0.08f));
    setColour (juce::TooltipWindow::textColourId, colours::text);
    setColour (juce::TooltipWindow::outlineColourId, colours::tint1.withAlpha (0.6f));
}

juce::Rectangle<int> KorvaLookAndFeel::knobArea (juce::Rectangle<int> area, int knobSize)
{
    if (knobSize <= 0)
        return area;

    // A knobSize of 0 or less returns the area unchanged. Otherwise the knob is centred with
    // integer halving: area (0, 0, 100, 80) with size 60 gives (20, 10, 60, 60), and a width of
    // 101 also gives x 20.
    const int w = juce::jmin (knobSize, area.getWidth());
    const int h = juce::jmin (knobSize, area.getHeight());
    return { area.getX() + (area.getWidth() - w) / 2, area.getY() + (area.getHeight() - h) / 2, w, h };
}

void KorvaLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                         float sliderPos, float rotaryStartAngle, float rotaryEndAngle,
                                         juce::Slider& slider)
{
    const auto area = knobArea ({ x, y, width, height }, (int) slider.getProperties()[knobSizeProperty]);

    // There is a 4 px inset on each side, and the track radius is half the shorter side less 4.5.
    // For a 60 px knob, rw is 52, r is 21.5 and the body radius kr is 14.
    const int rw = juce::jmax (area.getWidth() - 8, 0);
    const int rh = juce::jmax (area.getHeight() - 8, 0);
    const float cx = (float) area.getX() + 4.0f + (float) rw / 2.0f;
    const float cy = (float) area.getY() + 4.0f + (float) rh / 2.0f;
    const float r = (float) juce::jmin (rw, rh) / 2.0f - 4.5f;
    const float angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    const auto fill = tintedColourOf (slider, juce::Slider::rotarySliderFillColourId);

    g.setColour (colours::outline);
    strokeArc (g, cx, cy, r, rotaryStartAngle, rotaryEndAngle, 4.5f);

    // At position 0 no value arc is drawn. Otherwise a 9.5 px halo at 18% alpha lies under the 4.5
    // px value arc.
    if (sliderPos > 0.0f)
    {
        g.setColour (fill.withAlpha (0.18f));
        strokeArc (g, cx, cy, r, rotaryStartAngle, angle, 9.5f);
        g.setColour (fill);
        strokeArc (g, cx, cy, r, rotaryStartAngle, angle, 4.5f);
    }

    const float kr = r - 7.5f;

    // A body without radius has nothing to draw (and a gradient whose two
    // points coincide is undefined).
    if (kr > 0.0f)
    {
        const juce::Rectangle<float> body (cx - kr, cy - kr, kr * 2.0f, kr * 2.0f);
        g.setGradientFill (juce::ColourGradient (colours::panel.brighter (0.35f), cx, cy - kr, colours::background, cx,
                                                 cy + kr, false));
        g.fillEllipse (body);
        g.setColour (colours::outline.brighter (0.2f));
        g.drawEllipse (body, 1.0f);
    }

    g.setColour (fill);
    // sin gives x and minus cos gives y, the same clockwise-from-up angles as the arcs. The
    // pointer runs from 35% of kr out to 4 px short of the body's edge.
    const float s = std::sin (angle), c = std::cos (angle);
    g.drawLine (cx + 0.35f * kr * s, cy - 0.35f * kr * c, cx + (kr - 4.0f) * s, cy - (kr - 4.0f) * c, 2.5f);
}

void KorvaLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted,
                                         bool /*down*/)
{
    const auto bounds = button.getLocalBounds().toFloat();
    const bool on = button.getToggleState();

    // The track is 34x18, 2 px from the left and centred vertically. The 14 px knob sits at +2
    // when off and +18 when on, which leaves 2 px at either end.
    const juce::Rectangle<float> track (bounds.getX() + 2.0f, bounds.getY() + bounds.getHeight() / 2.0f - 9.0f, 34.0f,
                                        18.0f);
    g.setColour (on ? tintedColourOf (button, juce::ToggleButton::tickColourId).withAlpha (0.9f) : colours::outline);
    g.fillRoundedRectangle (track, 9.0f);

    g.setColour (on ? colours::background : colours::textDim);
    g.fillEllipse (track.getX() + (on ? 18.0f : 2.0f), track.getY() + 2.0f, 14.0f, 14.0f);

    // The text starts 42 px in: a 2 px inset, the 34 px track and a 6 px gap. The down state is
    // not drawn; hovering lifts the text to full opacity.
    const float textX = track.getX() + 42.0f;
    const juce::Rectangle<float> textArea (textX, bounds.getY(), juce::jmax (bounds.getRight() - textX, 0.0f),
                                           bounds.getHeight());
    g.setColour (colours::text.withAlpha (highlighted ? 1.0f : 0.85f));
    g.setFont (juce::Font (13.0f, juce::Font::bold));
    g.drawText (button.getButtonText(), textArea, juce::Justification::centredLeft, true);
}
} // namespace kv
