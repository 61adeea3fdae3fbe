// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kv
{
/** An invisible component that only carries a tooltip: editors lay such
    panels over their sections, below the section's controls, so that
    hovering a section explains it. [message thread] */
class TipPanel : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit TipPanel (const juce::String& tooltip) { setTooltip (tooltip); }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TipPanel)
};
} // namespace kv
