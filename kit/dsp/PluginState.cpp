// SPDX-License-Identifier: GPL-3.0-or-later
#include "kit/dsp/PluginState.h"

#include <charconv>
#include <cmath>
#include <string>

namespace kv
{
std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes)
{
    // copyXmlToBinary's layout: magic "VC2!", the text's length, the text.
    constexpr int headerSize = 8;
    if (data == nullptr || sizeInBytes <= headerSize)
        return {};
    const auto* bytes = static_cast<const char*> (data);
    juce::MemoryInputStream header (bytes, (size_t) headerSize, false);
    const auto magic = (juce::uint32) header.readInt();
    const auto length = (juce::uint32) header.readInt();
    if (magic != 0x21324356 || length == 0 || length > (juce::uint32) (sizeInBytes - headerSize))
        return {};

    juce::XmlDocument document (juce::String::fromUTF8 (bytes + headerSize, (int) length));
    auto xml = document.getDocumentElement();
    if (document.getLastParseError().isNotEmpty())
        return {};
    return xml;
}

bool parseStrictNumber (const juce::String& input, float& value)
{
    const auto text = input.trim();
    if (text.isEmpty() || ! text.containsOnly ("0123456789+-.eE"))
        return false;

    const std::string utf8 = text.toStdString();
    const char* begin = utf8.data();
    const char* end = begin + utf8.size();
    // from_chars takes no leading '+'; one is allowed before the number itself.
    if (*begin == '+' && end - begin > 1 && begin[1] != '+' && begin[1] != '-')
        ++begin;

    double parsed = 0.0;
    const auto [stop, error] = std::from_chars (begin, end, parsed, std::chars_format::general);
    if (error != std::errc() || stop != end || ! std::isfinite (parsed))
        return false;

    const auto narrowed = (float) parsed;
    if (! std::isfinite (narrowed))
        return false;
    value = narrowed;
    return true;
}

juce::ValueTree parameterStateFromXml (const juce::XmlElement& xml, juce::AudioProcessorValueTreeState& parameters)
{
    // A missing entry would not do: the value tree state resets a parameter
    // without one to its default.
    auto state = juce::ValueTree::fromXml (xml);
    static const juce::Identifier idKey ("id"), valueKey ("value");
    for (int i = state.getNumChildren(); --i >= 0;)
    {
        auto child = state.getChild (i);
        float value = 0.0f;
        if (! child.hasProperty (valueKey) || parseStrictNumber (child.getProperty (valueKey).toString(), value))
            continue;
        if (auto* current = parameters.getRawParameterValue (child.getProperty (idKey).toString()))
            child.setProperty (valueKey, current->load(), nullptr);
        else
            state.removeChild (i, nullptr);
    }
    return state;
}

void snapParametersToLegalValues (juce::AudioProcessor& processor)
{
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
        {
            const float v = ranged->getValue();
            const float s = ranged->convertTo0to1 (ranged->convertFrom0to1 (v));
            if (s != v)
                ranged->setValueNotifyingHost (s);
        }
}

bool isMonoOrStereoInOut (const juce::AudioProcessor::BusesLayout& layouts)
{
    const auto in = layouts.getMainInputChannelSet();
    return in == layouts.getMainOutputChannelSet()
           && (in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo());
}
} // namespace kv
