// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <ostream>

namespace korvale::host
{
/** Exit codes of the console host. */
enum ExitCode
{
    exitOk = 0,
    exitUsage = 1,        // bad command line
    exitLoadFailed = 2,   // no plug-in in the bundle, or it could not be created
    exitFileError = 3,    // a WAV or state file could not be read or written
    exitBadParameter = 4, // unknown parameter id or unreadable value
    exitLayoutRefused = 5, // the plug-in refused the requested bus layout
    exitCheckFailed = 6    // --check found problems
};

/** The usage text printed by --help and on usage errors. */
juce::String usageText();

/** Runs one command line (without the program name): loads the bundle and
    performs the actions in their order. Must run on the message thread.
    [message thread] */
int runHostCommandLine (const juce::StringArray& args, std::ostream& out, std::ostream& err);
} // namespace korvale::host
