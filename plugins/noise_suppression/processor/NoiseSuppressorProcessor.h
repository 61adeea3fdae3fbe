// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "kit/dsp/BypassCrossfader.h"
#include "kit/dsp/ListenMixer.h"
#include "kit/dsp/MonitorParameters.h"
#include "kit/dsp/SignalGuard.h"
#include "kit/dsp/StateTakenQuery.h"
#include "plugins/noise_suppression/dsp/ChannelDenoiser.h"
#include "plugins/noise_suppression/processor/AnalysisTap.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>

/** Korvale Tavro: speech denoising on RNNoise with a low cut, sensitivity,
    dry blend and the kit's latency-compensated Bypass and Listen. Reports
    1440 samples of latency at 48 kHz. */
class NoiseSuppressorProcessor : public juce::AudioProcessor, public kv::StateTakenQuery
{
public:
    static constexpr int maxChunk = 1024;
    static constexpr int processedChannels = 2;

    NoiseSuppressorProcessor();
    ~NoiseSuppressorProcessor() override;

    const juce::String getName() const override { return "Korvale Tavro"; }

    /** Re-creates every channel's suppressor, clears the delay lines and bumps
        the tap's generation. A rate kv::servableRate does not keep (1000 Hz
        or less, above kv::maxSampleRate or not a finite number) is run, and
        shown in the editor's header, as 48 kHz. Allocates. [audio thread,
        before processing] */
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}

    /** [audio thread] No allocation, lock or system call. */
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    /** Host bypass: the same path as the "bypass" parameter. [audio thread] */
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool supportsMPE() const override { return false; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorParameter* getBypassParameter() const override { return monitor.bypass; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    /** One program, named: JUCE's VST3 client publishes it in a program
        list, where hosts show its name. */
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int index) override { return index == 0 ? "Default" : juce::String(); }
    void changeProgramName (int, const juce::String&) override {}

    /** The value tree as XML (root "STATE") with the attribute "bypass".
        [message thread] */
    void getStateInformation (juce::MemoryBlock& destination) override;
    /** Reads a blob with root "STATE": parameters (snapped to legal values;
        an entry whose value is not a finite number is skipped) and "bypass"
        restored, "listen" off. Any other blob changes nothing and is not
        taken (lastStateWasTaken). [message thread] */
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool lastStateWasTaken() const override { return stateTaken; }

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** Channel 0's voice probabilities handed over (or skipped) so far.
        [audio thread] */
    uint32_t getVoiceReadCount() const noexcept { return voiceReadCount; }
    /** The denoiser of a processed channel (0 or 1). [audio thread] */
    const ChannelDenoiser& getDenoiser (int channel) const noexcept { return denoisers[(size_t) channel]; }

    juce::AudioProcessorValueTreeState parameters;
    VoiceActivityFifo voiceActivity;

private:
    void handOverVoiceProbabilities (bool editorOpen) noexcept;
    void formListenSignal (const juce::AudioBuffer<float>& buffer, int start, int count, int channels) noexcept;

    std::array<ChannelDenoiser, processedChannels> denoisers;
    kv::FiniteParameter dryBlend, lowCutOn, lowCutHz, lowCutSlope, lowCutDepth, sensitivity;
    uint32_t voiceReadCount = 0;
    kv::BypassCrossfader crossfader;

public:
    AnalysisTap analysisTap;
    kv::MonitorParameters monitor;

private:
    bool hostBypass = false;
    bool prepared = false;
    bool stateTaken = false; // what the last setStateInformation did [its thread]
    kv::ListenMixer listenMixer;
    std::array<std::array<float, maxChunk>, processedChannels> listenSignal {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoiseSuppressorProcessor)
};
