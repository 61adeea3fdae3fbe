// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "kit/dsp/MonitorParameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>

namespace kvtest
{
/** The smallest processor that carries the kit's "bypass" and "listen". */
class MonitorProcessorStub : public juce::AudioProcessor
{
public:
    // The parameters are added while the stub is being built, so they exist before a test attaches
    // a listener or reads them by index.
    MonitorProcessorStub() { monitor.addTo (*this); }

    const juce::String getName() const override { return "Stub"; }
    // The audio and program callbacks do nothing, so a test sees only parameter traffic and no
    // side effects of processing.
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    // No state is written or read, so nothing carries over from one stub to another.
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    kv::MonitorParameters monitor;
};

/** What a host sees of the parameters: gestures and value changes per index. */
struct HostRecorder : public juce::AudioProcessorListener
{
    // Counts every value change per parameter index and keeps the newest value, whether or not a
    // gesture is open.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        ++changes[index];
        lastValue[index] = value;
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    // Stores the change count at the moment the gesture opens; the matching end turns it into a
    // difference. A second begin before an end overwrites that stored count.
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        ++begins[index];
        open[index] = true;
        changesInsideGesture[index] = changes[index];
    }
    // Example: begin with changes[3] at 2 stores 2; two changes bring it to 4; end stores 4 - 2 =
    // 2. An end without a begin starts from 0 and stores the whole count.
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        ++ends[index];
        open[index] = false;
        changesInsideGesture[index] = changes[index] - changesInsideGesture[index];
    }

    // std::map's operator[] creates a zero entry on first use, so an index that no callback has
    // touched is simply absent.
    std::map<int, int> begins, ends, changes, changesInsideGesture;
    std::map<int, float> lastValue;
    std::map<int, bool> open;
};
} // namespace kvtest
