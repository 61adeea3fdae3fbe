// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/HeldFile.h"
#include "platform/HeldFile_common.h"

#ifndef WIN32_LEAN_AND_MEAN
 #define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace kv::platform
{
namespace
{
HANDLE toHandle (std::intptr_t h) { return reinterpret_cast<HANDLE> (h); }
} // namespace

std::unique_ptr<HeldFile> HeldFile::open (const juce::File& file, OpenResult* why)
{
    auto result = OpenResult::ok;
    std::unique_ptr<HeldFile> held;

    // Others may read the file while it is held, but not write, delete or
    // rename it. FILE_FLAG_OPEN_REPARSE_POINT opens a link itself, which is
    // then refused below, instead of what it points to.
    const HANDLE h = CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);

    if (h == INVALID_HANDLE_VALUE)
    {
        const DWORD error = GetLastError();
        result = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? OpenResult::missing
                                                                                : OpenResult::failed;
    }
    else
    {
        BY_HANDLE_FILE_INFORMATION info {};

        if (GetFileType (h) != FILE_TYPE_DISK || ! GetFileInformationByHandle (h, &info))
            result = OpenResult::untrusted;
        else if ((info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
            result = OpenResult::untrusted;

        if (result == OpenResult::ok)
        {
            const auto size = (std::int64_t) (((std::uint64_t) info.nFileSizeHigh << 32) | info.nFileSizeLow);
            held.reset (new HeldFile (file, reinterpret_cast<std::intptr_t> (h), size));
        }
        else
        {
            CloseHandle (h);
        }
    }

    if (why != nullptr)
        *why = result;

    return held;
}

HeldFile::~HeldFile()
{
    CloseHandle (toHandle (handle));
}

std::unique_ptr<juce::InputStream> HeldFile::createInputStream() const
{
    const HANDLE h = toHandle (handle);
    return detail::makeReadAtStream (size, [h] (std::int64_t offset, char* where, std::size_t room)
    {
        // The offset goes with each read, so streams of one file do not
        // disturb each other.
        OVERLAPPED at {};
        at.Offset = (DWORD) ((std::uint64_t) offset & 0xffffffffu);
        at.OffsetHigh = (DWORD) ((std::uint64_t) offset >> 32);
        DWORD got = 0;

        if (! ReadFile (h, where, (DWORD) juce::jmin<std::size_t> (room, 1u << 20), &got, &at))
            return GetLastError() == ERROR_HANDLE_EOF ? (std::int64_t) 0 : (std::int64_t) -1;

        return (std::int64_t) got;
    });
}

bool HeldFile::makeExecutableForOwner() const
{
    return true; // Windows decides by the file name
}

std::unique_ptr<juce::OutputStream> createNewFile (const juce::File& file, NewFileReaders)
{
    // CREATE_NEW fails on any existing name; with FILE_FLAG_OPEN_REPARSE_POINT
    // a link is never followed to create its target. No security descriptor
    // is given, so the folder's inherited access decides who may read.
    const HANDLE h = CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);

    if (h == INVALID_HANDLE_VALUE)
        return nullptr;

    return detail::makeWriteAllStream ([h] (const char* data, std::size_t count)
    {
        while (count > 0)
        {
            DWORD done = 0;

            if (! WriteFile (h, data, (DWORD) juce::jmin<std::size_t> (count, 1u << 20), &done, nullptr) || done == 0)
                return false;

            data += done;
            count -= done;
        }

        return true;
    }, [h] { CloseHandle (h); });
}

bool removeEntry (const juce::File& file)
{
    const auto path = file.getFullPathName();
    // A name that someone else freed meanwhile, before the look or between
    // the look and the removal, is free as asked.
    const auto nameIsGone = []
    {
        const auto error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    };
    const DWORD attributes = GetFileAttributesW (path.toWideCharPointer());

    if (attributes == INVALID_FILE_ATTRIBUTES)
        return nameIsGone();

    // A link to a folder (or a junction) is removed as a folder, the link
    // itself; a file link with DeleteFileW, also the link itself.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return RemoveDirectoryW (path.toWideCharPointer()) != 0 || nameIsGone();

    return DeleteFileW (path.toWideCharPointer()) != 0 || nameIsGone();
}
} // namespace kv::platform
