// SPDX-License-Identifier: GPL-3.0-or-later
#include "kit/dsp/MonitorParameters.h"

#include <gtest/gtest.h>

namespace
{
struct StubProcessor : juce::AudioProcessor
{
    StubProcessor()
    {
        addParameter (new juce::AudioParameterFloat (juce::ParameterID { "gain", 1 }, "Gain", 0.0f, 1.0f, 0.5f));
        monitor.addTo (*this);
    }
    const juce::String getName() const override { return "stub"; }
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
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    kv::MonitorParameters monitor;
};
} // namespace

TEST (MonitorParameters, BypassThenListenFollowThePluginsOwnParameters)
{
    StubProcessor processor;
    const auto& params = processor.getParameters();
    ASSERT_EQ (params.size(), 3);
    EXPECT_EQ (params[1], processor.monitor.bypass);
    EXPECT_EQ (params[2], processor.monitor.listen);

    EXPECT_EQ (processor.monitor.bypass->getParameterID(), "bypass");
    EXPECT_EQ (processor.monitor.bypass->getName (64), "Bypass");
    EXPECT_TRUE (processor.monitor.bypass->isAutomatable());
    EXPECT_FALSE (processor.monitor.bypass->get());

    EXPECT_EQ (processor.monitor.listen->getParameterID(), "listen");
    EXPECT_EQ (processor.monitor.listen->getName (64), "Listen");
    EXPECT_FALSE (processor.monitor.listen->isAutomatable());
    EXPECT_FALSE (processor.monitor.listen->get());
}
