// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/HostRunner.h"

#include "support/ChildRun.h"

#include <gtest/gtest.h>

namespace kvtest
{
// Compares each whole line's cells, so a line with extra or fewer cells does not match.
bool HostRun::hasLine (const juce::StringArray& cells) const
{
    for (const auto& l : lines)
        if (l == cells)
            return true;
    return false;
}

// Looks only in the last listing and returns the first match; the pointer stays valid while this
// HostRun lives and its parameters are not changed.
const HostParameter* HostRun::parameter (const juce::String& name) const
{
    for (const auto& p : parameters)
        if (p.name == name)
            return &p;
    return nullptr;
}

// The argument vector is the host tool, then the bundle path, then args. A run killed at the
// deadline fails the test, but what it printed is still parsed.
HostRun runHost (const juce::File& bundle, const juce::StringArray& args)
{
    std::vector<std::string> command { KORVALE_VST3HOST, bundle.getFullPathName().toStdString() };
    for (const auto& a : args)
        command.push_back (a.toStdString());

    HostRun run;
    const auto child = runChild (std::move (command), hostRunDeadlineMs);
    if (! child.started)
    {
        ADD_FAILURE() << "cannot start " << KORVALE_VST3HOST;
        return run;
    }
    if (child.timedOut)
        ADD_FAILURE() << KORVALE_VST3HOST << ": " << child.describe();
    run.output = juce::String::fromUTF8 (child.output.data(), (int) child.output.size());
    // A host ended by a signal gets signalExitBase plus that signal (SIGSEGV, 11, gives 267), so
    // it never reads as an exit status; a timed-out run keeps -1.
    if (child.ended)
        run.exitCode = child.exited ? child.exitCode : HostRun::signalExitBase + child.signal;

    for (const auto& line : juce::StringArray::fromLines (run.output))
    {
        const auto cells = juce::StringArray::fromTokens (line, "\t", "");
        run.lines.push_back (cells);

        // A parameter line has eight cells; the eighth is not read.
        if (cells.size() == 8 && cells[0] == "param")
        {
            HostParameter p;
            p.index = cells[1].getIntValue();
            p.vst3Id = cells[2];
            p.name = cells[3];
            p.valueText = cells[4];
            p.value = cells[4].getFloatValue();
            p.text = cells[5];
            p.defaultValue = cells[6].getFloatValue();
            // Each listing starts at index 0.
            if (p.index == 0 || run.parameterListings.empty())
                run.parameterListings.emplace_back();
            run.parameterListings.back().push_back (p);
        }
        else if (cells.size() == 2)
            run.fields[cells[0]] = cells[1];
    }

    if (! run.parameterListings.empty())
        run.parameters = run.parameterListings.back();
    return run;
}

// The matching lines are kept whole, tabs included, not split into cells.
juce::StringArray parameterLines (const juce::String& output)
{
    juce::StringArray lines;
    for (const auto& line : juce::StringArray::fromLines (output))
        if (line.startsWith ("param\t"))
            lines.add (line);
    return lines;
}
} // namespace kvtest
