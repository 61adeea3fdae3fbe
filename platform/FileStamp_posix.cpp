// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileStamp.h"

#include <sys/stat.h>

namespace kv::platform
{
FileStamp readFileStamp (const juce::File& file)
{
    FileStamp stamp;
    struct stat info {};

    // stat follows links. A folder, FIFO or anything else that is not a regular file returns the
    // default missing stamp.
    if (file.getFullPathName().isEmpty() || ::stat (file.getFullPathName().toRawUTF8(), &info) != 0
        || ! S_ISREG (info.st_mode))
        return stamp;

#if defined(__APPLE__)
    const auto& modified = info.st_mtimespec;
#else
    const auto& modified = info.st_mtim;
#endif
    stamp.exists = true;
    // Whole seconds become nanoseconds before the fraction is added: tv_sec 2 and tv_nsec 5 give
    // 2000000005.
    stamp.modificationTimeNs = (juce::int64) modified.tv_sec * 1000000000 + (juce::int64) modified.tv_nsec;
    stamp.size = (juce::int64) info.st_size;
    stamp.fileId = (juce::uint64) info.st_ino;
    stamp.volumeId = (juce::uint64) info.st_dev;
    return stamp;
}
} // namespace kv::platform
