// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Paths.h"

#ifndef WIN32_LEAN_AND_MEAN
 #define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace kv::platform
{
juce::File machineDataFolder()
{
    // The common application data (CSIDL_COMMON_APPDATA, FOLDERID_ProgramData).
    const auto root = machineRootOverride();
    const auto base = root == juce::File() ? juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory)
                                           : root;
    return base.getChildFile ("Halvercoast").getChildFile ("Korvale");
}

juce::File userDataFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Halvercoast")
        .getChildFile ("Korvale");
}

juce::File userTempFolder()
{
    wchar_t buffer[MAX_PATH + 2] = {};
    const auto length = GetTempPathW ((DWORD) juce::numElementsInArray (buffer), buffer);

    if (length > 0 && length < (DWORD) juce::numElementsInArray (buffer))
        return juce::File (juce::String (buffer, (size_t) length));

    return juce::File::getSpecialLocation (juce::File::tempDirectory);
}

bool createPrivateFolder (const juce::File& folder)
{
    // The temporary folder lies in the user's own profile, which other users
    // cannot write, so no owner check is needed here; only a junction or a
    // link is refused.
    const auto path = folder.getFullPathName();

    if (! CreateDirectoryW (path.toWideCharPointer(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return false;

    const auto attributes = GetFileAttributesW (path.toWideCharPointer());

    return attributes != INVALID_FILE_ATTRIBUTES
           && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
           && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}
} // namespace kv::platform
