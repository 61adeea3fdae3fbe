// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

namespace korvale::manager
{
/** The installer a manifest offers. */
struct InstallerInfo
{
    juce::String file;   // always installerFileName (version)
    juce::int64 size = 0; // exact byte count, 1 to maxInstallerBytes
    juce::String sha256; // 64 lower-case hexadecimal characters
};

/** A checked update manifest; a copyable value. */
struct UpdateManifest
{
    juce::String version;     // satisfies parseVersion
    InstallerInfo installer;
    juce::String notes;       // at most 2000 characters
    juce::StringPairArray plugins { true }; // plug-in id (case ignored) to newest version
};

constexpr juce::int64 maxInstallerBytes = 536870912; // 512 MiB
constexpr int maxNotesLength = 2000;
constexpr int maxPluginEntries = 64;

/** Parses and checks a manifest payload. out is reset first and receives the
    values only when every rule holds. [any thread] */
bool parseManifest (const juce::String& payload, UpdateManifest& out);

/** "Korvale-Setup-" + version + ".exe". [any thread] */
juce::String installerFileName (const juce::String& version);

/** True when text has exactly length characters, all of "0123456789abcdef". [any thread] */
bool isLowerHex (const juce::String& text, int length);
} // namespace korvale::manager
