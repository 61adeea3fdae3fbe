// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/CreateNoOverwrite.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#if defined(__linux__)
 #include <sys/syscall.h>
 #ifndef RENAME_NOREPLACE
  #define RENAME_NOREPLACE (1 << 0)
 #endif
#endif

namespace kv::platform
{
namespace
{
#if defined(__linux__) && defined(SYS_renameat2)
// renameat2 through the system call: older C libraries have no wrapper.
int renameNoReplace (const char* from, const char* to) noexcept
{
    return (int) ::syscall (SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}
#else
int renameNoReplace (const char*, const char*) noexcept
{
    errno = ENOSYS;
    return -1;
}
#endif

// Errors that say the file system (or the kernel) cannot do an atomic
// no-replace rename, so the link-based fallback must be tried.
bool unsupported (int error) noexcept
{
    return error == ENOSYS || error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP;
}
} // namespace

MoveResult moveWithoutOverwrite (const juce::File& source, const juce::File& target)
{
    const auto sourcePath = source.getFullPathName();
    const auto targetPath = target.getFullPathName();
    const char* from = sourcePath.toRawUTF8();
    const char* to = targetPath.toRawUTF8();

    if (renameNoReplace (from, to) == 0)
        return MoveResult::moved;
    if (errno == EEXIST)
        return MoveResult::nameExists;
    if (! unsupported (errno))
        return MoveResult::failed;

    // link() never replaces anything: it fails with EEXIST on any existing
    // name, dangling symbolic links included.
    if (::link (from, to) != 0)
        return errno == EEXIST ? MoveResult::nameExists : MoveResult::failed;
    ::unlink (from);
    return MoveResult::moved;
}

bool replaceFile (const juce::File& source, const juce::File& target)
{
    return ::rename (source.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;
}
} // namespace kv::platform
