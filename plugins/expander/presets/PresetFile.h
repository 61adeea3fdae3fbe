// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "kit/text/TextDocuments.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace korvale
{
/** One saved parameter value: the parameter id and its plain value. */
struct PresetValue
{
    juce::String id;
    float value = 0.0f;
};

/** The longest preset file that is read. */
constexpr std::int64_t maxPresetFileBytes = 1048576;

/** The strict number reader that state blobs use as well. */
using kv::parseStrictNumber;

/** A float as "%.9g" writes it (nine significant digits bring every float
    back unchanged), independent of the locale. [any thread] */
juce::String formatPresetNumber (float value);

/** The text of a preset file (format 1). [any thread] */
juce::String presetFileText (const juce::String& pluginId, const juce::String& version,
                             const std::vector<PresetValue>& values);

/** Reads the text of a preset file for pluginId into values (in document
    order; a value that does not parse becomes NaN). Fails with a sentence for
    damaged files (text that kv::parseXmlDocument refuses, such as XML nested
    too deep), other plug-ins and unknown formats. [any thread] */
juce::Result parsePresetFileText (const juce::String& text, const juce::String& pluginId,
                                  std::vector<PresetValue>& values);
} // namespace korvale
