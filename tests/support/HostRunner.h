// SPDX-License-Identifier: GPL-3.0-or-later
// The project's console VST3 host run on a built bundle in a child process,
// the way a user runs it, and what it prints, parsed; and the scratch folder
// (support/TempFolder.h) for the files it reads and writes, as JUCE files.
// Shared by the tests that go through the built bundles (tests/tavro,
// tests/expander, tests/vst3_conformance); link support/HostRunner.cpp and
// define KORVALE_VST3HOST.
#pragma once

#include "support/TempFolder.h"

#include <juce_core/juce_core.h>

#include <map>
#include <vector>

namespace kvtest
{
/** One parameter line of a listing ("param", index, VST3 id, name, value,
    value text, default, ...). */
struct HostParameter
{
    int index = -1;
    juce::String vst3Id, name, text;
    juce::String valueText; ///< the value column as printed
    float value = 0.0f, defaultValue = 0.0f;
};

/** The outcome of one run of the host tool. */
struct HostRun
{
    /** A host ended by signal S reports signalExitBase + S, which no exit
        status (0 to 255) can give. */
    static constexpr int signalExitBase = 256;

    int exitCode = -1;   ///< -1: not started, or not ended in time
    juce::String output; ///< standard output and error
    std::vector<juce::StringArray> lines;                    ///< every line, split at tabs
    std::map<juce::String, juce::String> fields;             ///< two-column lines: "name", "latency", ... from --info
    std::vector<std::vector<HostParameter>> parameterListings; ///< every listing (--info, --params), in order
    std::vector<HostParameter> parameters;                   ///< the last listing

    /** Whether a line has exactly these cells. */
    bool hasLine (const juce::StringArray& cells) const;

    /** The parameter of the last listing with this name, or null. */
    const HostParameter* parameter (const juce::String& name) const;
};

/** Runs the host tool on bundle with these arguments (an argument vector, no
    shell), waits up to hostRunDeadlineMs (support/ChildRun.h) for it to end (then kills it, which
    fails the test) and parses what it prints. */
HostRun runHost (const juce::File& bundle, const juce::StringArray& args);

/** The parameter lines ("param\t...") of the host's output, as printed. */
juce::StringArray parameterLines (const juce::String& output);

/** A scratch folder (support/TempFolder.h) as a juce::File. */
inline juce::File folderOf (const TempFolder& temp) { return juce::File (juce::String (temp.path.string())); }

/** A file in a scratch folder. */
inline juce::File fileIn (const TempFolder& temp, const juce::String& name) { return folderOf (temp).getChildFile (name); }
} // namespace kvtest
