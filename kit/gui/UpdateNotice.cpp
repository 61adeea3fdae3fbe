// SPDX-License-Identifier: GPL-3.0-or-later
#include "kit/gui/UpdateNotice.h"

#include "kit/text/TextDocuments.h"
#include "platform/Paths.h"
#include "platform/RegularFile.h"

namespace kv
{
namespace
{
constexpr int maxIdLength = 32;
// With at most five digits a part is at most 99999, so the getIntValue calls in isNewerFor cannot
// overflow an int.
constexpr int versionParts = 3;
constexpr int maxPartDigits = 5;

/** The text split at "." with empty pieces kept. */
juce::StringArray splitAtDots (const juce::String& text)
{
    juce::StringArray parts;
    int start = 0;

    for (;;)
    {
        // Each search starts just after the previous dot, so "1..2" gives "1", "" and "2", and
        // isValidVersion then refuses the empty piece.
        const int dot = text.indexOfChar (start, '.');

        if (dot < 0)
        {
            // A trailing dot leaves a final empty piece: "1.2." splits into three parts, the last
            // one empty.
            parts.add (text.substring (start));
            return parts;
        }

        parts.add (text.substring (start, dot));
        start = dot + 1;
    }
}

// Ids are lower-case ASCII letters and hyphens only, without a leading hyphen: "my-plug" passes,
// "-x" and "My" do not.
bool isValidPluginId (const juce::String& name)
{
    return name.length() >= 1 && name.length() <= maxIdLength && ! name.startsWithChar ('-')
           && name.containsOnly ("abcdefghijklmnopqrstuvwxyz-");
}
} // namespace

bool isValidVersion (const juce::String& text)
{
    const auto parts = splitAtDots (text);

    if (parts.size() != versionParts)
        return false;

    for (const auto& part : parts)
        if (part.isEmpty() || part.length() > maxPartDigits || ! part.containsOnly ("0123456789"))
            return false;

    return true;
}

UpdateNotice UpdateNotice::read (const juce::File& file)
{
    juce::MemoryBlock bytes;

    // Any result but ok gives the empty record, whose available is false.
    if (platform::readRegularFile (file, maxFileBytes, bytes) != platform::ReadResult::ok)
        return {};

    return parse (textFromBytes (bytes.getData(), bytes.getSize()));
}

UpdateNotice UpdateNotice::parse (const juce::String& text)
{
    // JUCE's parser recurses per level and overflows on long numbers.
    const int depth = jsonNestingDepth (text);

    // A lone scalar gives depth 0 and refused text gives -1, so both end here, as does nesting
    // deeper than maxDocumentDepth.
    if (depth < 1 || depth > maxDocumentDepth)
        return {};

    const auto json = juce::JSON::parse (text);
    const auto* root = json.getDynamicObject();

    if (root == nullptr)
        return {};

    // Only the forms the Manager writes: the integer 1, the JSON true and a
    // version text.
    const auto& format = root->getProperty ("fmt");
    const auto& available = root->getProperty ("available");
    const auto& version = root->getProperty ("version");

    if (! format.isInt() || (int) format != 1 || ! available.isBool() || ! (bool) available)
        return {};

    if (! version.isString() || ! isValidVersion (version.toString()))
        return {};

    UpdateNotice notice;
    notice.available = true;
    notice.version = version.toString();
    // Missing notes give empty text.
    notice.notes = root->getProperty ("notes").toString().substring (0, maxNotesLength);

    if (auto* plugins = root->getProperty ("plugins").getDynamicObject())
    {
        for (const auto& property : plugins->getProperties())
        {
            // The count covers accepted entries only, so refused entries take no slot.
            if (notice.plugins.size() >= maxPluginEntries)
                break;

            const auto name = property.name.toString();

            if (property.value.isString() && isValidPluginId (name) && isValidVersion (property.value.toString()))
                notice.plugins.set (name, property.value.toString());
        }
    }

    return notice;
}

juce::String UpdateNotice::versionFor (const juce::String& pluginId) const
{
    const int index = plugins.getAllKeys().indexOf (pluginId, true);
    return index >= 0 ? plugins.getAllValues()[index] : juce::String();
}

bool UpdateNotice::isNewerFor (const juce::String& pluginId, const juce::String& installedVersion) const
{
    if (! available)
        return false;

    // A plugins object whose every entry was refused also lands here and counts for every plug-in.
    if (plugins.size() == 0)
        return true;

    const auto offered = versionFor (pluginId);

    // A plug-in left out of a non-empty list is offered nothing.
    if (offered.isEmpty())
        return false;

    if (! isValidVersion (installedVersion))
        return true;

    const auto offeredParts = splitAtDots (offered);
    const auto installedParts = splitAtDots (installedVersion);

    // Parts compare as numbers from the left, so offered 1.10.0 beats installed 1.9.9 at the
    // second part, and 01.2.3 equals 1.2.3.
    for (int i = 0; i < versionParts; ++i)
    {
        const int a = offeredParts[i].getIntValue();
        const int b = installedParts[i].getIntValue();

        if (a != b)
            return a > b;
    }

    // Equal versions are not newer.
    return false;
}

juce::File updateNoticeFile()
{
    return platform::updateNoticeFile();
}
} // namespace kv
