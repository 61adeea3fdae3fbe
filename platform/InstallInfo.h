// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

namespace kv::platform
{
/** The AppId of the family's installer; its uninstall key on Windows is
    HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\
    followed by this text and "_is1". The installer project must use the
    same AppId. */
constexpr const char* installerAppId = "{6A3E1F52-9C4B-4D7A-B1E8-3F2C5D90A7B4}";

/** The values that the family's installer records about an installation. */
struct InstallInfo
{
    juce::String displayVersion;  ///< "DisplayVersion": the installed family's version, trimmed.
    juce::String installLocation; ///< "InstallLocation": the folder of the installed programs, trimmed.
};

/** Reads what the installer recorded; empty texts when nothing (or nothing
    trustworthy) is recorded.

    Windows: the values "DisplayVersion" and "InstallLocation" of the
    uninstall key above (64-bit registry view), through juce::WindowsRegistry.

    Linux has no registry: the installer (running as root) writes the file
    "/etc/Halvercoast/Korvale/install.conf" (installInfoFile), owned by root
    and writable by no one else, at most 4096 bytes of well-formed UTF-8
    (isWellFormedUtf8 in platform/Utf8.h), one "Key=Value" per line ("\n"
    or "\r\n"), blank lines and lines starting with "#" ignored, keys
    "DisplayVersion" and "InstallLocation" (others ignored, the last of a
    repeated key counts), e.g.
        DisplayVersion=1.0.5
        InstallLocation=/opt/Halvercoast/Korvale
    A file that is a link, owned by another user, writable by group or
    others, too long or not well-formed counts as absent. Under the test
    root (machineRootVariable, read only by test programs) the file is
    R/etc/Halvercoast/Korvale/install.conf and may also belong to the
    current user. [any thread; blocking file system or registry read] */
InstallInfo readInstallInfo();

/** The file readInstallInfo reads on Linux (the empty File on Windows). [any thread] */
juce::File installInfoFile();
} // namespace kv::platform
