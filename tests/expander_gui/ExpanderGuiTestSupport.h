// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "KitTestSupport.h"
#include "plugins/expander/processor/ExpanderProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace xpdtest
{
/** A mouse event on the component at the position, as JUCE's mouse handling
    would deliver it (main mouse source, left button when pressed). */
juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position, bool pressed, int clicks = 1);

/** A frame with linear peaks from dB values, mean squares from the peaks. */
MeterFrame frameOf (float inputDb, float outputDb, float reductionDb);

/** Counts the gestures and value changes a processor reports to its host. */
struct HostListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.programChanged)
            ++programChanges;
    }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begins; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ends; }

    int changes = 0, begins = 0, ends = 0, programChanges = 0;
};

/** The default palette, a temporary presets folder and a fresh processor. */
class ProcessorFixture : public kvtest::FreshPaletteTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    void set (const char* id, float plain);
    float get (const char* id) const;
    juce::File pluginFolder() const { return folder.getChildFile ("expander"); }

    juce::File folder;
    std::unique_ptr<ExpanderProcessor> processor;
};
} // namespace xpdtest
