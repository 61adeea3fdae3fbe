// SPDX-License-Identifier: GPL-3.0-or-later
#include "HostRunner.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tavro_test
{
// Returns the first parameter whose display name matches exactly, or nullptr; several callers
// dereference the result without checking it.
const HostParameter* HostRun::parameter (const juce::String& name) const
{
    for (const auto& p : parameters)
        if (p.name == name)
            return &p;
    return nullptr;
}

HostRun runHost (const juce::StringArray& args)
{
    // The host executable and the bundle path come from build-time macros, followed by the test's
    // own arguments.
    juce::StringArray command { KORVALE_VST3HOST, KORVALE_TAVRO_BUNDLE };
    command.addArray (args);

    HostRun run;
    juce::ChildProcess child;
    // A start failure is recorded as a non-fatal failure, and the run is returned with no output
    // or parameters.
    if (! child.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
    {
        ADD_FAILURE() << "cannot start " << KORVALE_VST3HOST;
        return run;
    }
    // Output is read until the child closes it, then the exit code is collected after a wait of up
    // to two minutes.
    run.output = child.readAllProcessOutput();
    child.waitForProcessToFinish (120000);
    run.exitCode = (int) child.getExitCode();

    for (const auto& line : juce::StringArray::fromLines (run.output))
    {
        // Splits on tabs only, with no quote characters, so cells are taken literally; lines with
        // two cells become fields, with a later line overwriting an earlier one.
        const auto cells = juce::StringArray::fromTokens (line, "\t", "");
        if (cells.size() == 8 && cells[0] == "param")
        {
            HostParameter p;
            p.index = cells[1].getIntValue();
            p.vst3Id = cells[2];
            p.name = cells[3];
            p.value = cells[4].getFloatValue();
            p.text = cells[5];
            p.defaultValue = cells[6].getFloatValue();
            // A listing starts again at index 0, so when a run prints the parameters more than
            // once only the last listing is kept.
            if (p.index == 0)
                run.parameters.clear();
            run.parameters.push_back (p);
        }
        else if (cells.size() == 2)
            run.fields[cells[0]] = cells[1];
    }
    return run;
}

namespace
{
/** A new folder that no other process can be handed at the same time (ctest
    runs the test cases as parallel processes). */
juce::File makeUniqueFolder()
{
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tavro-e2e-XXXXXX").getFullPathName().toStdString();
    // mkdtemp replaces the XXXXXX in the buffer in place and creates the folder; on failure an
    // empty File is returned, which the constructor reports.
    if (::mkdtemp (pattern.data()) == nullptr)
        return {};
    return juce::File (juce::String (pattern));
}
} // namespace

TempFolder::TempFolder() : folder (makeUniqueFolder())
{
    EXPECT_TRUE (folder.isDirectory()) << "no temporary folder";
}

TempFolder::~TempFolder() { folder.deleteRecursively(); }
} // namespace tavro_test
