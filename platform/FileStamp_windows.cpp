// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileStamp.h"

#ifndef WIN32_LEAN_AND_MEAN
 #define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace kv::platform
{
FileStamp readFileStamp (const juce::File& file)
{
    FileStamp stamp;

    if (file.getFullPathName().isEmpty())
        return stamp;

    // Attribute access only, sharing everything, so that a writer replacing
    // the file at the same moment is never blocked by us.
    HANDLE handle = CreateFileW (file.getFullPathName().toWideCharPointer(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);

    if (handle == INVALID_HANDLE_VALUE)
        return stamp;

    BY_HANDLE_FILE_INFORMATION info {};
    const bool ok = GetFileInformationByHandle (handle, &info) != 0;
    CloseHandle (handle);

    if (! ok || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return stamp;

    // FILETIME counts 100-ns steps since 1601.
    const auto ticks = ((juce::uint64) info.ftLastWriteTime.dwHighDateTime << 32) | info.ftLastWriteTime.dwLowDateTime;
    stamp.exists = true;
    stamp.modificationTimeNs = (juce::int64) ticks * 100;
    stamp.size = (juce::int64) (((juce::uint64) info.nFileSizeHigh << 32) | info.nFileSizeLow);
    stamp.fileId = ((juce::uint64) info.nFileIndexHigh << 32) | info.nFileIndexLow;
    stamp.volumeId = (juce::uint64) info.dwVolumeSerialNumber;
    return stamp;
}
} // namespace kv::platform
