// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

namespace kv
{
/** The Manager's program file: "Korvale Manager.exe" on Windows and
    "Korvale Manager" elsewhere. */
juce::String managerExecutableName();

/** The Manager's program in the folder the installer recorded: that folder's
    child managerExecutableName() when the trimmed location is an absolute
    path (juce::File::isAbsolutePath), else the empty File. Whether it exists
    is not checked here. [any thread] */
juce::File managerExecutableIn (const juce::String& installLocation);

/** Starts the Manager without arguments from the recorded install location,
    detached (never waited for, never left as a zombie) and never through a
    shell, so no text in the recorded path can run as a command. Does
    nothing when no location is recorded, the location is relative or the
    program is missing; a failed start is not reported. [message thread] */
void launchManagerApp();
} // namespace kv
