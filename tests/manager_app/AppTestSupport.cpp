// SPDX-License-Identifier: GPL-3.0-or-later
#include "AppTestSupport.h"

#include "platform/InstallInfo.h"
#include "platform/Paths.h"

#include <juce_cryptography/juce_cryptography.h>

#include <cstdlib>
#include <filesystem>

namespace juce
{
// Declared here so pumpUntil can dispatch one system-queue message at a time.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace korvale::manager::test
{
// Only red, green and blue are compared, each within tolerance; alpha is ignored. With tolerance
// 2, 100 against 102 passes but 100 against 103 fails.
bool near (juce::Colour actual, juce::Colour expected, int tolerance)
{
    return std::abs (actual.getRed() - expected.getRed()) <= tolerance
           && std::abs (actual.getGreen() - expected.getGreen()) <= tolerance
           && std::abs (actual.getBlue() - expected.getBlue()) <= tolerance;
}

// Runs the message loop until done returns true, or returns false once timeoutMs has passed. done
// is checked before the first dispatch, so a condition already met returns at once. When no
// message is pending it sleeps 5 ms instead of spinning.
bool pumpUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (5);
    }

    return true;
}

void AppFixture::SetUp()
{
    // Every URL below is built from the test server's base address, so a server that failed to
    // start ends the test here.
    ASSERT_GT (server.port, 0) << "the test server did not start";
    // The root is created first because the machine root, temp, runtime and fake-installer
    // variables set next all point into it.
    ASSERT_TRUE (root.createDirectory());
    ::setenv (kv::platform::machineRootVariable, root.getFullPathName().toRawUTF8(), 1);
    ::setenv ("TMPDIR", root.getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_RUNTIME_DIR", root.getFullPathName().toRawUTF8(), 1);
    ::setenv ("KORVALE_LICENSE_URL", server.base().toRawUTF8(), 1);
    ::setenv ("KORVALE_FAKE_INSTALLER_LOG", log.getFullPathName().toRawUTF8(), 1);
    ::setenv ("KORVALE_FAKE_INSTALLER_RECORD", kv::platform::installInfoFile().getFullPathName().toRawUTF8(), 1);
    ::setenv ("KORVALE_FAKE_INSTALLER_VERSION", "1.2.3", 1);
    // The install record's folder must exist before the fake installer or recordInstalledVersion
    // writes the record.
    kv::platform::installInfoFile().getParentDirectory().createDirectory();

    juce::MemoryBlock program;
    // The fake installer's own bytes are served as the download, so the size and SHA-256 in the
    // manifest below match what is fetched.
    ASSERT_TRUE (juce::File (KORVALE_FAKE_INSTALLER).loadFileAsData (program));
    const std::string bytes (static_cast<const char*> (program.getData()), program.getSize());
    server.serve ("Korvale-Setup-1.2.3.exe", bytes);
    const auto manifestText =
        R"({"fmt":1,"kind":"korvale-update","version":"1.2.3","notes":"Faster start",)"
        R"("plugins":{"noise-suppression":"1.0.6"},"installer":{"file":"Korvale-Setup-1.2.3.exe","size":)"
        + std::to_string (bytes.size()) + R"(,"sha256":")"
        + juce::SHA256 (bytes.data(), bytes.size()).toHexString().toStdString() + R"("}})";
    // Signed with the test signer, whose table engine() installs as the core's keys; a core
    // holding other keys would not trust this manifest.
    server.serve ("manifest.json", signer.envelope (manifestText));
}

void AppFixture::TearDown()
{
    // Also clears KORVALE_FAKE_INSTALLER_EXIT, which SetUp never sets, so a test that sets it
    // cannot leak into the next.
    for (auto* name : { kv::platform::machineRootVariable, "TMPDIR", "XDG_RUNTIME_DIR", "KORVALE_LICENSE_URL",
                        "KORVALE_FAKE_INSTALLER_LOG", "KORVALE_FAKE_INSTALLER_EXIT",
                        "KORVALE_FAKE_INSTALLER_RECORD", "KORVALE_FAKE_INSTALLER_VERSION" })
        ::unsetenv (name);

    // std::filesystem, not File::deleteRecursively: the single-instance
    // socket the program leaves in XDG_RUNTIME_DIR is neither file nor folder
    // to JUCE, and the folder would stay behind.
    std::error_code ignored;
    // Errors are ignored, so a folder already removed does not fail the teardown.
    std::filesystem::remove_all (root.getFullPathName().toStdString(), ignored);
}

std::shared_ptr<UpdateCore> AppFixture::engine() const
{
    // Each call makes a fresh core whose keys are replaced by the signer's table, so it accepts
    // the manifest SetUp served.
    auto core = std::make_shared<UpdateCore> (makeUpdateCore());
    core->keys = signer.table();
    return core;
}

void AppFixture::recordInstalledVersion (const juce::String& version) const
{
    // The record is the single line "DisplayVersion=<version>"; a failed write stops the calling
    // test.
    ASSERT_TRUE (kv::platform::installInfoFile().replaceWithText ("DisplayVersion=" + version + "\n"));
}

juce::File AppFixture::noticeFile() const
{
    return kv::platform::updateNoticeFile();
}
} // namespace korvale::manager::test
