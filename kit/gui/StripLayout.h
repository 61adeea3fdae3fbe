// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kv
{
/** Takes a strip of stripWidth px (or what is left) from the right of the
    area, centres a width x height component in it (integer halving, toward
    zero), then removes a gap of up to gapWidth px. [message thread] */
inline void placeInRightStrip (juce::Component& component, juce::Rectangle<int>& area, int stripWidth, int width,
                               int height, int gapWidth)
{
    const auto strip = area.removeFromRight (juce::jmin (stripWidth, area.getWidth()));
    component.setBounds (strip.getX() + (strip.getWidth() - width) / 2, area.getY() + (area.getHeight() - height) / 2,
                         width, height);
    area.removeFromRight (juce::jmin (gapWidth, area.getWidth()));
}
} // namespace kv
