// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/InstallInfo.h"

namespace kv::platform
{
namespace
{
juce::String uninstallValue (const char* name)
{
    // For an installerAppId of X, the key ends in "Uninstall\X_is1\" plus the value name.
    const auto key = juce::String ("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\")
                     + installerAppId + "_is1\\" + name;
    // The 64-bit registry view is read, and the value is trimmed.
    return juce::WindowsRegistry::getValue (key, {}, juce::WindowsRegistry::WoW64_64bit).trim();
}
} // namespace

juce::File installInfoFile()
{
    // Windows keeps no install record file; readInstallInfo reads the registry instead.
    return {};
}

InstallInfo readInstallInfo()
{
    InstallInfo info;
    info.displayVersion = uninstallValue ("DisplayVersion");
    info.installLocation = uninstallValue ("InstallLocation");
    return info;
}
} // namespace kv::platform
