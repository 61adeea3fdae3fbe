// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileLock.h"

#ifndef WIN32_LEAN_AND_MEAN
 #define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace kv::platform
{
std::shared_ptr<void> openForRead (const juce::File& file)
{
    // Others may read the file meanwhile, but not write, delete or rename it.
    const HANDLE handle = CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_READ, FILE_SHARE_READ,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);

    if (handle == INVALID_HANDLE_VALUE)
        return {};

    return std::shared_ptr<void> (handle, [] (void* h) { CloseHandle ((HANDLE) h); });
}
} // namespace kv::platform
