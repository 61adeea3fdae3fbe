// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Paths.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv::platform
{
juce::File machineDataFolder()
{
    // JUCE's commonApplicationDataDirectory is /opt on Linux; machine-wide
    // variable data belongs under /var/lib.
    const auto root = machineRootOverride();
    const auto base = root == juce::File() ? juce::File ("/var/lib") : root.getChildFile ("var/lib");
    return base.getChildFile ("Halvercoast").getChildFile ("Korvale");
}

juce::File userDataFolder()
{
    const auto value = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    const auto base = value.isNotEmpty() && juce::File::isAbsolutePath (value)
                          ? juce::File (value)
                          : juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    return base.getChildFile ("Halvercoast").getChildFile ("Korvale");
}

juce::File userTempFolder()
{
    const auto value = juce::SystemStats::getEnvironmentVariable ("TMPDIR", {});

    if (value.isNotEmpty() && juce::File::isAbsolutePath (value))
        return juce::File (value);

    return juce::File ("/tmp");
}

bool createPrivateFolder (const juce::File& folder)
{
    const auto path = folder.getFullPathName();

    if (::mkdir (path.toRawUTF8(), 0700) != 0 && errno != EEXIST)
        return false;

    // Judge what is there now through a descriptor, so that a link or a swap
    // after the check cannot slip in: O_NOFOLLOW refuses a link as the last
    // part of the path.
    const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);

    if (fd < 0)
        return false;

    struct stat s {};
    bool ok = ::fstat (fd, &s) == 0 && S_ISDIR (s.st_mode) && s.st_uid == ::getuid();

    if (ok && (s.st_mode & 07777) != 0700)
        ok = ::fchmod (fd, 0700) == 0;

    ::close (fd);
    return ok;
}
} // namespace kv::platform
