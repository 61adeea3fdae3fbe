// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/FileStamp.h"

#include <juce_core/juce_core.h>

#include <memory>

/** The family's per-user options file, settings.xml, shared by every plug-in
    of the family in every host of that user. Its one option, "colourBlind",
    picks the palette form. Writers take a per-user named lock and replace the
    file through a temporary file; open editors poll it at most once a second.
    Everything here runs on the message thread. */
namespace kv::Settings
{
/** What the last poll or write saw of the file. */
struct PollState
{
    platform::FileStamp stamp; ///< Missing file: exists false, time and size -1.
    juce::uint32 lastPollTime = 0; ///< juce::Time::getMillisecondCounter() at the last poll or apply.
    bool stampKnown = false;
};

/** The poll state of this library. */
PollState& pollState();

/** The settings file: the override when set, else "KORVALE_SETTINGS_FILE"
    when it holds an absolute path, else the user's application-data folder
    / "Halvercoast" / "Korvale" / "settings.xml". Decided on every call. */
juce::File getFile();

/** The override (empty: none). */
const juce::File& fileOverride();

/** Sets the override and resets the poll state, so the next poll reads the
    new file. */
void setFileOverride (const juce::File& file);

/** The name of the inter-process lock that serialises the writers of a
    settings file: "KorvaleSettingsLock-" and the user's key, so that users
    on one machine never block or lock out each other; for a file other than
    the user's default one, followed by "-" and a hash of its path, so that
    writers of different files never wait for each other. */
juce::String lockNameFor (const juce::File& settingsFile);

/** The lock name for the current file (getFile()). */
juce::String lockName();

/** The root element's tag. */
constexpr const char* rootTag = "KorvaleSettings";

/** The largest settings file that is read; a larger one reads as invalid. */
constexpr std::int64_t maxFileBytes = 65536;

/** The root element of settings text when it is valid (its trimmed text ends
    with "/>" or "</KorvaleSettings>", kv::parseXmlDocument reads it, and the
    root is "KorvaleSettings"); otherwise none. [any thread] */
std::unique_ptr<juce::XmlElement> parseXml (const juce::String& text);

/** The root element of a settings file when it is a regular file of at most
    maxFileBytes whose text is valid; otherwise none. Never opens anything
    but a regular file, so a pipe or device at the path cannot block.
    [any thread; blocking file system call] */
std::unique_ptr<juce::XmlElement> readXml (const juce::File& file);

/** readXml of the current file (getFile()). */
std::unique_ptr<juce::XmlElement> loadXml();

/** "colourBlind" of the file; false when missing or invalid. */
bool isColourBlind();

/** Applies the stored palette form and remembers the file's stamp. Called
    by the look-and-feel's constructor. */
void applyColourScheme();

/** At most once per 1000 ms: when the file's stamp changed since it was last
    remembered, re-reads the option and applies it. Returns whether the
    palette form changed. Called on every kit tick. */
bool pollForChanges();

/** Applies the form at once and stores it in the file. Returns whether the
    file was written. */
bool setColourBlind (bool on);

/** How long writeAttribute waits for the lock, in milliseconds. */
constexpr int lockWaitMs = 1000;

/** Sets one attribute of the root under the lock (waiting at most
    lockWaitMilliseconds for it) and replaces the file through a temporary
    file beside it, keeping every other attribute and child of a valid file.
    Returns false, leaving the file as it was, when the lock is not obtained
    or the new file cannot be written completely or moved into place.
    The product always waits lockWaitMs; a longer wait is for tests whose
    writers contend on purpose: JUCE's lock polls on Linux, so a writer that
    takes it again at once can keep another one waiting for as long as it
    goes on writing. */
bool writeAttribute (const juce::String& name, const juce::String& value, int lockWaitMilliseconds = lockWaitMs);

/** Remembers the current file's stamp (missing: -1, -1). */
void rememberFileStamp();
} // namespace kv::Settings
