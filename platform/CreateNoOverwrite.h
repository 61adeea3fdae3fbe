// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

namespace kv::platform
{
enum class MoveResult
{
    moved,      // the source now lives under the target name
    nameExists, // something (file, folder, link, even a dangling one) already has the target name
    failed      // any other error; the source is where it was
};

/** Gives the file source the name target without ever replacing anything
    that already has that name. Both must be on the same volume.
    [any thread; blocking file system call] */
MoveResult moveWithoutOverwrite (const juce::File& source, const juce::File& target);

/** Gives the file source the name target in one step, replacing an existing
    file: at every moment the target name holds either the old or the new
    file. A link under either name is renamed or replaced itself, never
    followed, and nothing is ever copied (POSIX: rename; Windows: MoveFileExW
    with MOVEFILE_REPLACE_EXISTING). Returns false (and leaves both alone) on
    failure. [any thread; blocking file system call] */
bool replaceFile (const juce::File& source, const juce::File& target);
} // namespace kv::platform
