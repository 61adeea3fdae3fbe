// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/expander/gui/OpenFolder.h"

#include "platform/Process.h"

namespace kv
{
juce::File folderOpenerProgram()
{
   #if JUCE_WINDOWS
    // On Windows the opener is explorer.exe in the parent folder of the system directory. When
    // that file is missing, the empty File is returned, and openFolderInFileManager treats that as
    // "no opener".
    const auto explorer = juce::File::getSpecialLocation (juce::File::windowsSystemDirectory)
                              .getParentDirectory()
                              .getChildFile ("explorer.exe");
    return explorer.existsAsFile() ? explorer : juce::File();
   #else
    auto path = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    // An unset or empty PATH falls back to a fixed list of standard bin folders, so the search
    // still has somewhere to look.
    if (path.isEmpty())
        path = "/usr/local/bin:/usr/bin:/bin";
    for (const auto& folder : juce::StringArray::fromTokens (path, ":", {}))
    {
        // Only absolute entries: a relative one would depend on the host's current folder.
        if (! juce::File::isAbsolutePath (folder))
            continue;
        const auto candidate = juce::File (folder).getChildFile ("xdg-open");
        if (candidate.existsAsFile() && candidate.hasReadAccess())
            return candidate;
    }
    return {};
   #endif
}

bool openFolderInFileManager (const juce::File& folder)
{
    const auto program = folderOpenerProgram();
    // Nothing is started when there is no opener or when the folder is not an existing directory.
    // The result is also false when startDetached reports anything other than started.
    if (program == juce::File() || ! folder.isDirectory())
        return false;
    return platform::startDetached (program, { folder.getFullPathName() }) == platform::StartStatus::started;
}
} // namespace kv
