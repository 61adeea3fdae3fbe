// SPDX-License-Identifier: GPL-3.0-or-later
// The engine as the Manager builds it (makeUpdateCore: the platform's lock,
// process start, install record, download folder and notice path), against
// a real HTTP server on 127.0.0.1 serving a stand-in installer of ours. The
// machine-wide root and the temporary folder are the test's own.
#include "LocalServer.h"
#include "TestSigner.h"

#include "manager/core/UpdateCore.h"
#include "manager/core/UpdateNotice.h"
#include "platform/HeldFile.h"
#include "platform/Paths.h"

#include "support/FakeInstaller.h"

#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <cstdlib>
#include <sys/stat.h>
#include <thread>

namespace korvale::manager
{
namespace
{
using kvtest::fakeInstaller;

class RealInstall : public ::testing::Test, public kvtest::FakeInstallerRuns
{
protected:
    void SetUp() override
    {
        // LocalServer leaves port at 0 when its script prints no port line before the deadline.
        ASSERT_GT (server.port, 0) << "the test server did not start";
        // root begins as a temporary name; made into a folder here, it becomes the machine-wide
        // root and TMPDIR for makeUpdateCore.
        ASSERT_TRUE (root.createDirectory());
        ::setenv (kv::platform::machineRootVariable, root.getFullPathName().toRawUTF8(), 1);
        ::setenv ("TMPDIR", root.getFullPathName().toRawUTF8(), 1);
        ::setenv ("KORVALE_LICENSE_URL", (server.base() + "/").toRawUTF8(), 1);

        // The fake installer's bytes are read once and served under every release name, so the
        // size and hash serveRelease writes always match what is downloaded.
        juce::MemoryBlock program;
        ASSERT_TRUE (fakeInstaller.loadFileAsData (program));
        installerBytes.assign (static_cast<const char*> (program.getData()), program.getSize());
        // Each test starts with 1.2.3 on offer, which check reports as available until
        // recordInstalledVersion writes 1.2.3.
        serveRelease ("1.2.3", "Faster start");
    }

    void TearDown() override
    {
        // Unset so a later test's engine cannot read this test's root, temporary folder or license
        // URL.
        for (auto* name : { kv::platform::machineRootVariable, "TMPDIR", "KORVALE_LICENSE_URL" })
            ::unsetenv (name);

        // The download folder, install record and notice all live under root, so this removes them
        // too.
        root.deleteRecursively();
    }

    void serveRelease (const std::string& version, const std::string& notes)
    {
        // The file name carries the version; the manifest points to it through installer.file.
        const auto file = "Korvale-Setup-" + version + ".exe";
        server.serve (file, installerBytes);
        // The plugins block and the installer size and sha256 come from the same installerBytes
        // the server hands out, so download's verification passes.
        const auto manifestText =
            R"({"fmt":1,"kind":"korvale-update","version":")" + version + R"(","notes":")" + notes
            + R"(","plugins":{"noise-suppression":"1.0.6","expander":"1.0.1"},)"
            + R"("installer":{"file":")" + file + R"(","size":)" + std::to_string (installerBytes.size())
            + R"(,"sha256":")" + juce::SHA256 (installerBytes.data(), installerBytes.size()).toHexString().toStdString()
            + R"("}})";
        // Only the signed envelope is served; engine() trusts signer's table so check can verify
        // it.
        server.serve ("manifest.json", signer.envelope (manifestText));
    }

    /** The engine the Manager makes, trusting the test's signing key. */
    UpdateCore engine() const
    {
        // makeUpdateCore reads the environment set in SetUp, and a new engine reads the install
        // record when made, as NoticeFollowsTheInstalledVersion shows with installedVersion.
        auto core = makeUpdateCore();
        core.keys = signer.table();
        return core;
    }

    void recordInstalledVersion (const juce::String& version) const
    {
        // The engine takes the installed version from the DisplayVersion line of this record under
        // root.
        const auto record = root.getChildFile ("etc/Halvercoast/Korvale/install.conf");
        ASSERT_TRUE (record.getParentDirectory().createDirectory());
        ASSERT_TRUE (record.replaceWithText ("DisplayVersion=" + version + "\nInstallLocation=/opt/Halvercoast/Korvale\n"));
    }

    /** Checks and downloads; the manifest and installer path come back. */
    void checkAndDownload (const UpdateCore& core, UpdateManifest& manifest, juce::File& installer) const
    {
        // An ASSERT failing in this void helper returns only from the helper; the calling test
        // goes on with whatever manifest and installer hold.
        const auto checked = core.check();
        ASSERT_TRUE (checked.ok) << checked.error;
        ASSERT_TRUE (checked.updateAvailable);
        manifest = checked.manifest;
        // The empty second argument is passed as is; the downloaded file's path comes back through
        // installer.
        const auto downloaded = core.download (manifest, {}, installer);
        ASSERT_TRUE (downloaded.ok) << downloaded.error;
    }

    static int modeOf (const juce::File& f)
    {
        struct stat s {};
        // Keeps the permission, setuid, setgid and sticky bits; a failed stat, e.g. on a missing
        // file, gives -1.
        return ::stat (f.getFullPathName().toRawUTF8(), &s) == 0 ? (int) (s.st_mode & 07777) : -1;
    }

    test::LocalServer server;
    test::TestSigner signer;
    std::string installerBytes;
    juce::File root = juce::File::createTempFile ("machine-root");
};

