// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

namespace korvale
{
/** The file name extension of preset files. */
inline constexpr const char* presetExtension = ".kvpreset";

/** Turns typed text into a preset name that every supported file system
    accepts: separators and reserved characters become single spaces, no
    leading or trailing dots or spaces, at most 64 characters and at most 255
    bytes with the extension, reserved device names prefixed with "_". Empty
    when nothing usable is left. [any thread] */
juce::String cleanPresetName (const juce::String& typed);

/** Whether a name (typed, listed or restored) can address a file: not empty,
    none of the nine reserved characters, not only spaces, no trailing dot or
    space, and short enough for the file system. Weaker than cleanPresetName.
    [any thread] */
bool isUsablePresetName (const juce::String& name);
} // namespace korvale
