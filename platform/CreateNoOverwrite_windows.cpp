// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/CreateNoOverwrite.h"

#ifndef WIN32_LEAN_AND_MEAN
 #define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace kv::platform
{
MoveResult moveWithoutOverwrite (const juce::File& source, const juce::File& target)
{
    // Without MOVEFILE_REPLACE_EXISTING the move fails on any existing name.
    if (MoveFileExW (source.getFullPathName().toWideCharPointer(), target.getFullPathName().toWideCharPointer(),
                     MOVEFILE_WRITE_THROUGH))
        return MoveResult::moved;

    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
        return MoveResult::nameExists;
    // A folder under the name gives "access denied"; the attributes of the
    // name itself (a link is not followed) tell whether anything is there.
    if (error == ERROR_ACCESS_DENIED
        && GetFileAttributesW (target.getFullPathName().toWideCharPointer()) != INVALID_FILE_ATTRIBUTES)
        return MoveResult::nameExists;
    return MoveResult::failed;
}

bool replaceFile (const juce::File& source, const juce::File& target)
{
    return MoveFileExW (source.getFullPathName().toWideCharPointer(), target.getFullPathName().toWideCharPointer(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}
} // namespace kv::platform
