// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv::platform
{
namespace
{
struct Descriptor
{
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close (fd);
    }
};
} // namespace

ReadResult readRegularFile (const juce::File& file, std::int64_t maxBytes, juce::MemoryBlock& destination)
{
    destination.reset();
    const auto path = file.getFullPathName();

    // O_NONBLOCK: opening a FIFO for reading must not wait for a writer; the
    // type is checked on the open descriptor before anything is read.
    Descriptor d;
    d.fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (d.fd < 0)
        return errno == ENOENT || errno == ENOTDIR || errno == ELOOP ? ReadResult::notRegular : ReadResult::failed;

    struct stat s {};
    if (::fstat (d.fd, &s) != 0)
        return ReadResult::failed;
    if (! S_ISREG (s.st_mode))
        return ReadResult::notRegular;
    if ((std::int64_t) s.st_size > maxBytes)
        return ReadResult::tooLarge;

    // The file may grow while it is read: read at most one byte past the limit.
    juce::MemoryBlock data ((size_t) maxBytes + 1);
    size_t total = 0;
    for (;;)
    {
        const auto got = ::read (d.fd, static_cast<char*> (data.getData()) + total, data.getSize() - total);
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            return ReadResult::failed;
        }
        if (got == 0)
            break;
        total += (size_t) got;
        if (total > (size_t) maxBytes)
            return ReadResult::tooLarge;
    }
    data.setSize (total);
    destination.swapWith (data);
    return ReadResult::ok;
}
} // namespace kv::platform
