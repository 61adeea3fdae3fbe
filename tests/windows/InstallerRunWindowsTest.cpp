// SPDX-License-Identifier: GPL-3.0-or-later
// The Manager's installer run on Windows: the verified stand-in installer
// held under the read lock, started through ShellExecuteExW and waited for,
// its exit code turned into the job's outcome.
#include "manager/core/UpdateCore.h"

#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
 #define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace korvale::manager
{
namespace
{
TEST (WindowsInstallerRun, ExitCodesBecomeOutcomes)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("korvale-installer-run", {}, false);
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto installer = folder.getChildFile ("Korvale-Setup-1.2.3.exe");
    ASSERT_TRUE (juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                     .getSiblingFile ("korvale_windows_fake_installer.exe")
                     .copyFileTo (installer));

    UpdateManifest manifest;
    manifest.version = "1.2.3";
    manifest.installer.file = installer.getFileName();
    manifest.installer.size = installer.getSize();
    manifest.installer.sha256 = juce::SHA256 (installer).toHexString();

    UpdateCore core { "http://localhost:1", "1.0.5" };
    core.installedVersionReader = [] { return juce::String ("1.0.5"); };

    struct Case { const char* exitCode; bool ok; const char* code; };
    const Case cases[] = { { "0", true, "" }, { "7", false, "close_hosts" }, { "5", false, "setup_failed_5" } };

    for (const auto& c : cases)
    {
        SetEnvironmentVariableW (L"KORVALE_FAKE_INSTALLER_EXIT", juce::String (c.exitCode).toWideCharPointer());
        const auto outcome = core.install (manifest, installer);
        EXPECT_EQ (outcome.ok, c.ok) << c.exitCode;
        EXPECT_EQ (outcome.error, c.code) << c.exitCode;
    }

    SetEnvironmentVariableW (L"KORVALE_FAKE_INSTALLER_EXIT", nullptr);
    // The lock is gone with the run: the installer can be removed.
    EXPECT_TRUE (installer.deleteFile());
    folder.deleteRecursively();
}
} // namespace
} // namespace korvale::manager
