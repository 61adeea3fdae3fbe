// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "kit/dsp/BypassCrossfader.h"
#include "kit/dsp/ListenMixer.h"
#include "kit/dsp/MonitorParameters.h"
#include "kit/dsp/SignalGuard.h"
#include "kit/dsp/StateTakenQuery.h"
#include "plugins/expander/dsp/ExpanderEngine.h"
#include "plugins/expander/presets/UserPresets.h"
#include "plugins/expander/processor/FactoryPrograms.h"
#include "plugins/expander/processor/MeterFifo.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

/** Korvale Expander: a zero-latency downward expander with six programs,
    user presets and a 5 ms meter feed for its editor. */
class ExpanderProcessor : public juce::AudioProcessor, public kv::StateTakenQuery
{
public:
    static constexpr int maxSubBlock = 1024;

    ExpanderProcessor();
    ~ExpanderProcessor() override;

    const juce::String getName() const override { return "Korvale Expander"; }

    /** A rate kv::servableRate does not keep (1000 Hz or less, above
        kv::maxSampleRate or not a finite number) is run, and shown in the
        editor's header, as 48 kHz. [host's choice of thread, never
        concurrent with processing] */
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    /** [audio thread] No allocation, lock or system call. */
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    /** [audio thread] Keeps the expander running; the crossfader passes the input. */
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorParameter* getBypassParameter() const override { return monitor.bypass; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    /** Programs. [message thread or the host's thread] */
    int getNumPrograms() override { return numFactoryPrograms; }
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    /** State blob: the tree as XML plus "program", "bypass", "userPreset" and
        the editor size. A blob that is not one with root "STATE" (in any
        letter case, as hasTagName reads it) changes nothing and is not taken
        (lastStateWasTaken). [message thread or the host's thread] */
    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool lastStateWasTaken() const override { return stateTaken; }

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** Whether the current parameter values equal factory program index. [any thread] */
    bool programMatches (int index) const;
    /** The curve as the transfer view draws it (current, not ramped, values). [any thread] */
    TransferParams getTransferParams() const noexcept;

    void writeEditorSize (juce::ValueTree& state) const;
    void readEditorSize (const juce::ValueTree& state);

    juce::AudioProcessorValueTreeState parameters;

private:
    kv::FiniteParameter threshold, ratio, range, attack, hold, release, knee, detectorLowCut, detectorLowCutHz, link;

public:
    ExpanderEngine engine;

private:
    using Ramp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;
    Ramp thresholdRamp, ratioRamp, kneeRamp, rangeRamp, linkRamp;
    std::array<float, 5> targets {}; // the ramps' targets as read for the block
    bool bypassSwitch = false, listenSwitch = false;
    bool firstBlock = true;

public:
    std::atomic<int> programIndex { 0 };
    korvale::UserPresets userPresets;
    struct EditorSize
    {
        std::atomic<int> width { 0 };
        std::atomic<int> height { 0 };
    } editorSize;

private:
    kv::BypassCrossfader crossfader;

public:
    MeterFifo meterFifo;
    kv::MonitorParameters monitor;

private:
    void readBlockSettings() noexcept;
    void processSubBlock (juce::AudioBuffer<float>& buffer, int start, int length, int n,
                          bool listening, bool metering) noexcept;

    bool hostBypass = false;
    bool stateTaken = false; // what the last setStateInformation did [its thread]
    kv::ListenMixer listenMixer;
    std::array<std::array<float, maxSubBlock>, 2> listenSignal {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExpanderProcessor)
};
