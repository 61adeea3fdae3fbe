// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace kv::platform
{
enum class ReadResult
{
    ok,
    notRegular, // missing, or not a regular file
    tooLarge,   // more than maxBytes
    failed      // cannot be opened or read
};

/** Reads a whole regular file of at most maxBytes into destination. Never
    opens anything but a regular file, so a name that leads to a pipe or a
    device cannot block the caller. [any thread; blocking file system call] */
ReadResult readRegularFile (const juce::File& file, std::int64_t maxBytes, juce::MemoryBlock& destination);
} // namespace kv::platform
