// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/HeldFile.h"
#include "platform/HeldFile_common.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv::platform
{
std::unique_ptr<HeldFile> HeldFile::open (const juce::File& file, OpenResult* why)
{
    auto result = OpenResult::ok;
    std::unique_ptr<HeldFile> held;

    // O_NOFOLLOW refuses a link as the last part of the path (ELOOP);
    // O_NONBLOCK keeps a FIFO from blocking the open. Everything else is
    // judged on the descriptor, so a swap after the check cannot slip in.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);

    if (fd < 0)
    {
        result = errno == ENOENT || errno == ENOTDIR ? OpenResult::missing
               : errno == ELOOP                      ? OpenResult::untrusted
                                                     : OpenResult::failed;
    }
    else
    {
        struct stat s {};

        if (::fstat (fd, &s) != 0)
            result = OpenResult::failed;
        else if (! S_ISREG (s.st_mode) || s.st_uid != ::geteuid() || (s.st_mode & (S_IWGRP | S_IWOTH)) != 0)
            result = OpenResult::untrusted;

        if (result == OpenResult::ok)
            held.reset (new HeldFile (file, fd, (std::int64_t) s.st_size));
        else
            ::close (fd);
    }

    if (why != nullptr)
        *why = result;

    return held;
}

HeldFile::~HeldFile()
{
    ::close ((int) handle);
}

std::unique_ptr<juce::InputStream> HeldFile::createInputStream() const
{
    const int fd = (int) handle;
    return detail::makeReadAtStream (size, [fd] (std::int64_t offset, char* where, std::size_t room)
    {
        for (;;)
        {
            const auto got = ::pread (fd, where, room, (off_t) offset);

            if (got >= 0 || errno != EINTR)
                return (std::int64_t) got;
        }
    });
}

bool HeldFile::makeExecutableForOwner() const
{
    return ::fchmod ((int) handle, 0700) == 0;
}

std::unique_ptr<juce::OutputStream> createNewFile (const juce::File& file, NewFileReaders readers)
{
    // O_EXCL with O_CREAT fails on any existing name, a dangling link included.
    const auto path = file.getFullPathName();
    const int fd = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);

    if (fd < 0)
        return nullptr;

    // Widened on the descriptor, so the umask cannot narrow it; the file is
    // this call's own (O_EXCL), so removing it by name on failure is safe.
    if (readers == NewFileReaders::everyone && ::fchmod (fd, 0644) != 0)
    {
        ::close (fd);
        ::unlink (path.toRawUTF8());
        return nullptr;
    }

    return detail::makeWriteAllStream ([fd] (const char* data, std::size_t count)
    {
        while (count > 0)
        {
            const auto done = ::write (fd, data, count);

            if (done < 0 && errno == EINTR)
                continue;

            if (done <= 0)
                return false;

            data += done;
            count -= (std::size_t) done;
        }

        return true;
    }, [fd] { ::close (fd); });
}

bool removeEntry (const juce::File& file)
{
    const auto path = file.getFullPathName();

    // unlink removes a link itself; a folder needs rmdir (EISDIR on Linux).
    // A name that someone else freed meanwhile (ENOENT) is free as asked.
    if (::unlink (path.toRawUTF8()) == 0 || errno == ENOENT)
        return true;

    return (errno == EISDIR || errno == EPERM) && (::rmdir (path.toRawUTF8()) == 0 || errno == ENOENT);
}
} // namespace kv::platform
