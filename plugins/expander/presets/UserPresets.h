// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "plugins/expander/presets/PresetFile.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

namespace korvale
{
/** A preset's value mapped onto its parameter, checked and ready to set. */
struct ResolvedPresetValue
{
    juce::RangedAudioParameter* parameter = nullptr;
    std::atomic<float>* raw = nullptr;
    float normalised = 0.0f;
    float plain = 0.0f;
};

/** What a preset file looked like when the user last saw it. Any rewrite or
    replace changes at least one field (the file system's own clock and file
    number are used, not JUCE's whole-second times). */
struct PresetFileStamp
{
    bool exists = false;
    std::int64_t size = 0;
    std::int64_t modificationTime = 0;   // ms since 1970
    std::int64_t modificationTimeNs = 0; // ns since 1970
    std::uint64_t fileId = 0;            // inode or file index
    std::uint64_t volumeId = 0;

    bool operator== (const PresetFileStamp& o) const noexcept
    {
        return exists == o.exists && size == o.size && modificationTime == o.modificationTime
               && modificationTimeNs == o.modificationTimeNs && fileId == o.fileId && volumeId == o.volumeId;
    }
    bool operator!= (const PresetFileStamp& o) const noexcept { return ! operator== (o); }
};

enum class PresetSaveStatus
{
    saved = 0,
    nameExists = 1,
    changedOnDisk = 2,
    failed = 3
};

struct PresetSaveResult
{
    PresetSaveStatus status = PresetSaveStatus::failed;
    juce::String message;
    juce::String name;
};

/** The plug-in's user presets: one XML file per preset in a per-user folder
    shared by every instance and host, plus which preset is current (also
    across a host's save and restore of the state, property "userPreset").
    Files are touched on the message thread only; writeState, readState and
    clearCurrentPreset may run on the host's state thread. */
class UserPresets : public juce::AsyncUpdater
{
public:
    UserPresets (juce::AudioProcessorValueTreeState& state, const juce::String& pluginId, const juce::String& version);
    ~UserPresets() override;

    /** Run after a successful save or apply. [message thread] */
    std::function<void()> onPresetApplied;

    /** The family's presets folder: the override, else the user's application
        data folder / Halvercoast / Korvale / Presets. [any thread] */
    static juce::File getPresetsFolder();
    /** The empty file switches the override off. [any thread] */
    static void setPresetsFolderOverride (const juce::File& folder);

    const juce::String& getPluginId() const noexcept { return pluginId; }
    /** The folder that holds this plug-in's presets. [any thread] */
    juce::File getPluginFolder() const;

    static juce::String cleanPresetName (const juce::String& typed);
    /** The file of a name inside the plug-in folder, or the empty file when
        the name cannot address one there. [any thread] */
    juce::File presetFile (const juce::String& name) const;

    /** [message thread] */
    juce::StringArray listPresets() const;
    PresetFileStamp getFileStamp (const juce::String& name) const;
    juce::Result loadPreset (const juce::String& name, std::vector<PresetValue>& values) const;
    juce::Result resolvePresetValues (const std::vector<PresetValue>& values,
                                      std::vector<ResolvedPresetValue>& resolved) const;
    std::pair<PresetSaveStatus, juce::String> writePresetFile (const juce::String& name,
                                                                const std::vector<PresetValue>& values,
                                                                const std::optional<PresetFileStamp>& expected) const;
    PresetSaveResult saveAs (const juce::String& typed, const std::optional<PresetFileStamp>& expected = std::nullopt);
    juce::Result applyPreset (const juce::String& name);
    juce::Result deletePreset (const juce::String& name);

    /** The current preset while every parameter still holds its value. [any thread] */
    juce::String getCurrentPresetName() const;
    /** [any thread] */
    void clearCurrentPreset();
    /** [any thread; no file access] */
    void writeState (juce::ValueTree& state) const;
    void readState (const juce::ValueTree& state);
    /** Confirms a restored preset name against its file. [message thread] */
    bool resolvePendingPreset();

    /** Runs resolvePendingPreset. [message thread] */
    void handleAsyncUpdate() override;

private:
    bool snapshotMatches (const std::vector<ResolvedPresetValue>& values) const noexcept;

    juce::AudioProcessorValueTreeState& state;
    const juce::String pluginId;
    const juce::String version;

    juce::CriticalSection lock;
    juce::String currentName;
    juce::String pendingName;
    std::vector<ResolvedPresetValue> snapshot;

    JUCE_DECLARE_NON_COPYABLE (UserPresets)
};
} // namespace korvale
