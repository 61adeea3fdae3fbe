// SPDX-License-Identifier: GPL-3.0-or-later
// The platform layer's Windows side, run under Wine by the Windows build.
#include "platform/CreateNoOverwrite.h"
#include "platform/HeldFile.h"
#include "platform/InstallInfo.h"
#include "platform/Paths.h"
#include "platform/Process.h"

#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
 #define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace kv::platform
{
namespace
{
/** Wine's ntdll exports wine_get_version; Windows' does not. */
bool runningUnderWine()
{
    const auto ntdll = GetModuleHandleW (L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress (ntdll, "wine_get_version") != nullptr;
}

// An empty value passes nullptr, which deletes the variable instead of setting it to an empty
// string, so TearDown's calls with {} leave nothing behind for later tests in the same process.
void setEnvironment (const char* name, const juce::String& value)
{
    SetEnvironmentVariableW (juce::String (name).toWideCharPointer(),
                             value.isEmpty() ? nullptr : value.toWideCharPointer());
}

/** A fresh folder for each test, removed afterwards. */
class WindowsPlatform : public ::testing::Test
{
protected:
    // The folder's name was already chosen by getNonexistentChildFile when the fixture was built;
    // the ASSERT stops the test body if the folder cannot be made.
    void SetUp() override { ASSERT_TRUE (folder.createDirectory().wasOk()); }
    void TearDown() override { folder.deleteRecursively(); }

    // Replaces any earlier content; a failed write is only an EXPECT, so the test goes on and the
    // checks that follow show the effect.
    juce::File write (const char* name, const char* text)
    {
        auto file = folder.getChildFile (name);
        EXPECT_TRUE (file.replaceWithText (text));
        return file;
    }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("korvale-windows-test", {}, false);
};

//==============================================================================
TEST_F (WindowsPlatform, InstallInfoComesFromTheUninstallKey)
{
    // Writes into the machine's registry: only inside Wine's throw-away prefix.
    if (! runningUnderWine())
        GTEST_SKIP() << "writes HKEY_LOCAL_MACHINE: runs under Wine only";

    // The key name is installerAppId followed by "_is1"; deleting it first makes the first read
    // see no entry at all.
    const auto key = juce::String ("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\")
                     + installerAppId + "_is1";
    // The 64-bit view is used for the delete, both writes and the final delete, so all of them
    // touch the same key that readInstallInfo is expected to read.
    const auto mode = juce::WindowsRegistry::WoW64_64bit;
    juce::WindowsRegistry::deleteKey (key, mode);

    // With the key absent, both fields are expected to be empty rather than the read failing.
    auto info = readInstallInfo();
    EXPECT_TRUE (info.displayVersion.isEmpty());
    EXPECT_TRUE (info.installLocation.isEmpty());

    // The version is stored with surrounding spaces and expected back as "1.2.3", so the reader
    // trims it; the install location keeps its trailing backslash.
    ASSERT_TRUE (juce::WindowsRegistry::setValue (key + "\\DisplayVersion", " 1.2.3 ", mode));
    ASSERT_TRUE (juce::WindowsRegistry::setValue (key + "\\InstallLocation", "C:\\Program Files\\Halvercoast\\Korvale\\", mode));
    info = readInstallInfo();
    // The key is deleted before the checks, so a failing EXPECT still leaves the prefix clean.
    juce::WindowsRegistry::deleteKey (key, mode);

    EXPECT_EQ (info.displayVersion, "1.2.3");
    EXPECT_EQ (info.installLocation, "C:\\Program Files\\Halvercoast\\Korvale\\");
    // On Windows, installInfoFile() is expected to be the default File.
    EXPECT_EQ (installInfoFile(), juce::File());
}

//==============================================================================
/** The stand-in installer, copied into the test's folder. */
class WindowsProcess : public WindowsPlatform
{
protected:
    void SetUp() override
    {
        // The base SetUp runs first, so the folder exists before the installer is copied into it.
        WindowsPlatform::SetUp();
        const auto original = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                                  .getSiblingFile ("korvale_windows_fake_installer.exe");
        ASSERT_TRUE (original.copyFileTo (installer)) << original.getFullPathName();
        setEnvironment ("KORVALE_FAKE_INSTALLER_LOG", log.getFullPathName());
    }

    void TearDown() override
    {
        // Both variables are removed, so no later test inherits a log path or an exit mode.
        setEnvironment ("KORVALE_FAKE_INSTALLER_LOG", {});
        setEnvironment ("KORVALE_FAKE_INSTALLER_EXIT", {});
        WindowsPlatform::TearDown();
    }

    juce::File installer = folder.getChildFile ("Korvale-Setup-1.2.3.exe");
    juce::File log = folder.getChildFile ("installer.log");
};

TEST_F (WindowsProcess, ShellExecuteStartsAndWaits)
{
    // The variable is set before start because the child's environment is fixed when it is
    // started. Each code gets a fresh Process.
    for (const int code : { 0, 7, 5 })
    {
        setEnvironment ("KORVALE_FAKE_INSTALLER_EXIT", juce::String (code));
        Process process;
        ASSERT_EQ (process.start (installer, {}), StartStatus::started) << code;
        // A 20000 ms bound makes a hung child fail the test instead of blocking it.
        ASSERT_TRUE (process.waitForExit (20000)) << code;
        EXPECT_EQ (process.getExitCode(), code);
        EXPECT_FALSE (process.isRunning());
    }
}

TEST_F (WindowsProcess, ArgumentsArriveUnchangedInTheProgramsFolder)
{
    // The arguments cover an embedded space, embedded quotes, a trailing backslash and an empty
    // argument, each of which must still arrive as exactly one unchanged argument.
    const juce::StringArray arguments { "/SILENT", "/SP-", "two words", "a \"quote\"", "C:\\trailing\\", "" };
    Process process;
    ASSERT_EQ (process.start (installer, arguments), StartStatus::started);
    ASSERT_TRUE (process.waitForExit (20000));

    // The expected log is "cwd=" plus the test folder, which is the installer's own folder, then
    // one line per argument. The last, empty, argument gives "C:\trailing\\n" followed by "\n".
    // Carriage returns are stripped before the comparison.
    auto expected = arguments;
    expected.insert (0, "cwd=" + folder.getFullPathName());
    EXPECT_EQ (log.loadFileAsString().removeCharacters ("\r"), expected.joinIntoString ("\n") + "\n");
}

TEST_F (WindowsProcess, WaitTimesOutAndTerminateEnds)
{
    setEnvironment ("KORVALE_FAKE_INSTALLER_EXIT", "sleep");
    Process process;
    ASSERT_EQ (process.start (installer, {}), StartStatus::started);
    EXPECT_FALSE (process.waitForExit (200));
    EXPECT_TRUE (process.isRunning());
    // While the process still runs there is no exit code, and -1 is reported.
    EXPECT_EQ (process.getExitCode(), -1);
    EXPECT_TRUE (process.terminate());
    ASSERT_TRUE (process.waitForExit (20000));
    // After terminate, the expected exit code is 1.
    EXPECT_EQ (process.getExitCode(), 1);
}

TEST_F (WindowsProcess, MissingProgramFails)
{
    Process process;
    // A missing program yields failed. waitForExit(0) on a Process that never started returns
    // false, and startDetached reports the same failure.
    EXPECT_EQ (process.start (folder.getChildFile ("missing.exe"), {}), StartStatus::failed);
    EXPECT_FALSE (process.waitForExit (0));
    EXPECT_EQ (startDetached (folder.getChildFile ("missing.exe"), {}), StartStatus::failed);
}

//==============================================================================
TEST_F (WindowsPlatform, ReadLockRefusesWritersButNotReaders)
{
    const auto file = write ("Korvale-Setup.exe", "installer bytes");
    const auto path = file.getFullPathName().toWideCharPointer();
    auto lock = HeldFile::open (file);
    ASSERT_NE (lock, nullptr);
    EXPECT_EQ (lock->createInputStream()->readEntireStreamAsString(), "installer bytes");

    // The writer itself allows every kind of sharing, so a refusal can only come from the held
    // handle's share mode. ERROR_SHARING_VIOLATION shows the lock does not share writing.
    const auto writer = CreateFileW (path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ (writer, INVALID_HANDLE_VALUE);
    EXPECT_EQ (GetLastError(), (DWORD) ERROR_SHARING_VIOLATION);
    // The handle is closed only if the open unexpectedly succeeded, so the file is not left locked
    // for the steps below.
    if (writer != INVALID_HANDLE_VALUE)
        CloseHandle (writer);

    // Deleting and renaming are refused as well, so the held path cannot be swapped for another
    // file.
    EXPECT_FALSE (DeleteFileW (path));
    EXPECT_FALSE (MoveFileW (path, file.getSiblingFile ("renamed.exe").getFullPathName().toWideCharPointer()));
    EXPECT_EQ (file.loadFileAsString(), "installer bytes"); // readers are welcome

    // Once the lock is released, writing works again. Opening a missing file gives nullptr instead
    // of creating it.
    lock.reset();
    EXPECT_TRUE (file.replaceWithText ("changed"));
    EXPECT_EQ (HeldFile::open (folder.getChildFile ("missing.exe")), nullptr);
}

TEST_F (WindowsPlatform, NewFileNeverReplacesAnything)
{
    const auto existing = write ("Korvale-Setup.exe.part", "old");
    // An existing name is refused with nullptr, and its content stays "old".
    EXPECT_EQ (createNewFile (existing), nullptr);
    EXPECT_EQ (existing.loadFileAsString(), "old");

    const auto fresh = folder.getChildFile ("fresh.part");
    {
        auto out = createNewFile (fresh);
        ASSERT_NE (out, nullptr);
        EXPECT_TRUE (out->write ("abc", 3));
    }
    EXPECT_EQ (fresh.loadFileAsString(), "abc");
    // A directory cannot be held.
    EXPECT_EQ (HeldFile::open (folder), nullptr) << "a folder is not held";

    // Removing an entry that is already gone still reports true, so repeated cleanup counts as
    // success.
    EXPECT_TRUE (removeEntry (fresh));
    EXPECT_FALSE (fresh.exists());
    EXPECT_TRUE (removeEntry (fresh));
}

TEST_F (WindowsPlatform, MoveWithoutOverwriteNeverReplaces)
{
    struct Case { const char* name; bool existingFile; bool existingFolder; MoveResult expected; };
    const Case cases[] = {
        { "free name", false, false, MoveResult::moved },
        { "taken by a file", true, false, MoveResult::nameExists },
        { "taken by a folder", false, true, MoveResult::nameExists },
    };

    for (const auto& c : cases)
    {
        // The source is written anew each round, because a successful move consumes it.
        const auto source = write ("new.kvtmp", "new preset");
        const auto target = folder.getChildFile (juce::String (c.name) + ".xml");
        if (c.existingFile)
        {
            ASSERT_TRUE (target.replaceWithText ("old preset"));
        }
        if (c.existingFolder)
        {
            ASSERT_TRUE (target.createDirectory().wasOk());
        }

        // A folder at the target counts as a taken name, just as a file does.
        EXPECT_EQ (moveWithoutOverwrite (source, target), c.expected) << c.name;

        if (c.expected == MoveResult::moved)
        {
            EXPECT_FALSE (source.exists()) << c.name;
            EXPECT_EQ (target.loadFileAsString(), "new preset") << c.name;
        }
        else
        {
            EXPECT_EQ (source.loadFileAsString(), "new preset") << c.name;
            if (c.existingFile)
            {
                EXPECT_EQ (target.loadFileAsString(), "old preset") << c.name;
            }
            // The target stays a directory in the folder case and never becomes one in the file
            // case.
            EXPECT_EQ (c.existingFolder, target.isDirectory()) << c.name;
        }

        // After a successful move the source is already gone, and this delete has no effect.
        source.deleteFile();
    }

    // A missing source gives failed, which is kept apart from nameExists.
    EXPECT_EQ (moveWithoutOverwrite (folder.getChildFile ("missing"), folder.getChildFile ("other")), MoveResult::failed);
}

TEST_F (WindowsPlatform, ReplaceFileSwapsContent)
{
    const auto target = write ("settings.xml", "old");
    const auto source = write ("settings.xml.tmp", "new");
    // replaceFile overwrites an existing target and consumes the source.
    ASSERT_TRUE (replaceFile (source, target));
    EXPECT_FALSE (source.exists());
    EXPECT_EQ (target.loadFileAsString(), "new");
}

//==============================================================================
TEST_F (WindowsPlatform, MachineWideFolders)
{
    // With the variable cleared, the data folder sits under the common application data folder.
    setEnvironment (machineRootVariable, {});
    const auto programData = juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory);
    EXPECT_EQ (machineDataFolder(), programData.getChildFile ("Halvercoast").getChildFile ("Korvale"));

    // An absolute override takes the place of that root, and Halvercoast\Korvale is still appended
    // below it.
    setEnvironment (machineRootVariable, folder.getFullPathName());
    EXPECT_EQ (machineDataFolder(), folder.getChildFile ("Halvercoast").getChildFile ("Korvale"));
    EXPECT_EQ (updateNoticeFile(), machineDataFolder().getChildFile ("update.json"));
    // A relative path is not taken as an override: machineRootOverride returns the default File.
    setEnvironment (machineRootVariable, "relative\\root");
    EXPECT_EQ (machineRootOverride(), juce::File());
    setEnvironment (machineRootVariable, {});

    EXPECT_TRUE (userTempFolder().isDirectory());
    const auto downloads = updateDownloadFolder();
    EXPECT_EQ (downloads.getFileName(), "Korvale Update");
    EXPECT_TRUE (createPrivateFolder (folder.getChildFile ("private")));
    // Calling again on an existing folder succeeds; a plain file at the name is refused.
    EXPECT_TRUE (createPrivateFolder (folder.getChildFile ("private"))); // already there: accepted
    EXPECT_FALSE (createPrivateFolder (write ("a file", "x")));
}
} // namespace
} // namespace kv::platform
