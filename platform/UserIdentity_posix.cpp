// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/UserIdentity.h"

#include <unistd.h>

namespace kv::platform
{
juce::String currentUserKey()
{
    // The real user id written in decimal, so 1000 gives "1000": digits only.
    return juce::String ((juce::uint64) ::getuid());
}
} // namespace kv::platform
