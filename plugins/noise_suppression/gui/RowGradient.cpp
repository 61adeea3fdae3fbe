// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/noise_suppression/gui/RowGradient.h"

namespace kv
{
void fillRowGradient (juce::Graphics& g, juce::Rectangle<int> area, juce::Colour top, float fromY, juce::Colour bottom,
                      float toY, juce::Colour ground)
{
    const float span = toY - fromY;
    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        // Position of the row in the gradient, clamped to 0..1: fromY 10, toY 110 and row 60 give
        // 0.5; an empty or reversed span paints every row in top.
        const float p = span > 0.0f ? juce::jlimit (0.0f, 1.0f, ((float) y - fromY) / span) : 0.0f;
        g.setColour (ground.overlaidWith (top.interpolatedWith (bottom, p)));
        g.fillRect (area.getX(), y, area.getWidth(), 1);
    }
}
} // namespace kv
