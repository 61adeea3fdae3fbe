// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "kit/text/TextDocuments.h" // readStateXml, parseStrictNumber

#include <juce_audio_processors/juce_audio_processors.h>

namespace kv
{
/** The saved state in xml as a tree for parameters.replaceState, where an
    entry whose "value" is not a finite number holds its parameter's current
    value instead (that parameter keeps its value; an entry for no parameter
    is dropped). [message thread] */
juce::ValueTree parameterStateFromXml (const juce::XmlElement& xml, juce::AudioProcessorValueTreeState& parameters);

/** Sends every ranged parameter of the processor whose normalised value is
    not a legal one (a switch at 0.63, say, which a host may have set and a
    restore that keeps the switch's meaning leaves alone) its snapped value,
    so that the host reads back exactly what was saved. [message thread] */
void snapParametersToLegalValues (juce::AudioProcessor& processor);

/** The family's bus rule: one main input and one main output with the same
    layout, mono or stereo. */
bool isMonoOrStereoInOut (const juce::AudioProcessor::BusesLayout& layouts);
} // namespace kv
