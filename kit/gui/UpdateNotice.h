// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

namespace kv
{
/** What the Manager's machine-wide notice file, update.json, offers. The
    Manager alone writes and deletes that file; the kit only reads it (every
    problem reads as "no update"). [message thread] */
struct UpdateNotice
{
    /** Largest notice file that is read at all. */
    static constexpr std::int64_t maxFileBytes = 16384;
    /** Notes are kept up to this many characters. */
    static constexpr int maxNotesLength = 300;
    /** At most this many per-plug-in entries are kept. */
    static constexpr int maxPluginEntries = 64;

    bool available = false;  ///< False unless a valid offer was read.
    juce::String version;    ///< The newest family version; empty unless available.
    juce::String notes;      ///< The first 300 characters of the release notes.
    juce::StringPairArray plugins { true }; ///< Plug-in id (any case) -> newest version, file order.

    /** Reads and validates a notice file. Never fails: a missing, oversized,
        unreadable or malformed file gives the empty record. Reads regular
        files only, so a name that leads to a pipe or device cannot block. */
    static UpdateNotice read (const juce::File& file);

    /** Parses notice text as read() does after reading the file. Only the
        form the Manager writes is taken: strict JSON (see jsonNestingDepth)
        nested at most maxDocumentDepth deep, whose "fmt" is the JSON
        integer 1, "available" the JSON true (not 1) and "version" is a string that passes
        isValidVersion. */
    static UpdateNotice parse (const juce::String& text);

    /** Whether the notice offers this plug-in something newer than the
        installed version: an offer without a per-plug-in list counts for
        every plug-in; an installed version that breaks isValidVersion is
        older than anything offered. */
    bool isNewerFor (const juce::String& pluginId, const juce::String& installedVersion) const;

    /** The offered version for the plug-in id (case ignored); empty when none. */
    juce::String versionFor (const juce::String& pluginId) const;
};

/** The kit's version rule: exactly three dot-separated parts of 1 to 5
    decimal digits each (leading zeros allowed). [any thread] */
bool isValidVersion (const juce::String& text);

/** The notice file the Manager writes (the platform layer's location, the
    same function the Manager's writer uses). [any thread] */
juce::File updateNoticeFile();
} // namespace kv
