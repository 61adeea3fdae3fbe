// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/UserIdentity.h"

#ifndef WIN32_LEAN_AND_MEAN
 #define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <sddl.h>

#include <vector>

namespace kv::platform
{
namespace
{
juce::String sidOfProcessUser()
{
    HANDLE token = nullptr;

    if (! OpenProcessToken (GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};

    juce::String result;
    DWORD needed = 0;
    // This first call, with no buffer, only learns the size needed for the TOKEN_USER data.
    GetTokenInformation (token, TokenUser, nullptr, 0, &needed);

    if (needed > 0)
    {
        std::vector<unsigned char> buffer (needed);

        // The second call fills the buffer. The SID that user points to lies inside the buffer, so
        // the buffer must outlive its use.
        if (GetTokenInformation (token, TokenUser, buffer.data(), needed, &needed))
        {
            const auto* user = reinterpret_cast<const TOKEN_USER*> (buffer.data());
            LPWSTR text = nullptr;

            // The string comes from a system allocation. It is copied into result before LocalFree
            // releases it.
            if (ConvertSidToStringSidW (user->User.Sid, &text) && text != nullptr)
            {
                result = juce::String (text);
                LocalFree (text);
            }
        }
    }

    // Once opened, the token is closed on every path, whether or not a SID was found.
    CloseHandle (token);
    return result;
}
} // namespace

juce::String currentUserKey()
{
    auto sid = sidOfProcessUser();

    if (sid.isNotEmpty())
        return sid;

    // Without a SID, the account name made safe for a lock name.
    wchar_t name[257] = {};
    // length goes in as the buffer's size in characters. GetUserNameW fails if the name does not
    // fit.
    DWORD length = (DWORD) juce::numElementsInArray (name);

    if (GetUserNameW (name, &length))
        return juce::String (name).retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-");

    return {};
}
} // namespace kv::platform
