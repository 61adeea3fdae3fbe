// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/expander/presets/PresetNames.h"

namespace korvale
{
namespace
{
constexpr int maxNameCharacters = 64;
constexpr size_t maxFileNameBytes = 255;

// These nine characters are refused outright by isUsablePresetName and turned into spaces by
// cleanPresetName.
bool isReserved (juce::juce_wchar c) noexcept
{
    switch (c)
    {
        case '"': case '*': case '/': case ':': case '<': case '>': case '?': case '\\': case '|':
            return true;
        default:
            return false;
    }
}

bool isSeparator (juce::juce_wchar c) noexcept
{
    // Control characters below 32, DEL and the space also count as separators, so any run of them
    // collapses into one space.
    return c < 32 || c == ' ' || c == 127 || isReserved (c);
}

size_t fileNameBytes (const juce::String& name)
{
    // Adds the UTF-8 bytes of the extension, because the 255-byte limit applies to the whole file
    // name. Example: 64 three-byte characters give 192 + 9 = 201 bytes, which fits.
    return name.getNumBytesAsUTF8() + juce::String (presetExtension).getNumBytesAsUTF8();
}

juce::String dropTrailingDots (juce::String s)
{
    // The end is trimmed after each dot, so "a . ." becomes "a".
    while (s.endsWithChar ('.'))
        s = s.dropLastCharacters (1).trimEnd();
    return s;
}

bool isDeviceName (const juce::String& name)
{
    static const juce::StringArray devices { "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4",
                                             "COM5", "COM6", "COM7", "COM8", "COM9", "LPT1", "LPT2", "LPT3",
                                             "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9" };
    // Only the part before the first dot is compared, after trimming and upper-casing. So
    // "con.txt" and "Lpt1 .x" both count as device names.
    return devices.contains (name.upToFirstOccurrenceOf (".", false, false).trimEnd().toUpperCase(), false);
}
} // namespace

juce::String cleanPresetName (const juce::String& typed)
{
    juce::String joined;
    // Starts as true, so leading separators add no space. Trace: "  a//b " builds "a b ", which
    // the trim turns into "a b".
    bool separator = true;
    for (auto p = typed.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (isSeparator (c))
        {
            if (! separator)
                joined += ' ';
            separator = true;
        }
        else
        {
            joined += juce::String::charToString (c);
            separator = false;
        }
    }

    auto name = joined.trim();
    while (name.startsWithChar ('.'))
        name = name.substring (1).trimStart();
    name = dropTrailingDots (name);

    // The character cap comes first. The byte loop below then shortens names made of multi-byte
    // characters further.
    if (name.length() > maxNameCharacters)
        name = name.substring (0, maxNameCharacters).trimEnd();
    // Long multi-byte names: the file name must fit the file system too.
    while (name.isNotEmpty() && fileNameBytes (name) > maxFileNameBytes)
        name = name.dropLastCharacters (1).trimEnd();
    // Truncation can leave a new trailing dot, so dots are dropped again.
    name = dropTrailingDots (name);

    if (name.isEmpty())
        return {};
    if (! isDeviceName (name))
        return name;

    // The prefix adds a byte, so the byte limit is checked again. Example: "CON" becomes "_CON".
    name = "_" + name;
    while (fileNameBytes (name) > maxFileNameBytes)
        name = dropTrailingDots (name.dropLastCharacters (1).trimEnd());
    return name;
}

bool isUsablePresetName (const juce::String& name)
{
    // Leading dots, control characters and device names are not checked here. Names that
    // cleanPresetName would change can therefore still pass.
    if (name.isEmpty() || name.containsOnly (" ") || name.endsWithChar ('.') || name.endsWithChar (' '))
        return false;
    for (auto p = name.getCharPointer(); ! p.isEmpty();)
        if (isReserved (p.getAndAdvance()))
            return false;
    return fileNameBytes (name) <= maxFileNameBytes;
}
} // namespace korvale
