// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kv
{
/** Fills the area with a top-to-bottom gradient laid over an opaque colour,
    one solid row at a time. For a vertical gradient on an opaque ground this
    gives the pixels of a gradient fill at the cost of plain rectangle fills,
    which matters for views repainted 30 times a second. The gradient runs
    from top (y = fromY) to bottom (y = toY) and holds its end colours
    outside. [message thread] */
void fillRowGradient (juce::Graphics& g, juce::Rectangle<int> area, juce::Colour top, float fromY, juce::Colour bottom,
                      float toY, juce::Colour ground);
} // namespace kv
