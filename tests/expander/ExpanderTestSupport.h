// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "KneeNoise.h"
#include "plugins/expander/processor/ExpanderProcessor.h"

#include <gtest/gtest.h>

/** A JUCE runtime, a temporary presets folder and a fresh processor. */
class ExpanderFixture : public ::testing::Test
{
protected:
    // createTempFile only picks an unused name, and createDirectory makes it a folder. The presets
    // override is set before the processor exists, so the processor finds its presets there.
    ExpanderFixture()
    {
        folder = juce::File::createTempFile ("kvpresets");
        folder.createDirectory();
        korvale::UserPresets::setPresetsFolderOverride (folder);
        processor = std::make_unique<ExpanderProcessor>();
    }

    ~ExpanderFixture() override
    {
        // The processor goes first, while the override still points at the folder; only then are
        // the override cleared and the folder removed.
        processor.reset();
        korvale::UserPresets::setPresetsFolderOverride ({});
        folder.deleteRecursively();
    }

    void set (const char* id, float plain, ExpanderProcessor* p = nullptr)
    {
        auto* parameter = (p != nullptr ? p : processor.get())->parameters.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        // Converts the plain value to the parameter's 0-to-1 range. If the id is unknown, the
        // assertion returns from this function before anything is set.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }

    float get (const char* id, ExpanderProcessor* p = nullptr)
    {
        // Reads the plain value held by the parameter tree.
        return (p != nullptr ? p : processor.get())->parameters.getRawParameterValue (id)->load();
    }

    juce::File pluginFolder() const { return folder.getChildFile ("expander"); }

    // Declared first, so JUCE is initialised before the constructor body creates the processor and
    // shut down only after the other members are gone.
    juce::ScopedJuceInitialiser_GUI juce;
    juce::File folder;
    std::unique_ptr<ExpanderProcessor> processor;
};
