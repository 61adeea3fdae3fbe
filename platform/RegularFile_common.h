// SPDX-License-Identifier: GPL-3.0-or-later
// Inside the platform layer only: what readRegularFile does the same way on
// every system, once the system part has opened the file and checked that
// it is a regular one.
#pragma once

#include "platform/RegularFile.h"

#include <functional>

namespace kv::platform::detail
{
/** Reads some of the open file into the room at where: how many bytes came
    (0 at the end of the file), or a negative number when reading failed. */
using ReadSome = std::function<std::int64_t (char* where, std::size_t room)>;

/** Reads the rest of an open regular file whose size the system reported:
    tooLarge when that size or what is really read passes maxBytes, failed
    when a read fails; destination holds the content only on ok.
    [any thread; blocking file system call] */
ReadResult readAtMost (std::int64_t reportedSize, std::int64_t maxBytes, juce::MemoryBlock& destination,
                       const ReadSome& readSome);
} // namespace kv::platform::detail
