// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace kv::platform
{
/** Opens file for reading and keeps it open as long as a copy of the
    returned pointer lives; the empty pointer when it cannot be opened.

    Windows: CreateFileW with GENERIC_READ and the share mode
    FILE_SHARE_READ only, so while it is held other programs may read the
    file but cannot write, delete or rename it.
    POSIX has no share modes: the descriptor is read-only and keeps the
    opened file's data alive, but does not stop others from replacing or
    changing it. Callers keep such files in a folder only their user can
    write (see createPrivateFolder). [any thread] */
std::shared_ptr<void> openForRead (const juce::File& file);
} // namespace kv::platform
