// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kv
{
/** The family's look: JUCE's V4 look with the palette applied to the
    standard widgets, a rotary knob whose size the slider property
    "knobSize" can limit, and toggles drawn as small switches. One instance
    per editor, built before the editor's children. [message thread] */
class KorvaLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** Applies the stored palette form (settings file), then the colours. */
    KorvaLookAndFeel();

    /** Sets the palette-derived colour ids again from the current palette. */
    void refreshColours();

    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    /** Where drawRotarySlider puts the knob inside the given area: the
        "knobSize" limit applied and centred (integer halving). */
    static juce::Rectangle<int> knobArea (juce::Rectangle<int> area, int knobSize);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KorvaLookAndFeel)
};
} // namespace kv
