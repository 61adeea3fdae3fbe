// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileLock.h"

#include <fcntl.h>
#include <unistd.h>

namespace kv::platform
{
std::shared_ptr<void> openForRead (const juce::File& file)
{
    // Linux has no share modes: this read-only descriptor cannot keep other
    // processes from writing, deleting or renaming the file (see FileLock.h).
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NOCTTY);

    if (fd < 0)
        return {};

    return std::shared_ptr<void> (new int (fd), [] (void* p)
    {
        auto* descriptor = static_cast<int*> (p);
        ::close (*descriptor);
        delete descriptor;
    });
}
} // namespace kv::platform