TEST_F (RealInstall, ExitCodesOfTheInstaller)
{
    // how is handed to endWith: an exit code as text, or "kill".
    struct Case { const char* how; bool ok; juce::String code; };
    const Case cases[] = {
        { "0", true, "" },
        { "7", false, "close_hosts" },
        { "5", false, "setup_failed_5" },
        { "kill", false, "setup_failed_" + juce::String (256 + SIGKILL) },
    };

    // One engine for every case; each case checks and downloads again before installing.
    const auto core = engine();
    // The download folder sits in TMPDIR, which SetUp pointed at root.
    EXPECT_EQ (core.downloadFolder, root.getChildFile ("Korvale Update"));

    for (const auto& c : cases)
    {
        UpdateManifest manifest;
        juce::File installer;
        checkAndDownload (core, manifest, installer);
        // Removed first so its presence after install proves this case's run.
        log.deleteFile();
        endWith (c.how);

        // A run ended by a signal is reported as 256 plus the signal number, so SIGKILL, 9 on
        // Linux, gives setup_failed_265.
        const auto outcome = core.install (manifest, installer);
        EXPECT_EQ (outcome.ok, c.ok) << c.how;
        EXPECT_EQ (outcome.error, c.code) << c.how;
        EXPECT_TRUE (log.existsAsFile()) << c.how;

        // Started with the silent-mode arguments, each its own, in its own folder.
        const juce::StringArray expected { "cwd=" + core.downloadFolder.getFullPathName(),
                                           "/SILENT", "/SUPPRESSMSGBOXES", "/NORESTART", "/SP-" };
        // Each argument arrives separately, so the parameter string is split on spaces, and the
        // working folder is the download folder.
        EXPECT_EQ (recorded(), expected) << c.how;
        // After install the installer is executable by its owner only, and the download folder is
        // closed to group and others.
        EXPECT_EQ (modeOf (installer), 0700);
        EXPECT_EQ (modeOf (core.downloadFolder), 0700);
    }
}

TEST_F (RealInstall, ChangedInstallerIsNotStarted)
{
    const auto core = engine();
    UpdateManifest manifest;
    juce::File installer;
    checkAndDownload (core, manifest, installer);

    juce::MemoryBlock bytes;
    ASSERT_TRUE (installer.loadFileAsData (bytes));
    // Flips the lowest bit of the middle byte; the size stays the same, so only the hash differs.
    static_cast<char*> (bytes.getData())[bytes.getSize() / 2] ^= 0x01;
    ASSERT_TRUE (installer.replaceWithData (bytes.getData(), bytes.getSize()));

    EXPECT_EQ (core.install (manifest, installer).error, "hash_mismatch");
    // No log means the installer never started.
    EXPECT_FALSE (log.exists());
}

TEST_F (RealInstall, AbandonLeavesTheInstallerRunning)
{
    auto core = engine();
    UpdateManifest manifest;
    juce::File installer;
    checkAndDownload (core, manifest, installer);
    // The fake installer sleeps instead of exiting, so only abandoning ends the wait.
    endWith ("sleep");

    std::chrono::steady_clock::time_point abandonedAt;
    std::thread owner ([&]
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (500));
        abandonedAt = std::chrono::steady_clock::now();
        // Set from another thread while install waits, which is why core is not const in this
        // test.
        core.abandonRequested = true;
    });

    const auto outcome = core.install (manifest, installer);
    const auto returnedAt = std::chrono::steady_clock::now();
    owner.join();

    EXPECT_EQ (outcome.error, "abandoned");
    // One poll interval of 200 ms, with room for a busy machine.
    EXPECT_LT (returnedAt - abandonedAt, std::chrono::milliseconds (1000));

    // The fake installer leaves its process id here; kill with signal 0 succeeding shows the
    // process outlived install.
    const auto pid = pidFile().loadFileAsString().getIntValue();
    ASSERT_GT (pid, 0);
    EXPECT_EQ (::kill (pid, 0), 0) << "the installer goes on running";
    ::kill (pid, SIGKILL);
    // Removed so later runs do not find a stale process id.
    pidFile().deleteFile();
}

