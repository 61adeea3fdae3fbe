// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "kit/dsp/TextDocuments.h" // readStateXml

#include <juce_audio_processors/juce_audio_processors.h>

namespace kv
{
/** The family's bus rule: one main input and one main output with the same
    layout, mono or stereo. */
bool isMonoOrStereoInOut (const juce::AudioProcessor::BusesLayout& layouts);
} // namespace kv
