// SPDX-License-Identifier: GPL-3.0-or-later
#include "kit/gui/ManagerLaunch.h"

#include "platform/InstallInfo.h"
#include "platform/Process.h"

namespace kv
{
juce::String managerExecutableName()
{
#if JUCE_WINDOWS
    return "Korvale Manager.exe";
#else
    return "Korvale Manager";
#endif
}

// Trimming comes before both checks, so a location of only spaces counts as empty. An empty or
// relative location yields the empty File rather than a path that would depend on the working
// folder.
juce::File managerExecutableIn (const juce::String& installLocation)
{
    const auto folder = installLocation.trim();

    if (folder.isEmpty() || ! juce::File::isAbsolutePath (folder))
        return {};

    return juce::File (folder).getChildFile (managerExecutableName());
}

void launchManagerApp()
{
    const auto program = managerExecutableIn (platform::readInstallInfo().installLocation);

    // The empty-File test covers the cases rejected above. Whatever startDetached returns is
    // ignored, so a failed start is silent.
    if (program != juce::File() && program.existsAsFile())
        platform::startDetached (program, {});
}
} // namespace kv
