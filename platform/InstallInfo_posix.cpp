// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/InstallInfo.h"

#include "platform/Paths.h"
#include "platform/Utf8.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv::platform
{
namespace
{
// The cap on the file's size; the read buffer below holds one byte more so that a file that grew
// after the fstat check is caught.
constexpr size_t maxInstallInfoBytes = 4096;

/** The whole file when it is a regular file (not a link) that only root, or
    under the test root also the current user, can change. */
bool readTrustedFile (const juce::File& file, bool allowCurrentUser, juce::String& text)
{
    // O_NOFOLLOW refuses a link as the last part of the path, and O_NONBLOCK keeps the open from
    // waiting when a FIFO sits at that name.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);

    if (fd < 0)
        return false;

    struct stat s {};
    // The owner, type and mode checks run through fstat on the open descriptor, so they judge the
    // very file that is then read.
    const bool ownerOk = ::fstat (fd, &s) == 0
                         && (s.st_uid == 0 || (allowCurrentUser && s.st_uid == ::getuid()));
    bool ok = ownerOk && S_ISREG (s.st_mode) && (s.st_mode & (S_IWGRP | S_IWOTH)) == 0
              && (size_t) s.st_size <= maxInstallInfoBytes;

    if (ok)
    {
        char buffer[maxInstallInfoBytes + 1];
        size_t total = 0;

        for (;;)
        {
            // A read may return fewer bytes than asked, so the loop adds them up until end of file
            // (0) or an error (negative).
            const auto got = ::read (fd, buffer + total, sizeof (buffer) - total);

            if (got < 0)
            {
                ok = false;
                break;
            }

            if (got == 0)
                break;

            total += (size_t) got;

            // With up to 4097 bytes read, a total above 4096 means the file grew past the limit,
            // and the whole read is refused.
            if (total > maxInstallInfoBytes)
            {
                ok = false;
                break;
            }
        }

        // Only well-formed UTF-8 becomes a String (JUCE's string functions
        // step past the end of a character cut short).
        ok = ok && isWellFormedUtf8 (buffer, total);

        if (ok)
            text = juce::String::fromUTF8 (buffer, (int) total);
    }

    ::close (fd);
    return ok;
}
} // namespace

// With a test root R this gives R/etc/Halvercoast/Korvale/install.conf, otherwise
// /etc/Halvercoast/Korvale/install.conf.
juce::File installInfoFile()
{
    const auto root = machineRootOverride();
    const auto etc = root == juce::File() ? juce::File ("/etc") : root.getChildFile ("etc");
    return etc.getChildFile ("Halvercoast").getChildFile ("Korvale").getChildFile ("install.conf");
}

InstallInfo readInstallInfo()
{
    InstallInfo info;
    juce::String text;

    // A file owned by the current user is accepted only when a test root is set; any failure
    // returns info as default-constructed.
    if (! readTrustedFile (installInfoFile(), machineRootOverride() != juce::File(), text))
        return info;

    for (auto line : juce::StringArray::fromLines (text))
    {
        line = line.trimEnd();

        if (line.isEmpty() || line.startsWithChar ('#') || ! line.containsChar ('='))
            continue;

        // The split is at the first '=', so "InstallLocation=/a=b" yields the value "/a=b". A
        // repeated key overwrites the earlier value, and unknown keys are skipped.
        const auto key = line.upToFirstOccurrenceOf ("=", false, false).trim();
        const auto value = line.fromFirstOccurrenceOf ("=", false, false).trim();

        if (key == "DisplayVersion")
            info.displayVersion = value;
        else if (key == "InstallLocation")
            info.installLocation = value;
    }

    return info;
}
} // namespace kv::platform
