// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <vector>

namespace tavro_test
{
/** One parameter line of the host's listing. */
struct HostParameter
{
    int index = -1;
    juce::String vst3Id, name, text;
    float value = 0.0f, defaultValue = 0.0f;
};

/** The outcome of one run of the host tool. */
struct HostRun
{
    int exitCode = -1;
    juce::String output;
    std::map<juce::String, juce::String> fields; // "name", "latency", ... from --info
    std::vector<HostParameter> parameters;       // from --info / --params (the last listing)

    const HostParameter* parameter (const juce::String& name) const;
};

/** Runs the host tool on the built bundle with these arguments (an argument
    vector, no shell) and parses what it prints. */
HostRun runHost (const juce::StringArray& args);

/** A fresh temporary folder, deleted with the object. */
struct TempFolder
{
    TempFolder();
    ~TempFolder();
    juce::File file (const char* name) const { return folder.getChildFile (name); }
    juce::File folder;
};
} // namespace tavro_test
