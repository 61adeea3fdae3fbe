// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

namespace korvale::manager
{
/** The Manager's version rule: exactly three dot-separated parts of 1 to 5
    digits, no part longer than one digit starting with "0", at most 17
    characters. On success the parts are stored; on failure they are left
    alone. [any thread] */
bool parseVersion (const juce::String& text, int& major, int& minor, int& patch);

/** Plug-in versions in the manifest: three dot-separated groups of 1 to 5
    digits, leading zeros allowed. [any thread] */
bool isPluginVersion (const juce::String& text);

/** -1, 0 or 1 as a is older than, equal to or newer than b, part by part; a
    text that breaks the version rule counts as 0.0.0. [any thread] */
int compareVersions (const juce::String& a, const juce::String& b);
} // namespace korvale::manager
