// SPDX-License-Identifier: GPL-3.0-or-later
#include "kit/gui/Settings.h"

#include "kit/gui/Palette.h"
#include "platform/Paths.h"
#include "platform/UserIdentity.h"

namespace kv::Settings
{
namespace
{
const char* const colourBlindAttribute = "colourBlind";
constexpr juce::uint32 pollIntervalMs = 1000;

// An empty File here means no override is set.
juce::File& overrideFile()
{
    static juce::File file;
    return file;
}

// A missing file, an invalid file and a missing attribute all read as false.
bool readColourBlind()
{
    if (auto root = loadXml())
        return root->getBoolAttribute (colourBlindAttribute, false);

    return false;
}

/** The document as this store writes it: JUCE's declaration, an empty line,
    the root element and a line end, all with "\n" line ends. */
juce::String documentText (const juce::XmlElement& root)
{
    // JUCE's writer may emit "\r\n", so the line ends are normalised and the file's bytes are the
    // same on every platform.
    return root.toString().replace ("\r\n", "\n");
}

bool replaceFile (const juce::File& target, const juce::String& text)
{
    // The temporary file sits beside the target. If it is never moved into place, TemporaryFile
    // deletes it when this scope ends.
    juce::TemporaryFile temporary (target);
    const auto bytes = text.toUTF8();
    // sizeInBytes counts the terminating null, so it is dropped: "abc" reports 4 and writes 3
    // bytes.
    const auto byteCount = (juce::int64) bytes.sizeInBytes() - 1;

    {
        juce::FileOutputStream stream (temporary.getFile(), 0x8000);

        if (! stream.openedOk())
            return false;

        // FileOutputStream opens an existing file positioned at its end. Rewinding and truncating
        // drops any old contents.
        stream.setPosition (0);
        stream.truncate();
        stream.write (bytes.getAddress(), (size_t) byteCount);
        stream.flush();

        // A short or failed write must never replace a good file.
        if (stream.getStatus().failed())
            return false;
    }

    // Checked after the stream's scope has closed the file, so a short write that the stream
    // status missed is still caught.
    if (temporary.getFile().getSize() != byteCount)
        return false;

    return temporary.overwriteTargetFileWithTemporary();
}
} // namespace

PollState& pollState()
{
    static PollState state;
    return state;
}

const juce::File& fileOverride()
{
    return overrideFile();
}

void setFileOverride (const juce::File& file)
{
    overrideFile() = file;
    // Clearing stampKnown makes the next poll skip the interval and read the new file.
    pollState() = PollState {};
}

namespace
{
juce::File defaultFile()
{
    return platform::userDataFolder().getChildFile ("settings.xml");
}
} // namespace

juce::File getFile()
{
    if (overrideFile() != juce::File())
        return overrideFile();

    // A relative path would depend on the host's working folder.
    const auto fromEnvironment = juce::SystemStats::getEnvironmentVariable ("KORVALE_SETTINGS_FILE", {});

    if (fromEnvironment.isNotEmpty() && juce::File::isAbsolutePath (fromEnvironment))
        return juce::File (fromEnvironment);

    return defaultFile();
}

juce::String lockNameFor (const juce::File& settingsFile)
{
    auto name = "KorvaleSettingsLock-" + platform::currentUserKey();

    // The user's default file keeps the short name. Any other path adds the hex of its 64-bit path
    // hash.
    if (settingsFile != defaultFile())
        name << "-" << juce::String::toHexString ((juce::int64) settingsFile.getFullPathName().hashCode64());

    return name;
}

juce::String lockName()
{
    return lockNameFor (getFile());
}

std::unique_ptr<juce::XmlElement> loadXml()
{
    return readXml (getFile());
}

bool isColourBlind()
{
    return readColourBlind();
}

void rememberFileStamp()
{
    auto& state = pollState();
    state.stamp = platform::readFileStamp (getFile());
    state.stampKnown = true;
}

void applyColourScheme()
{
    setColourBlindPalette (readColourBlind());
    rememberFileStamp();
    pollState().lastPollTime = juce::Time::getMillisecondCounter();
}

bool pollForChanges()
{
    auto& state = pollState();
    const auto now = juce::Time::getMillisecondCounter();

    // Unsigned subtraction handles the counter wrapping around. Example: last 0xFFFFFF00 and now
    // 0x00000100 gives 0x200 = 512, below 1000, so the poll waits. An unknown stamp polls at once.
    if (state.stampKnown && (juce::uint32) (now - state.lastPollTime) < pollIntervalMs)
        return false;

    // Set before the stamp is read, so even the stamp read happens at most once per interval.
    state.lastPollTime = now;

    if (state.stampKnown && platform::readFileStamp (getFile()) == state.stamp)
        return false;

    // The result compares the form before and after, not the generation. A rebuild that keeps the
    // same form reports false.
    const bool before = paletteIsColourBlind;
    setColourBlindPalette (readColourBlind());
    rememberFileStamp();
    // Restarted after the read and apply, so the interval counts from the end of this work.
    state.lastPollTime = juce::Time::getMillisecondCounter();
    return paletteIsColourBlind != before;
}

bool setColourBlind (bool on)
{
    // The palette changes first, so the display switches even when writing fails; the return value
    // reports only the write.
    setColourBlindPalette (on);
    const bool written = writeAttribute (colourBlindAttribute, on ? "1" : "0");
    // Remembering the stamp of this process's own write keeps the next poll from treating that
    // write as an outside change.
    rememberFileStamp();
    pollState().lastPollTime = juce::Time::getMillisecondCounter();
    return written;
}

bool writeAttribute (const juce::String& name, const juce::String& value, int lockWaitMilliseconds)
{
    // The name comes from getFile() at call time, so a different override or path takes a
    // different lock.
    juce::InterProcessLock lock (lockName());

    if (! lock.enter (lockWaitMilliseconds))
        return false;

    // The file is read under the lock, so another writer's attributes are kept. A missing or
    // invalid file starts from a fresh root.
    auto root = loadXml();

    if (root == nullptr)
        root = std::make_unique<juce::XmlElement> (rootTag);

    root->setAttribute (name, value);

    const auto target = getFile();
    // The result of createDirectory is ignored; a missing folder then shows up as a failed
    // replaceFile.
    target.getParentDirectory().createDirectory();
    const bool written = replaceFile (target, documentText (*root));

    lock.exit();
    return written;
}
} // namespace kv::Settings
