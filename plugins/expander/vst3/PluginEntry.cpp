// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/expander/processor/ExpanderProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The host takes the returned processor and handles its lifetime from here.
    return new ExpanderProcessor();
}
