// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/expander/presets/UserPresets.h"

#include "kit/text/TextDocuments.h"
#include "platform/CreateNoOverwrite.h"
#include "platform/FileStamp.h"
#include "platform/Paths.h"
#include "platform/RegularFile.h"
#include "plugins/expander/presets/PresetNames.h"

#include <cmath>

namespace korvale
{
namespace
{
// Guards folderOverride, because the override may be set and read from different threads.
juce::CriticalSection& overrideLock()
{
    static juce::CriticalSection l;
    return l;
}

juce::File& folderOverride()
{
    static juce::File f;
    return f;
}

// A raw value holds its target when it lies within 0.01% of plain, scaled by the magnitude of
// plain but never by less than 1. Example: plain -45 allows 0.0045, and plain 0.5 allows 0.0001. A
// null raw pointer never holds.
bool holdsTarget (const ResolvedPresetValue& v) noexcept
{
    return v.raw != nullptr
           && std::fabs (v.raw->load() - v.plain) <= std::max (std::fabs (v.plain), 1.0f) * 0.0001f;
}

juce::Result failure (const char* sentence) { return juce::Result::fail (sentence); }

// The shared generator is not thread-safe; two writers with one temporary
// name would write into each other's file.
juce::File temporaryFileIn (const juce::File& folder)
{
    // Only the shared generator call is locked. The name itself is built outside the lock.
    static juce::CriticalSection randomLock;
    juce::int64 number = 0;
    {
        const juce::ScopedLock sl (randomLock);
        number = juce::Random::getSystemRandom().nextInt64();
    }
    // The leading dot and the ".kvtmp" extension keep this file out of listPresets, which matches
    // only "*.kvpreset".
    return folder.getChildFile ("." + juce::String::toHexString (number) + ".kvtmp");
}
} // namespace

UserPresets::UserPresets (juce::AudioProcessorValueTreeState& s, const juce::String& id, const juce::String& v)
    : state (s), pluginId (id), version (v)
{
}

UserPresets::~UserPresets()
{
    // Stops a queued resolvePendingPreset from running after this object is gone.
    cancelPendingUpdate();
}

//==============================================================================
juce::File UserPresets::getPresetsFolder()
{
    const juce::ScopedLock sl (overrideLock());
    // The empty file means that no override is set.
    if (folderOverride() != juce::File())
        return folderOverride();
    return kv::platform::userDataFolder().getChildFile ("Presets");
}

void UserPresets::setPresetsFolderOverride (const juce::File& folder)
{
    const juce::ScopedLock sl (overrideLock());
    folderOverride() = folder;
}

juce::File UserPresets::getPluginFolder() const
{
    return getPresetsFolder().getChildFile (pluginId);
}

juce::String UserPresets::cleanPresetName (const juce::String& typed)
{
    return korvale::cleanPresetName (typed);
}

juce::File UserPresets::presetFile (const juce::String& name) const
{
    // Names that isUsablePresetName refuses never reach path building.
    if (! isUsablePresetName (name))
        return {};
    // Joined by hand: getChildFile would read a leading "~" as the home folder.
    const auto folder = getPluginFolder();
    const juce::File file (folder.getFullPathName() + juce::File::getSeparatorString() + name + presetExtension);
    // Refuses any name that the path parser would not keep as one direct child of the plug-in
    // folder with exactly this file name.
    if (file.getParentDirectory() != folder || file.getFileName() != name + presetExtension)
        return {};
    return file;
}

juce::StringArray UserPresets::listPresets() const
{
    juce::StringArray names;
    for (const auto& file : getPluginFolder().findChildFiles (juce::File::findFiles, false,
                                                              juce::String ("*") + presetExtension))
    {
        const auto name = file.getFileNameWithoutExtension();
        // Lists only files whose name maps back to the same file through presetFile. Every listed
        // name can therefore be loaded, replaced and deleted.
        if (presetFile (name) == file)
            names.add (name);
    }
    // Sorted ignoring case.
    names.sort (true);
    return names;
}

PresetFileStamp UserPresets::getFileStamp (const juce::String& name) const
{
    const auto file = presetFile (name);
    if (file == juce::File())
        return {};
    const auto id = kv::platform::readFileStamp (file);
    if (! id.exists)
        return {};
    PresetFileStamp stamp;
    stamp.exists = true;
    stamp.size = id.size;
    stamp.modificationTimeNs = id.modificationTimeNs;
    // Milliseconds come from the nanosecond time by integer division. Example: 1,500,000,999 ns
    // gives 1500 ms.
    stamp.modificationTime = id.modificationTimeNs / 1000000;
    stamp.fileId = id.fileId;
    stamp.volumeId = id.volumeId;
    return stamp;
}

//==============================================================================
juce::Result UserPresets::loadPreset (const juce::String& name, std::vector<PresetValue>& values) const
{
    values.clear();
    const auto file = presetFile (name);
    if (file == juce::File())
        return failure ("Not a valid preset name.");

    juce::MemoryBlock data;
    // readRegularFile reports a missing or non-regular file, a file over maxPresetFileBytes, or a
    // failed read. Each case gets its own sentence.
    switch (kv::platform::readRegularFile (file, maxPresetFileBytes, data))
    {
        case kv::platform::ReadResult::ok: break;
        case kv::platform::ReadResult::notRegular: return failure ("The preset file does not exist.");
        case kv::platform::ReadResult::tooLarge: return failure ("The preset file is too large.");
        case kv::platform::ReadResult::failed: return failure ("The preset file cannot be read.");
    }
    return parsePresetFileText (kv::textFromBytes (data.getData(), data.getSize()), pluginId,
                                values);
}

juce::Result UserPresets::resolvePresetValues (const std::vector<PresetValue>& values,
                                               std::vector<ResolvedPresetValue>& resolved) const
{
    resolved.clear();
    // Results build in a local vector and move out only at the end. On failure resolved stays
    // empty, so a bad preset is all or nothing.
    std::vector<ResolvedPresetValue> result;
    // Each ranged parameter of the tree gets one entry. A parameter the preset does not name gets
    // its default value.
    for (auto* p : state.processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (parameter == nullptr || state.getParameter (parameter->paramID) == nullptr)
            continue;

        const auto& range = parameter->getNormalisableRange();
        // The tolerance is the range width times 0.0001, with a width of at least 1. Example:
        // threshold spans -80 to 0, so the tolerance is 0.008. -80.005 is accepted and clamped to
        // -80, while -80.01 is refused.
        const float tolerance = std::max (range.end - range.start, 1.0f) * 0.0001f;
        float target = parameter->getDefaultValue();

        for (const auto& v : values)
        {
            if (v.id != parameter->paramID)
                continue;
            if (! std::isfinite (v.value))
                return juce::Result::fail ("The preset has an invalid value for \"" + v.id + "\". Nothing was changed.");
            if (v.value < range.start - tolerance || v.value > range.end + tolerance)
                return juce::Result::fail ("The preset has a value for \"" + v.id + "\" that is out of range ("
                                           + juce::String (v.value) + ", allowed " + juce::String (range.start)
                                           + " to " + juce::String (range.end) + "). Nothing was changed.");
            // The value is clamped into the range before normalising. A later duplicate id
            // overwrites the target of an earlier one.
            target = juce::jlimit (0.0f, 1.0f,
                                   parameter->convertTo0to1 (juce::jlimit (range.start, range.end, v.value)));
        }

        // plain is the normalised target converted back through the parameter. holdsTarget
        // compares it with the raw value once the parameter is set.
        result.push_back ({ parameter, state.getRawParameterValue (parameter->paramID), target,
                            parameter->convertFrom0to1 (target) });
    }
    resolved = std::move (result);
    return juce::Result::ok();
}

//==============================================================================
std::pair<PresetSaveStatus, juce::String>
UserPresets::writePresetFile (const juce::String& name, const std::vector<PresetValue>& values,
                              const std::optional<PresetFileStamp>& expected) const
{
    using S = PresetSaveStatus;
    const auto target = presetFile (name);
    if (target == juce::File())
        return { S::failed, "Not a valid preset name." };

    // A failed createDirectory is fatal only if the folder still does not exist afterwards.
    const auto folder = target.getParentDirectory();
    // Another instance may create the folder at the same moment.
    if (folder.createDirectory().failed() && ! folder.isDirectory())
        return { S::failed, "The presets folder cannot be created." };

    // A new name (or one the user saw free) must never replace anything.
    const bool createNew = ! expected.has_value() || ! expected->exists;
    // Without expected, this is a plain new save, and an existing file or a dangling link blocks
    // it. An expected stamp with exists false skips this check. The final move still refuses to
    // overwrite.
    if (! expected.has_value() && (target.exists() || target.isSymbolicLink()))
        return { S::nameExists, "A preset with this name already exists." };

    const auto text = presetFileText (pluginId, version, values);
    // The pointer stays valid only while text lives, which covers the write below.
    const auto bytes = text.toRawUTF8();
    const auto numBytes = text.getNumBytesAsUTF8();

    const auto tempFile = temporaryFileIn (folder);
    // The temporary file and the target are in the same folder.
    const juce::TemporaryFile temporary (target, tempFile); // deletes the temporary file on every way out

    {
        // The scope closes the stream before the size check and the move, so the file is flushed
        // and closed by then.
        juce::FileOutputStream out (tempFile, 16384);
        if (! out.openedOk())
            return { S::failed, "The preset cannot be written: " + out.getStatus().getErrorMessage() };
        // Writing starts at byte 0 of an emptied file, so only the new text ends up in it.
        const bool written = out.setPosition (0) && out.truncate().wasOk() && out.write (bytes, numBytes);
        out.flush();
        if (! written || out.getStatus().failed())
            return { S::failed, "The preset cannot be written: " + out.getStatus().getErrorMessage() };
    }
    // A size that differs from the text length catches a short write, for example when the disk is
    // full.
    if (tempFile.getSize() != (juce::int64) numBytes)
        return { S::failed, "The preset cannot be written (the disk may be full)." };

    // The stamp is compared after the slow write, just before the replace, so that changes made in
    // the meantime are caught. A file that has appeared under a name the user saw free also
    // changes the stamp.
    if (expected.has_value() && getFileStamp (name) != *expected)
        return { S::changedOnDisk, "The preset changed on disk while you were deciding." };

    if (! createNew)
    {
        // When the user saw an existing file, it is replaced. On failure the old file is left as
        // it was.
        if (! kv::platform::replaceFile (tempFile, target))
            return { S::failed, "The preset file cannot be replaced. It may be read-only or open in another program. "
                                "The old preset is unchanged." };
        return { S::saved, {} };
    }

    // The move refuses to take a name that already exists, so a new preset never replaces a file.
    switch (kv::platform::moveWithoutOverwrite (tempFile, target))
    {
        case kv::platform::MoveResult::moved:
            return { S::saved, {} };
        case kv::platform::MoveResult::nameExists:
            // The user saw the name free: someone else has taken it since.
            if (expected.has_value())
                return { S::changedOnDisk, "The preset changed on disk while you were deciding." };
            return { S::nameExists, "A preset with this name already exists." };
        case kv::platform::MoveResult::failed:
            break;
    }
    // A failed move while the target now exists is reported as a taken name.
    if (target.exists())
        return { S::nameExists, "A preset with this name already exists." };
    return { S::failed, "The preset file cannot be created." };
}

PresetSaveResult UserPresets::saveAs (const juce::String& typed, const std::optional<PresetFileStamp>& expected)
{
    PresetSaveResult result;
    // The name is cleaned here, so saveAs accepts raw typed text. "Custom" is refused in any
    // letter case.
    result.name = cleanPresetName (typed);
    if (result.name.isEmpty())
    {
        result.message = "The name has no usable characters.";
        return result;
    }
    if (result.name.equalsIgnoreCase ("Custom"))
    {
        result.message = "\"Custom\" is the label for unsaved settings; choose another name.";
        return result;
    }

    std::vector<PresetValue> values;
    // Stores the plain value of each ranged parameter in the tree, taken from its current
    // normalised value.
    for (auto* p : state.processor.getParameters())
        if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (state.getParameter (parameter->paramID) != nullptr)
                values.push_back ({ parameter->paramID, parameter->convertFrom0to1 (parameter->getValue()) });

    std::tie (result.status, result.message) = writePresetFile (result.name, values, expected);
    if (result.status != PresetSaveStatus::saved)
        return result;

    std::vector<ResolvedPresetValue> resolved;
    // Resolves the values just written, so that the snapshot matches the parameters as they are
    // now. The result is not checked.
    resolvePresetValues (values, resolved);
    {
        // The name, the pending name and the snapshot change together under the lock. Readers on
        // the state thread therefore never see a mixed set.
        const juce::ScopedLock sl (lock);
        currentName = result.name;
        pendingName.clear();
        snapshot = std::move (resolved);
    }
    // The callback runs after the lock is released.
    if (onPresetApplied)
        onPresetApplied();
    return result;
}

juce::Result UserPresets::applyPreset (const juce::String& name)
{
    std::vector<PresetValue> values;
    if (auto loaded = loadPreset (name, values); loaded.failed())
        return loaded;
    std::vector<ResolvedPresetValue> resolved;
    if (auto checked = resolvePresetValues (values, resolved); checked.failed())
        return checked;

    // Parameters are set only after the whole preset has loaded and passed the range checks, so a
    // refused preset changes nothing.
    for (const auto& r : resolved)
        r.parameter->setValueNotifyingHost (r.normalised);

    {
        const juce::ScopedLock sl (lock);
        currentName = name;
        pendingName.clear();
        snapshot = std::move (resolved);
    }
    if (onPresetApplied)
        onPresetApplied();
    return juce::Result::ok();
}

juce::Result UserPresets::deletePreset (const juce::String& name)
{
    const auto file = presetFile (name);
    if (file == juce::File() || ! file.existsAsFile())
        return failure ("The preset file does not exist.");
    if (! file.deleteFile())
        return failure ("The preset file cannot be deleted.");

    // The current or pending name is forgotten only when it names the deleted preset.
    const juce::ScopedLock sl (lock);
    if (currentName == name)
    {
        currentName.clear();
        snapshot.clear();
    }
    if (pendingName == name)
        pendingName.clear();
    return juce::Result::ok();
}

//==============================================================================
bool UserPresets::snapshotMatches (const std::vector<ResolvedPresetValue>& values) const noexcept
{
    // An empty vector matches.
    for (const auto& v : values)
        if (! holdsTarget (v))
            return false;
    return true;
}

juce::String UserPresets::getCurrentPresetName() const
{
    const juce::ScopedLock sl (lock);
    // The name is reported only while every parameter still holds its snapshot value. Moving a
    // control hides the name without clearing it, so moving it back shows the name again.
    if (currentName.isNotEmpty() && snapshotMatches (snapshot))
        return currentName;
    return {};
}

void UserPresets::clearCurrentPreset()
{
    const juce::ScopedLock sl (lock);
    currentName.clear();
    pendingName.clear();
    snapshot.clear();
}

void UserPresets::writeState (juce::ValueTree& tree) const
{
    // One look under the lock: a restored preset that is being checked right
    // now is either still pending or already current, never neither.
    juce::String name;
    {
        const juce::ScopedLock sl (lock);
        // getCurrentPresetName takes the same lock again. juce::CriticalSection is re-entrant, so
        // this is allowed.
        name = getCurrentPresetName();
        if (name.isEmpty())
            name = pendingName;
    }
    if (name.isNotEmpty())
        tree.setProperty ("userPreset", name, nullptr);
    else
        tree.removeProperty ("userPreset", nullptr);
}

void UserPresets::readState (const juce::ValueTree& tree)
{
    {
        // Cleared first, so a restored state without "userPreset" leaves no preset current.
        const juce::ScopedLock sl (lock);
        currentName.clear();
        pendingName.clear();
        snapshot.clear();
    }
    const auto name = tree.getProperty ("userPreset").toString();
    if (name.isEmpty())
        return;
    {
        // Only the name is stored here, because this may run on the host's state thread. The file
        // is read later on the message thread, through triggerAsyncUpdate.
        const juce::ScopedLock sl (lock);
        pendingName = name;
    }
    triggerAsyncUpdate();
}

bool UserPresets::resolvePendingPreset()
{
    juce::String name;
    {
        const juce::ScopedLock sl (lock);
        name = pendingName;
        // With nothing pending, reports whether a preset is already current.
        if (name.isEmpty())
            return currentName.isNotEmpty();
    }

    // The name stays pending while its file is read, so that a state saved
    // meanwhile still names it.
    std::vector<PresetValue> values;
    std::vector<ResolvedPresetValue> resolved;
    // The restored name is confirmed only if its file loads, resolves, and every parameter already
    // holds the file's values.
    const bool matches = loadPreset (name, values).wasOk() && resolvePresetValues (values, resolved).wasOk()
                         && snapshotMatches (resolved);

    const juce::ScopedLock sl (lock);
    // A new readState, apply, save or delete changes or clears pendingName. In that case this
    // result is dropped.
    if (pendingName != name) // a newer state arrived meanwhile and is resolved on its own
        return false;
    pendingName.clear();
    if (! matches)
        return false;
    // A current name that is already set is kept. Only an empty one takes the restored preset.
    if (currentName.isEmpty())
    {
        currentName = name;
        snapshot = std::move (resolved);
    }
    return true;
}

void UserPresets::handleAsyncUpdate()
{
    // The return value is not needed here.
    resolvePendingPreset();
}
} // namespace korvale
