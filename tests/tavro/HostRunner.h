// SPDX-License-Identifier: GPL-3.0-or-later
// The shared host runner (support/HostRunner.h) on the built Tavro bundle.
#pragma once

#include "support/HostRunner.h"

namespace tavro_test
{
using kvtest::HostParameter;
using kvtest::HostRun;
using kvtest::TempFolder;
using kvtest::fileIn;
using kvtest::folderOf;

/** Runs the host tool on the built bundle with these arguments. */
inline HostRun runHost (const juce::StringArray& args)
{
    return kvtest::runHost (juce::File (KORVALE_TAVRO_BUNDLE), args);
}
} // namespace tavro_test
