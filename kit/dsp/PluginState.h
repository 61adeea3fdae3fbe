// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace kv
{
/** The XML of a state blob written by juce::AudioProcessor::copyXmlToBinary,
    or null when the blob is not one, is cut short, or does not parse
    cleanly. (JUCE's own reader is lenient: it turns half a blob into a state
    that resets every parameter it no longer holds.) [message thread] */
std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes);

/** The family's bus rule: one main input and one main output with the same
    layout, mono or stereo. */
bool isMonoOrStereoInOut (const juce::AudioProcessor::BusesLayout& layouts);
} // namespace kv
