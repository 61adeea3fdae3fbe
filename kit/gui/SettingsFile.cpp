// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the settings file: juce_core and the platform layer only, so that
// the fuzz tests build it without the rest of the kit.
#include "kit/gui/Settings.h"

#include "kit/text/TextDocuments.h"
#include "platform/RegularFile.h"

namespace kv::Settings
{
std::unique_ptr<juce::XmlElement> parseXml (const juce::String& text)
{
    const auto trimmed = text.trim();

    if (! (trimmed.endsWith ("/>") || trimmed.endsWith ("</KorvaleSettings>")))
        return nullptr;

    auto root = parseXmlDocument (text);

    if (root == nullptr || ! root->hasTagName (rootTag))
        return nullptr;

    return root;
}

std::unique_ptr<juce::XmlElement> readXml (const juce::File& file)
{
    juce::MemoryBlock bytes;

    if (platform::readRegularFile (file, maxFileBytes, bytes) != platform::ReadResult::ok)
        return nullptr;

    return parseXml (textFromBytes (bytes.getData(), bytes.getSize()));
}
} // namespace kv::Settings