TEST_F (RealInstall, NoticeFollowsTheInstalledVersion)
{
    const auto notice = updateNoticeFile();
    // The notice path is derived from the machine-wide root set in SetUp.
    EXPECT_EQ (notice, root.getChildFile ("var/lib/Halvercoast/Korvale/update.json"));

    const auto offered = engine().check();
    ASSERT_TRUE (offered.ok) << offered.error;
    ASSERT_TRUE (offered.updateAvailable);

    UpdateState state;
    // The notice state is copied from the check result field by field.
    state.available = offered.updateAvailable;
    state.version = offered.manifest.version;
    state.notes = offered.manifest.notes;
    state.plugins = offered.manifest.plugins;
    ASSERT_TRUE (writeUpdateState (state, notice));

    // Byte for byte but the time of writing.
    const auto text = notice.loadFileAsString();
    const juce::String expectedStart =
        R"({"fmt": 1, "available": true, "version": "1.2.3", "notes": "Faster start", )"
        R"("plugins": {"noise-suppression": "1.0.6", "expander": "1.0.1"}, "checked": ")";
    EXPECT_TRUE (text.startsWith (expectedStart)) << text;
    // 24 characters for the time of writing plus the closing quote and brace; only the length of
    // the time is checked, not its form.
    EXPECT_EQ (text.length(), expectedStart.length() + 24 + 2) << text; // 2026-...T...Z"}
    // The pattern matches the notice and any sibling whose name starts with it, so a count of one
    // means nothing else was left there.
    EXPECT_EQ (notice.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false, "update.json*").size(), 1)
        << "a temporary file was left beside the notice";

    // The installer caught up: the next check offers nothing and the notice goes.
    recordInstalledVersion ("1.2.3");
    const auto caughtUp = engine();
    // A new engine, made after the record was written, reads 1.2.3 at construction.
    EXPECT_EQ (caughtUp.installedVersion, "1.2.3");
    const auto nothing = caughtUp.check();
    ASSERT_TRUE (nothing.ok) << nothing.error;
    EXPECT_FALSE (nothing.updateAvailable);
    state.available = nothing.updateAvailable;
    // A state with available false removes the notice instead of writing it, and still reports
    // success.
    EXPECT_TRUE (writeUpdateState (state, notice));
    EXPECT_FALSE (notice.exists());
}

TEST_F (RealInstall, InstallReadsTheInstalledVersionAgain)
{
    const auto core = engine();
    UpdateManifest manifest;
    juce::File installer;
    checkAndDownload (core, manifest, installer);

    // Written after the engine was made, so not_newer shows install reads the record again rather
    // than keeping the version from construction.
    recordInstalledVersion ("1.2.3");
    EXPECT_EQ (core.install (manifest, installer).error, "not_newer");
    EXPECT_FALSE (log.exists());
}

TEST_F (RealInstall, ForeignOrLinkedInstallerIsNotReused)
{
    // The download folder existed with open permissions, and someone left a
    // file under the installer's name: a link to their own copy of the
    // genuine installer, or such a copy itself. Its hash matches, but its
    // owner could change it later; it is replaced by a fresh download.
    const auto core = engine();
    const auto checked = core.check();
    ASSERT_TRUE (checked.ok) << checked.error;
    const auto& manifest = checked.manifest;
    const auto target = core.downloadFolder.getChildFile (manifest.installer.file);
    ASSERT_TRUE (core.downloadFolder.createDirectory());
    // The folder starts writable by everyone; the check at the end shows download takes it back to
    // 0700.
    ASSERT_EQ (::chmod (core.downloadFolder.getFullPathName().toRawUTF8(), 0777), 0);

    const auto copy = root.getChildFile ("elsewhere").getChildFile ("copy.exe");
    ASSERT_TRUE (copy.getParentDirectory().createDirectory());
    ASSERT_TRUE (copy.replaceWithData (installerBytes.data(), installerBytes.size()));
    // The link's target keeps 0755 and its size only if download never writes or changes modes
    // through the link.
    ASSERT_EQ (::chmod (copy.getFullPathName().toRawUTF8(), 0755), 0);

    // Writes the genuine bytes under the installer's name with the given mode and, when foreign,
    // hands the file to user and group 65534.
    const auto plantCopy = [&] (int mode, bool foreign)
    {
        ASSERT_TRUE (target.replaceWithData (installerBytes.data(), installerBytes.size()));
        ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), (mode_t) mode), 0);
        if (foreign)
        {
            ASSERT_EQ (::chown (target.getFullPathName().toRawUTF8(), 65534, 65534), 0);
        }
    };
    struct Case { const char* name; std::function<void()> plant; bool needsRoot; };
    const Case cases[] = {
        { "link to a genuine copy", [&] { ASSERT_EQ (::symlink (copy.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()), 0); }, false },
        { "genuine copy that others may write", [&] { plantCopy (0666, false); }, false },
        { "genuine copy of another user", [&] { plantCopy (0755, true); }, true },
    };

    for (const auto& c : cases)
    {
        // Without root, chown to another user fails, so that case is skipped.
        if (c.needsRoot && ::geteuid() != 0)
            continue; // only root can give a file to another user

        c.plant();
        juce::File installer;
        // Every planted file has a matching hash, yet download must replace it with a new file of
        // its own.
        const auto outcome = core.download (manifest, {}, installer);
        ASSERT_TRUE (outcome.ok) << c.name << ": " << outcome.error;
        EXPECT_EQ (installer, target) << c.name;

        struct stat s {};
        // lstat describes a link at target as a link, not the file it points to, so S_ISREG fails
        // if the link was kept.
        ASSERT_EQ (::lstat (target.getFullPathName().toRawUTF8(), &s), 0) << c.name;
        EXPECT_TRUE (S_ISREG (s.st_mode)) << c.name;
        EXPECT_EQ (s.st_uid, ::geteuid()) << c.name;
        // No bit for group or others may remain.
        EXPECT_EQ (s.st_mode & 0077, 0u) << c.name;
        EXPECT_EQ (modeOf (copy), 0755) << c.name << ": the link's target is left alone";
        EXPECT_EQ (copy.getSize(), (juce::int64) installerBytes.size()) << c.name;
        // Removed so the next case plants into a free name.
        ASSERT_TRUE (target.deleteFile());
    }

    EXPECT_EQ (modeOf (core.downloadFolder), 0700);
}

