// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/RegularFile_common.h"

namespace kv::platform::detail
{
ReadResult readAtMost (std::int64_t reportedSize, std::int64_t maxBytes, juce::MemoryBlock& destination,
                       const ReadSome& readSome)
{
    if (reportedSize > maxBytes)
        return ReadResult::tooLarge;

    // The file may grow while it is read: read at most one byte past the limit.
    juce::MemoryBlock data ((size_t) maxBytes + 1);
    size_t total = 0;
    for (;;)
    {
        const auto got = readSome (static_cast<char*> (data.getData()) + total, data.getSize() - total);
        if (got < 0)
            return ReadResult::failed;
        if (got == 0)
            break;
        total += (size_t) got;
        if (total > (size_t) maxBytes)
            return ReadResult::tooLarge;
    }
    data.setSize (total);
    destination.swapWith (data);
    return ReadResult::ok;
}
} // namespace kv::platform::detail
