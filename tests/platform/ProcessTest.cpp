// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Process.h"

#include "support/FakeInstaller.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sys/wait.h>

namespace kv::platform
{
namespace
{
using kvtest::fakeInstaller;

/** Sets how the stand-in program ends and where it records its arguments. */
class ProcessFixture : public ::testing::Test, public kvtest::FakeInstallerRuns
{
};

// A normal exit keeps its code, up to 255. Death by a signal is reported as signalExitBase plus
// the signal number, so a killed program is told apart from one that exited with a small code.
TEST_F (ProcessFixture, ExitCodesAndSignals)
{
    struct Case { const char* how; int exitCode; };
    const Case cases[] = {
        { "0", 0 }, { "7", 7 }, { "5", 5 }, { "255", 255 },
        { "kill", Process::signalExitBase + SIGKILL },
    };

    for (const auto& c : cases)
    {
        endWith (c.how);
        Process process;
        // ASSERT stops at the first failing case, because waiting on a process that never started
        // makes no sense.
        ASSERT_EQ (process.start (fakeInstaller, {}), StartStatus::started) << c.how;
        ASSERT_TRUE (process.waitForExit (10000)) << c.how;
        EXPECT_EQ (process.getExitCode(), c.exitCode) << c.how;
        EXPECT_FALSE (process.isRunning()) << c.how;
    }
}

TEST_F (ProcessFixture, ArgumentsArriveUnchangedWithoutAShell)
{
    // Holds a space, an empty string, a command substitution, a quote with a backslash and a glob.
    // Any shell would split, drop, run or expand these, so getting them back verbatim shows that
    // no shell took part.
    const juce::StringArray arguments { "/SILENT", "two words", "", "$(touch /tmp/korvale-pwned)", "a\"b\\", "*" };
    Process process;
    ASSERT_EQ (process.start (fakeInstaller, arguments), StartStatus::started);
    ASSERT_TRUE (process.waitForExit (10000));

    auto expected = arguments;
    expected.insert (0, "cwd=" + fakeInstaller.getParentDirectory().getFullPathName());
    EXPECT_EQ (recorded(), expected);
    // No marker file shows that the command substitution never ran.
    EXPECT_FALSE (juce::File ("/tmp/korvale-pwned").exists());
}

TEST_F (ProcessFixture, FailedStartsAreReported)
{
    const auto notExecutable = juce::File::createTempFile (".exe");
    ASSERT_TRUE (notExecutable.replaceWithText ("not a program"));

    // The three cases are a missing program, a file without execute permission and a directory.
    // Each must fail at start rather than appear to start and then exit.
    for (const auto& program : { juce::File ("/nonexistent/korvale-setup"), notExecutable,
                                 fakeInstaller.getParentDirectory() })
    {
        Process process;
        EXPECT_EQ (process.start (program, {}), StartStatus::failed) << program.getFullPathName();
        EXPECT_FALSE (process.isRunning());
        EXPECT_FALSE (process.waitForExit (0));
        // After a failed start the object behaves as if nothing ran: it is not running, waiting
        // fails at once, and the exit code is -1.
        EXPECT_EQ (process.getExitCode(), -1);
        EXPECT_EQ (startDetached (program, {}), StartStatus::failed) << program.getFullPathName();
    }

    notExecutable.deleteFile();
}

TEST_F (ProcessFixture, WaitWithTimeoutAndTerminate)
{
    endWith ("sleep");
    Process process;
    ASSERT_EQ (process.start (fakeInstaller, {}), StartStatus::started);
    // The 50 ms wait times out while the program sleeps, and the exit code stays -1 until it has
    // ended.
    EXPECT_FALSE (process.waitForExit (50));
    EXPECT_TRUE (process.isRunning());
    EXPECT_EQ (process.getExitCode(), -1);

    // terminate succeeds only while the program runs. The exit it causes is reported as SIGTERM,
    // and a second call after the exit returns false.
    EXPECT_TRUE (process.terminate());
    ASSERT_TRUE (process.waitForExit (10000));
    EXPECT_EQ (process.getExitCode(), Process::signalExitBase + SIGTERM);
    EXPECT_FALSE (process.terminate());
}

TEST_F (ProcessFixture, DetachedStartLeavesNoChildBehind)
{
    ASSERT_EQ (startDetached (fakeInstaller, { "--folder", "/some path" }), StartStatus::started);

    // The intermediate process is collected before startDetached returns and
    // the program itself is not our child.
    int status = 0;
    // waitpid with -1 and WNOHANG fails with ECHILD only when the caller has no children left, not
    // even an unreaped one.
    EXPECT_EQ (::waitpid (-1, &status, WNOHANG), -1);
    EXPECT_EQ (errno, ECHILD);

    // The detached program runs on its own, so the test polls for its three recorded lines for up
    // to 500 × 10 ms = 5 s.
    for (int i = 0; i < 500 && recorded().size() < 3; ++i)
        juce::Thread::sleep (10);

    const juce::StringArray expected { "cwd=" + fakeInstaller.getParentDirectory().getFullPathName(),
                                       "--folder", "/some path" };
    EXPECT_EQ (recorded(), expected);
}
} // namespace
} // namespace kv::platform
