// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

namespace kv::platform
{
/** What identifies one version of a file on disk: its modification time to
    the finest step the file system keeps, its size, and which file it is
    (inode and device on POSIX, file index and volume serial on Windows).
    Two writes within the same second, of the same size, still give different
    stamps: either the time moves on or a replaced file is a new inode.
    A missing file has exists == false and -1 for time and size. */
struct FileStamp
{
    bool exists = false;
    juce::int64 modificationTimeNs = -1; ///< Only meaningful to compare with another stamp of this platform.
    juce::int64 size = -1;
    juce::uint64 fileId = 0;
    juce::uint64 volumeId = 0;

    bool operator== (const FileStamp& other) const noexcept
    {
        return exists == other.exists && modificationTimeNs == other.modificationTimeNs && size == other.size
               && fileId == other.fileId && volumeId == other.volumeId;
    }

    bool operator!= (const FileStamp& other) const noexcept { return ! operator== (other); }
};

/** Reads the stamp of a file without opening it for reading (links are
    followed). A folder or anything that cannot be queried counts as missing.
    [any thread] */
FileStamp readFileStamp (const juce::File& file);
} // namespace kv::platform
