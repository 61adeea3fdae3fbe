// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

namespace kv::platform
{
/** The environment variable that moves every machine-wide location of this
    layer (the family's data folder and, on Linux, the install record) below
    another folder, so that tests never write into real system folders; an
    empty or relative value is ignored.
    With it set to R, the data folder is R/var/lib/Halvercoast/Korvale on
    Linux and R/Halvercoast/Korvale on Windows.
    Only test programs read it: the plug-ins, the Manager and every other
    program that is shipped never do (see machineRootOverride). */
constexpr const char* machineRootVariable = "KORVALE_TEST_MACHINE_ROOT";

/** In a test program (a target with the property KORVALE_TEST_PROGRAM; see
    platform/CMakeLists.txt): the test root named by machineRootVariable, or
    the empty File when it is unset, empty or not an absolute path.
    Everywhere else: always the empty File. [any thread] */
juce::File machineRootOverride();

/** The family's machine-wide data folder: "/var/lib/Halvercoast/Korvale" on
    Linux, the common application data (FOLDERID_ProgramData) /
    "Halvercoast/Korvale" on Windows. Not created here. [any thread] */
juce::File machineDataFolder();

/** The machine-wide update notice, machineDataFolder() / "update.json".
    The Manager writes it and the plug-ins read it, both through this
    function. [any thread] */
juce::File updateNoticeFile();

/** The family's per-user folder, "Halvercoast/Korvale" in the user's
    application data: on POSIX below $XDG_CONFIG_HOME when that is an absolute
    path (the XDG base-directory rule, which JUCE 7 does not follow), else
    below JUCE's user application-data folder (~/.config); on Windows below
    JUCE's (%APPDATA%). Not created here. [any thread] */
juce::File userDataFolder();

/** The current user's temporary folder: $TMPDIR when it is an absolute
    path, else "/tmp" on POSIX; GetTempPathW on Windows. [any thread] */
juce::File userTempFolder();

/** The Manager's download folder, userTempFolder() / "Korvale Update". Not
    created here: see createPrivateFolder. [any thread] */
juce::File updateDownloadFolder();

/** Creates folder (its parent must exist) readable by the current user only,
    or accepts it when it already exists as a real folder (not a link) owned
    by the current user; a folder that others can enter gets its access
    narrowed to the owner. False when the folder cannot be made, is a link,
    is not a folder, or belongs to someone else: on a shared temporary
    folder another user could have made it first to plant files in it.
    POSIX: mode 0700 and the owner's uid. Windows: the temporary folder is
    already the user's own; reparse points are refused. [any thread] */
bool createPrivateFolder (const juce::File& folder);
} // namespace kv::platform
