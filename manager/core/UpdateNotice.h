// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

namespace korvale::manager
{
/** What the last successful check found, as the plug-ins learn it. */
struct UpdateState
{
    bool available = false;       // false: the notice is deleted
    juce::String version;
    juce::String notes;
    juce::StringPairArray plugins; // plug-in id to version, in this order
};

/** The machine-wide notice, common application data / "Halvercoast" /
    "Korvale" / "update.json" (on Linux under /var/lib); the plug-ins read
    the same path. [any thread] */
juce::File updateNoticeFile();

/** Writes the notice for an offered update, or deletes noticeFile when
    nothing is offered (kv::platform::removeEntry: a link itself, never what
    it points to; a notice that is already gone, also one that another
    Manager removed meanwhile, counts as deleted). True when the file is
    afterwards in the wanted state.
    The text goes into a temporary file of this write's own beside
    noticeFile, "update.json.tmp-" and 16 random hex digits, made new
    (kv::platform::createNewFile, readable by every user; never through a
    link, never over anything that has the name) and renamed over noticeFile
    (kv::platform::replaceFile, which replaces a link itself). Nothing else
    in the folder is touched, so no leftover, whoever owns it, blocks a
    write, and writers in this or any other process never meet on one name.
    False, with noticeFile as it was and no temporary file left, when the
    temporary file cannot be made or written or the rename fails (e.g. the
    notice belongs to another user and the folder is sticky). [any thread] */
bool writeUpdateState (const UpdateState& state, const juce::File& noticeFile);

/** The notice's one-line JSON text for state, stamped with checked. [any thread] */
juce::String formatUpdateNotice (const UpdateState& state, juce::Time checked);

/** time as local ISO 8601 with dividers and milliseconds, e.g.
    "2026-12-14T15:30:05.250+05:30" or "...Z" at UTC. [any thread] */
juce::String formatCheckedTime (juce::Time time);

/** text as a JSON string: quote, backslash and control characters escaped,
    everything else (non-ASCII included) kept as UTF-8. [any thread] */
juce::String quoteJsonString (const juce::String& text);
} // namespace korvale::manager
