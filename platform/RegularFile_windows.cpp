// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/RegularFile.h"
#include "platform/RegularFile_common.h"

#ifndef WIN32_LEAN_AND_MEAN
 #define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace kv::platform
{
namespace
{
struct Handle
{
    // INVALID_HANDLE_VALUE rather than null marks "no handle", because that is what CreateFileW
    // returns on failure.
    HANDLE h = INVALID_HANDLE_VALUE;
    ~Handle()
    {
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle (h);
    }
};

HANDLE openForReading (const juce::File& file)
{
    // Sharing read, write and delete lets other processes keep using, changing or removing the
    // file while it is read. OPEN_EXISTING never creates a file.
    return CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_READ,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool isRegular (HANDLE h, BY_HANDLE_FILE_INFORMATION& info)
{
    // FILE_TYPE_DISK rules out pipes, consoles and character devices, and the attribute test
    // refuses directories.
    return GetFileType (h) == FILE_TYPE_DISK && GetFileInformationByHandle (h, &info)
           && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::int64_t sizeOf (const BY_HANDLE_FILE_INFORMATION& info)
{
    // The two halves form one 64-bit size: high 1 and low 0 give 4294967296 bytes.
    return (std::int64_t) (((std::uint64_t) info.nFileSizeHigh << 32) | info.nFileSizeLow);
}
} // namespace

ReadResult readRegularFile (const juce::File& file, std::int64_t maxBytes, juce::MemoryBlock& destination)
{
    destination.reset();
    Handle handle;
    handle.h = openForReading (file);
    if (handle.h == INVALID_HANDLE_VALUE)
    {
        const DWORD error = GetLastError();
        // Only a missing file or folder maps to notRegular. Other errors, such as denied access,
        // are failed.
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ReadResult::notRegular
                                                                              : ReadResult::failed;
    }

    BY_HANDLE_FILE_INFORMATION info {};
    if (! isRegular (handle.h, info))
        return ReadResult::notRegular;
    return detail::readAtMost (sizeOf (info), maxBytes, destination, [&handle] (char* where, std::size_t room)
    {
        DWORD got = 0;
        // Each read asks for at most 1 MiB, so the DWORD cast never cuts down a larger room.
        // readAtMost loops for the rest.
        const auto wanted = (DWORD) juce::jmin<size_t> (room, 1u << 20);
        if (! ReadFile (handle.h, where, wanted, &got, nullptr))
            return (std::int64_t) -1;
        // At the end of the file ReadFile succeeds with 0 bytes, which ends readAtMost's loop.
        return (std::int64_t) got;
    });
}
} // namespace kv::platform
