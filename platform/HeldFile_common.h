// SPDX-License-Identifier: GPL-3.0-or-later
// Inside the platform layer only: the streams of HeldFile.h, the same on
// every system once the system part can read at an offset or write.
#pragma once

#include "platform/HeldFile.h"

#include <functional>

namespace kv::platform::detail
{
/** Reads up to room bytes at offset of an open file: how many came (0 at
    the end), or a negative number when reading failed. */
using ReadAt = std::function<std::int64_t (std::int64_t offset, char* where, std::size_t room)>;

/** A stream over size bytes read through readAt, from offset 0. */
std::unique_ptr<juce::InputStream> makeReadAtStream (std::int64_t size, ReadAt readAt);

/** Writes all of the bytes into an open file; false when that failed. */
using WriteAll = std::function<bool (const char* data, std::size_t count)>;

/** A stream that writes through writeAll and calls close once at its end. */
std::unique_ptr<juce::OutputStream> makeWriteAllStream (WriteAll writeAll, std::function<void()> close);
} // namespace kv::platform::detail
