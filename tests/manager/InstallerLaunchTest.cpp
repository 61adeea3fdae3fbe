// SPDX-License-Identifier: GPL-3.0-or-later
#include "manager/core/UpdateCore.h"

#include "platform/HeldFile.h"

#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace korvale::manager
{
namespace
{
/** An engine with a verified installer file and a fake lock and launcher. */
class InstallFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The manifest's size and SHA-256 are taken from the bytes just written, so install's hash
        // check passes until a test changes the file.
        ASSERT_TRUE (file.replaceWithText ("installer bytes"));
        manifest.version = "1.2.3";
        manifest.installer.file = "Korvale-Setup-1.2.3.exe";
        manifest.installer.size = file.getSize();
        manifest.installer.sha256 = juce::SHA256 (file).toHexString();

        // Each hook reads fixture fields through this, so a test can change installedNow or
        // launchResult between install calls and the next call sees the new value.
        core.installedVersionReader = [this] { return installedNow; };
        core.openLock = [this] (const juce::File& f)
        {
            ++locks;
            std::shared_ptr<kv::platform::HeldFile> lock = kv::platform::HeldFile::open (f);
            // heldLock is a weak_ptr, so it tells whether install still holds the lock this hook
            // returned without the fixture keeping that lock alive.
            heldLock = lock;
            return lock;
        };
        core.launch = [this] (const kv::platform::HeldFile& f, const juce::String& parameters)
        {
            ++launches;
            launchedFile = f.getFile();
            launchedParameters = parameters;
            // Returns launchResult as it stands when install calls the hook, so exitingWith must
            // be assigned before install runs.
            return launchResult;
        };
    }

    void TearDown() override { file.deleteFile(); }

    /** A launch whose process exits with code; the lock must be held while it runs. */
    Launch exitingWith (int code)
    {
        Launch result;
        result.ok = true;
        result.wait = [this, code] (const std::function<bool()>&)
        {
            // Sampled inside wait, so the check proves the lock is still alive while the process
            // is waited on, not only before the launch.
            lockHeldDuringWait = ! heldLock.expired();
            return code;
        };
        return result;
    }

    // createTempFile only picks a name; SetUp writes the bytes.
    juce::File file = juce::File::createTempFile (".exe");
    UpdateManifest manifest;
    // Constructed with an unreachable base URL and installed version "1.0.5"; RefusalsBeforeTheRun
    // falls back to that version once the reader hook is cleared.
    UpdateCore core { "http://localhost:1", "1.0.5" };
    juce::String installedNow = "1.0.5";
    Launch launchResult;
    int locks = 0, launches = 0;
    std::weak_ptr<kv::platform::HeldFile> heldLock;
    bool lockHeldDuringWait = false;
    juce::File launchedFile;
    juce::String launchedParameters;
};

TEST_F (InstallFixture, ExitCodes)
{
    struct Case { int exitCode; bool ok; const char* code; };
    const Case cases[] = {
        { 0, true, "" },
        { 7, false, "close_hosts" },
        { 2, false, "setup_failed_2" },
        { -1, false, "setup_failed_-1" },
    };

    for (const auto& c : cases)
    {
        launchResult = exitingWith (c.exitCode);
        // Reset each round so a true left from the previous case cannot satisfy the check below.
        lockHeldDuringWait = false;
        const auto outcome = core.install (manifest, file);
        EXPECT_EQ (outcome.ok, c.ok) << c.exitCode;
        // Exit 7 maps to its own code; any other nonzero code, negative too, becomes setup_failed_
        // plus the number, e.g. 2 gives setup_failed_2 and -1 gives setup_failed_-1.
        EXPECT_EQ (outcome.error, c.code) << c.exitCode;
        EXPECT_TRUE (lockHeldDuringWait) << c.exitCode;
        // Once install returns, nothing may keep the lock alive, whatever the exit code.
        EXPECT_TRUE (heldLock.expired()) << c.exitCode;
    }

    EXPECT_EQ (launchedFile, file);
    EXPECT_EQ (launchedParameters, "/SILENT /SUPPRESSMSGBOXES /NORESTART /SP-");
}

TEST_F (InstallFixture, RefusalsBeforeTheRun)
{
    launchResult = exitingWith (0);

    // Equal and lower versions are both refused; as text "1.10.0" sorts below "1.2.3", so its
    // refusal shows the parts are compared as numbers.
    installedNow = "1.2.3";
    EXPECT_EQ (core.install (manifest, file).error, "not_newer");
    installedNow = "1.10.0";
    EXPECT_EQ (core.install (manifest, file).error, "not_newer");
    // Both refusals come before any lock is opened.
    EXPECT_EQ (locks, 0);

    installedNow = "";
    core.installedVersionReader = nullptr; // the version read at construction, 1.0.5
    EXPECT_TRUE (core.install (manifest, file).ok);

    // One changed letter keeps the size equal, so only the hash check can catch it.
    ASSERT_TRUE (file.replaceWithText ("installer byteS"));
    EXPECT_EQ (core.install (manifest, file).error, "hash_mismatch");
    file.deleteFile();
    // With the file gone, the lock hook's open fails and install reports file_lock_failed;
    // launches is still 1, from the single successful install above.
    EXPECT_EQ (core.install (manifest, file).error, "file_lock_failed");
    EXPECT_EQ (launches, 1);
}

TEST_F (InstallFixture, LaunchFailures)
{
    // A default Launch: not ok, no wait function, no error.
    launchResult = {};
    launchResult.error = "cancelled";
    EXPECT_EQ (core.install (manifest, file).error, "cancelled");

    launchResult.error = {};
    // A failed launch without its own error text is reported as launch_failed.
    EXPECT_EQ (core.install (manifest, file).error, "launch_failed");

    launchResult.ok = true; // started, but nothing to wait for
    // ok with no wait function counts as success at once.
    EXPECT_TRUE (core.install (manifest, file).ok);

    core.launch = nullptr;
    // A missing launch hook fails like a failing one; with openLock also cleared, the lock step
    // fails first.
    EXPECT_EQ (core.install (manifest, file).error, "launch_failed");
    core.openLock = nullptr;
    EXPECT_EQ (core.install (manifest, file).error, "file_lock_failed");
}

TEST_F (InstallFixture, AbandonEndsTheWait)
{
    launchResult.ok = true;
    // Polls shouldAbandon every 200 ms for up to 100 polls, about 20 s if nobody abandons.
    launchResult.wait = [] (const std::function<bool()>& shouldAbandon)
    {
        for (int poll = 0; poll < 100; ++poll) // the installer would run for 20 s
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (200));
            if (shouldAbandon())
                return -1;
        }
        return 0;
    };

    std::thread owner ([this]
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (300));
        // Set from another thread after 300 ms, so the second poll sees it; the outcome is
        // "abandoned", not setup_failed_-1, so install checks the flag rather than the returned
        // code.
        core.abandonRequested = true;
    });

    const auto start = std::chrono::steady_clock::now();
    const auto outcome = core.install (manifest, file);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    owner.join();

    EXPECT_EQ (outcome.error, "abandoned");
    EXPECT_LT (elapsed, std::chrono::seconds (5));
    EXPECT_TRUE (heldLock.expired());
}
} // namespace
} // namespace korvale::manager
