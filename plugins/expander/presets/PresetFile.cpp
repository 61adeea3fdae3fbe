// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/expander/presets/PresetFile.h"

#include "kit/text/TextDocuments.h"

#include <charconv>
#include <limits>

namespace korvale
{
// Formats with std::to_chars in general notation with nine significant digits, so the text never
// depends on the C locale. The buffer is not null-terminated, so the length comes from result.ptr.
// Example: -45.0f is written as "-45".
juce::String formatPresetNumber (float value)
{
    char buffer[64];
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), (double) value, std::chars_format::general, 9);
    return juce::String (buffer, (size_t) (result.ptr - buffer));
}

juce::String presetFileText (const juce::String& pluginId, const juce::String& version,
                             const std::vector<PresetValue>& values)
{
    // parsePresetFileText checks the root tag, the plugin attribute and format "1" on reading. The
    // Param children keep the order of the values vector.
    juce::XmlElement root ("KorvalePreset");
    root.setAttribute ("format", "1");
    root.setAttribute ("plugin", pluginId);
    root.setAttribute ("version", version);
    for (const auto& v : values)
    {
        auto* param = root.createNewChildElement ("Param");
        param->setAttribute ("id", v.id);
        param->setAttribute ("value", formatPresetNumber (v.value));
    }
    return root.toString();
}

juce::Result parsePresetFileText (const juce::String& text, const juce::String& pluginId,
                                  std::vector<PresetValue>& values)
{
    // Cleared first, so a failed read always leaves values empty rather than partly filled.
    values.clear();
    const auto root = kv::parseXmlDocument (text);
    if (root == nullptr || ! root->hasTagName ("KorvalePreset"))
        return juce::Result::fail ("The preset file is damaged.");
    if (root->getStringAttribute ("plugin") != pluginId)
        return juce::Result::fail ("The preset is for a different plugin.");
    // A missing format attribute reads as 0 and fails here.
    if (root->getIntAttribute ("format", 0) != 1)
        return juce::Result::fail ("The preset file has an unknown format.");

    // Params without an id are skipped. Duplicate ids are kept in document order, and in
    // resolvePresetValues the later one wins.
    for (auto* param : root->getChildWithTagNameIterator ("Param"))
    {
        const auto id = param->getStringAttribute ("id");
        if (id.isEmpty())
            continue;
        // A value that does not parse stays in the list as NaN instead of being dropped.
        // resolvePresetValues can then refuse the whole preset and name the parameter.
        float value = std::numeric_limits<float>::quiet_NaN();
        if (! parseStrictNumber (param->getStringAttribute ("value"), value))
            value = std::numeric_limits<float>::quiet_NaN();
        values.push_back ({ id, value });
    }
    return juce::Result::ok();
}
} // namespace korvale
