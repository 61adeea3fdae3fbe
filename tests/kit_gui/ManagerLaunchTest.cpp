// SPDX-License-Identifier: GPL-3.0-or-later
#include "KitTestSupport.h"

#include "kit/gui/ManagerLaunch.h"
#include "platform/InstallInfo.h"

#include <sys/stat.h>

namespace
{
/** An install record under the test root that points at a folder holding a
    stand-in Manager: a script that writes its argument count into a file
    beside itself. */
class ManagerLaunchTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        kv::platform::installInfoFile().deleteFile();
        base.deleteRecursively();
        previousWorkingFolder.setAsCurrentWorkingDirectory();
    }

    void recordInstallLocation (const juce::String& location)
    {
        const auto record = kv::platform::installInfoFile();
        ASSERT_TRUE (record.getParentDirectory().createDirectory());
        ASSERT_TRUE (record.replaceWithText ("DisplayVersion=1.0.4\nInstallLocation=" + location + "\n", false, false, "\n"));
        ::chmod (record.getFullPathName().toRawUTF8(), 0644);
    }

    juce::File makeStandIn (const juce::File& folder)
    {
        folder.createDirectory();
        const auto program = folder.getChildFile ("Korvale Manager");
        program.replaceWithText ("#!/bin/sh\necho \"$#\" > \"$(dirname \"$0\")/started.tmp\"\n"
                                 "mv \"$(dirname \"$0\")/started.tmp\" \"$(dirname \"$0\")/started\"\n",
                                 false, false, "\n");
        ::chmod (program.getFullPathName().toRawUTF8(), 0755);
        return folder.getChildFile ("started");
    }

    static bool waitFor (const juce::File& file, int timeoutMs)
    {
        for (const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
             juce::Time::getMillisecondCounter() < end;)
        {
            if (file.existsAsFile())
                return true;
            juce::Thread::sleep (10);
        }
        return file.existsAsFile();
    }

    juce::File base = kvtest::scratchFolder().getChildFile ("launch");
    juce::File previousWorkingFolder = juce::File::getCurrentWorkingDirectory();
};

TEST_F (ManagerLaunchTest, ProgramIsTheManagerInAnAbsoluteRecordedFolder)
{
    EXPECT_EQ (kv::managerExecutableName(), "Korvale Manager");
    EXPECT_EQ (kv::managerExecutableIn ("  /opt/Halvercoast/Korvale \t"),
               juce::File ("/opt/Halvercoast/Korvale/Korvale Manager"));
    EXPECT_EQ (kv::managerExecutableIn (""), juce::File());
    EXPECT_EQ (kv::managerExecutableIn ("   "), juce::File());
    EXPECT_EQ (kv::managerExecutableIn ("opt/Halvercoast"), juce::File());
    EXPECT_EQ (kv::managerExecutableIn ("./Korvale"), juce::File());
}

TEST_F (ManagerLaunchTest, StartsTheRecordedManagerWithoutArguments)
{
    const auto started = makeStandIn (base.getChildFile ("Korvale"));
    recordInstallLocation (base.getChildFile ("Korvale").getFullPathName());

    kv::launchManagerApp();

    ASSERT_TRUE (waitFor (started, 10000));
    EXPECT_EQ (started.loadFileAsString().trim(), "0");
}

TEST_F (ManagerLaunchTest, ShellTextInTheRecordedPathIsNeverRun)
{
    // Started through a shell, this folder name would run "touch injected"
    // in the working folder.
    ASSERT_TRUE (base.createDirectory());
    ASSERT_TRUE (base.setAsCurrentWorkingDirectory());
    const auto folder = base.getChildFile ("Korvale; touch injected");
    const auto started = makeStandIn (folder);
    recordInstallLocation (folder.getFullPathName());

    kv::launchManagerApp();

    ASSERT_TRUE (waitFor (started, 10000)); // the program in that folder itself starts
    EXPECT_FALSE (base.getChildFile ("injected").exists());
    EXPECT_FALSE (folder.getChildFile ("injected").exists());
}

TEST_F (ManagerLaunchTest, NothingStartsWithoutAUsableRecord)
{
    // A relative record, one naming a folder without the program, and no
    // record at all: nothing is started (the stand-in lies where a relative
    // path would resolve from the working folder).
    ASSERT_TRUE (base.createDirectory());
    ASSERT_TRUE (base.setAsCurrentWorkingDirectory());
    const auto started = makeStandIn (base.getChildFile ("Korvale"));

    recordInstallLocation ("Korvale");
    kv::launchManagerApp();
    recordInstallLocation (base.getChildFile ("Empty").getFullPathName());
    kv::launchManagerApp();
    kv::platform::installInfoFile().deleteFile();
    kv::launchManagerApp();

    EXPECT_FALSE (waitFor (started, 300));
}
} // namespace
