// SPDX-License-Identifier: GPL-3.0-or-later
// The parts of Paths.h that are the same on every system; the system files
// (Paths_posix.cpp, Paths_windows.cpp) hold the rest.
#include "platform/Paths.h"

namespace kv::platform
{
juce::File updateNoticeFile()
{
    return machineDataFolder().getChildFile ("update.json");
}

juce::File updateDownloadFolder()
{
    return userTempFolder().getChildFile ("Korvale Update");
}
} // namespace kv::platform
