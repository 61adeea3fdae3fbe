// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace korvale::host
{
/** One VST3 plug-in loaded through JUCE's VST3 hosting, driven the way a
    host does: bus layout, prepare, process in blocks, parameters, state.
    Everything runs on the calling thread, which must be the message thread
    (the console host's main thread). */
class PluginHost
{
public:
    PluginHost();
    ~PluginHost();

    /** Loads the first plug-in in the bundle. [message thread] */
    bool load (const juce::String& bundlePath, double sampleRate, int maximumBlock, juce::String& error);

    juce::AudioPluginInstance& instance() { return *plugin; }
    const juce::PluginDescription& description() const { return desc; }

    /** The manufacturer and plug-in codes from the plug-in's class id ("" when
        unknown). [message thread] */
    juce::String manufacturerCode() const;
    juce::String pluginCode() const;

    /** Sets the main input and output to the same channel set (mono or
        stereo); false when the plug-in refuses it. [message thread] */
    bool setLayout (const juce::AudioChannelSet& set);
    /** Asks the plug-in whether it takes this input/output pair, without
        changing the current layout. [message thread] */
    bool supportsLayout (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out);

    /** What the plug-in's VST3 component says of itself, read past JUCE's
        hosting layer the way a validator reads it. */
    struct UnitEntry
    {
        int id = 0, parentId = 0, programListId = 0;
        juce::String name;
    };
    struct ProgramListEntry
    {
        int id = 0, programCount = 0;
        juce::String name;
        juce::StringArray programNames; // "" where the name could not be read
        int unreadNames = 0;
    };
    struct ComponentView
    {
        bool hasUnitInfo = false;
        std::vector<UnitEntry> units;
        std::vector<ProgramListEntry> programLists;
        int latency = -1; // IAudioProcessor::getLatencySamples
    };
    ComponentView inspectComponent();
    static constexpr int noProgramList = -1;

    /** Offers the component a main input and output of this many channels
        (1 mono, 2 stereo) straight through IAudioProcessor, deactivating it
        first. Returns whether it took them; held* are the channel counts
        that its arrangements then hold and busInfo* those its bus info
        gives. [message thread] */
    struct Offer
    {
        bool accepted = false;
        int heldIn = -1, heldOut = -1, busInfoIn = -1, busInfoOut = -1;
    };
    Offer offerArrangement (int inputChannels, int outputChannels);

    /** (Re)starts processing at this rate and maximum block. [message thread] */
    void prepare (double sampleRate, int maximumBlock);
    bool isPrepared() const noexcept { return prepared; }
    double sampleRate() const noexcept { return rate; }

    /** The parameter whose VST3 id is this number or JUCE's hash of this id
        text; null when none. [message thread] */
    juce::AudioProcessorParameter* findParameter (const juce::String& id) const;
    static juce::String vst3IdFor (const juce::String& parameterId);

    /** Sets a normalised value and hands it to the plug-in at once (a
        zero-length process call, as hosts do to flush parameters). */
    void setParameter (juce::AudioProcessorParameter& parameter, float normalisedValue);

    /** Processes the input through the plug-in in blocks whose sizes cycle
        through blockSizes. Input channel c feeds bus channel c, a mono file
        feeds every input channel. [message thread, acting as audio thread] */
    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input, const std::vector<int>& blockSizes);

    /** The host's state blob (JUCE's "VST3PluginState"). */
    juce::MemoryBlock saveState();
    void loadState (const juce::MemoryBlock& blob);
    /** The plug-in component's own state bytes, unwrapped from or wrapped
        into the host's blob. */
    bool saveComponentState (juce::MemoryBlock& result);
    void loadComponentState (const juce::MemoryBlock& bytes);

private:
    void flushParameters();

    juce::AudioPluginFormatManager formats;
    juce::PluginDescription desc;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    bool prepared = false;
    double rate = 48000.0;
    int maxBlock = 512;
};
} // namespace korvale::host
