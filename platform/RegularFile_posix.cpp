// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/RegularFile.h"
#include "platform/RegularFile_common.h"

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
    return detail::readAtMost ((std::int64_t) s.st_size, maxBytes, destination, [&d] (char* where, std::size_t room)
    {
        for (;;)
        {
            const auto got = ::read (d.fd, where, room);
            if (got >= 0 || errno != EINTR)
                return (std::int64_t) got;
        }
    });
}
} // namespace kv::platform
