// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

namespace kv
{
/** The program that shows a folder in the system's file manager: explorer on
    Windows, "xdg-open" found on PATH elsewhere; the empty file when none is
    found. [any thread] */
juce::File folderOpenerProgram();

/** Shows the folder in the file manager: the opener is started detached with
    the folder as its one argument (an argument vector, never a shell).
    True when the opener was started. [message thread] */
bool openFolderInFileManager (const juce::File& folder);
} // namespace kv
