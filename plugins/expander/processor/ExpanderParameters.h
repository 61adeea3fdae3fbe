// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace expander_ids
{
/** The ten parameters of the tree, in layout order. */
inline constexpr const char* all[] = { "threshold", "ratio", "range", "attack", "hold",
                                       "release", "knee", "detectorLowCut", "detectorLowCutHz", "link" };
inline constexpr int count = 10;
} // namespace expander_ids

/** The expander's parameter layout (ten parameters). [message thread] */
juce::AudioProcessorValueTreeState::ParameterLayout createExpanderLayout();
