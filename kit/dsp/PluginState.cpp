// SPDX-License-Identifier: GPL-3.0-or-later
#include "kit/dsp/PluginState.h"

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

bool isMonoOrStereoInOut (const juce::AudioProcessor::BusesLayout& layouts)
{
    const auto in = layouts.getMainInputChannelSet();
    return in == layouts.getMainOutputChannelSet()
           && (in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo());
}
} // namespace kv
