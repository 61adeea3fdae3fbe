// SPDX-License-Identifier: GPL-3.0-or-later
// machineRootOverride (Paths.h), built twice: with KORVALE_READ_TEST_MACHINE_ROOT
// for test programs, without it for everything that is shipped.
#include "platform/Paths.h"

namespace kv::platform
{
juce::File machineRootOverride()
{
#if KORVALE_READ_TEST_MACHINE_ROOT
    const auto value = juce::SystemStats::getEnvironmentVariable (machineRootVariable, {});

    if (value.isNotEmpty() && juce::File::isAbsolutePath (value))
        return juce::File (value);
#endif

    return {};
}
} // namespace kv::platform