TEST_F (RealInstall, OnlyTheVerifiedFileIsStarted)
{
    auto core = engine();
    UpdateManifest manifest;
    juce::File installer;
    checkAndDownload (core, manifest, installer);

    // A link planted under the verified installer's name is not followed.
    const auto copy = root.getChildFile ("copy.exe");
    // The verified file moves aside and a link to it takes its name; install must refuse to open
    // through the link.
    ASSERT_TRUE (installer.moveFileTo (copy));
    ASSERT_EQ (::symlink (copy.getFullPathName().toRawUTF8(), installer.getFullPathName().toRawUTF8()), 0);
    EXPECT_EQ (core.install (manifest, installer).error, "file_lock_failed");
    EXPECT_FALSE (log.exists());
    // The download left the file at 0600; unchanged, it shows install did not make it executable
    // through the link.
    EXPECT_EQ (modeOf (copy), 0600) << "not made executable through the link";

    // Another program put under the name after the check and before the
    // start: the verified file runs, not what has its name now.
    ASSERT_TRUE (installer.deleteFile());
    // A fresh download replaces the file that was just removed.
    checkAndDownload (core, manifest, installer);
    const auto marker = root.getChildFile ("planted-ran");
    const auto planted = root.getChildFile ("planted");
    // A shell script that only creates the marker, so the marker shows whether it ran.
    ASSERT_TRUE (planted.replaceWithText ("#!/bin/sh\ntouch \"" + marker.getFullPathName() + "\"\n", false, false, "\n"));
    ASSERT_EQ (::chmod (planted.getFullPathName().toRawUTF8(), 0700), 0);
    // Runs after install has opened and verified the held file: puts the planted program under the
    // installer's name, then starts the held file.
    core.launch = [&] (const kv::platform::HeldFile& held, const juce::String& parameters)
    {
        EXPECT_TRUE (planted.moveFileTo (installer));
        // launchInstaller is given the held file, and the checks below show the verified bytes
        // run, not whatever now has the name.
        return launchInstaller (held, parameters);
    };

    const auto outcome = core.install (manifest, installer);
    EXPECT_TRUE (outcome.ok) << outcome.error;
    EXPECT_TRUE (log.existsAsFile()) << "the verified installer ran";
    EXPECT_FALSE (marker.exists()) << "the planted program did not";
}

TEST_F (RealInstall, PlantedDownloadFolderIsRefused)
{
    const auto core = engine();
    const auto elsewhere = root.getChildFile ("elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory());
    // The download folder's name is a link to another folder.
    ASSERT_EQ (::symlink (elsewhere.getFullPathName().toRawUTF8(), core.downloadFolder.getFullPathName().toRawUTF8()), 0);

    const auto checked = core.check();
    ASSERT_TRUE (checked.ok) << checked.error;
    juce::File installer;
    // Download refuses to write through the linked folder, and the folder it points to stays
    // empty.
    EXPECT_EQ (core.download (checked.manifest, {}, installer).error, "file_write_failed");
    EXPECT_EQ (elsewhere.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}
} // namespace
} // namespace korvale::manager
