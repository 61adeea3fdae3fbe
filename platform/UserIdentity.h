// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

namespace kv::platform
{
/** A short text that names the user this process runs as and is the same
    for every process of that user: the numeric user id on POSIX, the
    account's SID on Windows. It contains only letters, digits and '-', so
    it can be part of a file or lock name. Empty only when the system cannot
    say. [any thread] */
juce::String currentUserKey();
} // namespace kv::platform
