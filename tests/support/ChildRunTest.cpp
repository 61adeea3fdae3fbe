// SPDX-License-Identifier: GPL-3.0-or-later
// runChild and StartedChild with real child programs: each way a child can
// end, the deadline that bounds its whole life, and a test acting while its
// child runs.
#include "support/ChildRun.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace
{
using kvtest::runChild;
using kvtest::StartedChild;

// The shell is the program under test here, started from an argument vector
// like every child; it is a convenient way to make a child behave badly.
constexpr const char* shell = "/bin/sh";

class ChildRunTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (std::filesystem::exists (shell)) << shell; }
};

TEST_F (ChildRunTest, ReportsWhatItPrintedAndItsExitCode)
{
    const auto run = runChild ({ shell, "-c", "echo out; echo err >&2; exit 3" }, 60000);
    ASSERT_TRUE (run.started);
    EXPECT_TRUE (run.ended) << run.describe();
    EXPECT_FALSE (run.timedOut) << run.describe();
    EXPECT_TRUE (run.exited) << run.describe();
    EXPECT_EQ (run.exitCode, 3) << run.describe();
    EXPECT_EQ (run.signal, 0);
    EXPECT_EQ (run.output, "out\nerr\n");
    EXPECT_EQ (run.describe(), "exit 3\nout\nerr\n");
}

TEST_F (ChildRunTest, ReportsTheSignalThatEndedIt)
{
    const auto run = runChild ({ shell, "-c", "echo before; kill -KILL $$" }, 60000);
    ASSERT_TRUE (run.started);
    EXPECT_TRUE (run.ended) << run.describe();
    EXPECT_FALSE (run.timedOut) << run.describe();
    EXPECT_FALSE (run.exited) << run.describe();
    EXPECT_EQ (run.exitCode, -1);
    EXPECT_EQ (run.signal, SIGKILL) << run.describe();
    EXPECT_EQ (run.output, "before\n");
    EXPECT_EQ (run.describe().rfind ("signal " + std::to_string (SIGKILL) + " (", 0), 0u) << run.describe();
}

TEST_F (ChildRunTest, KillsAChildThatClosedItsOutputAtTheDeadline)
{
    // Prints, closes its output (the end of output comes at once) and hangs.
    const auto run = runChild ({ shell, "-c", "echo closing; exec >&- 2>&-; exec sleep 60" }, 500);
    ASSERT_TRUE (run.started);
    EXPECT_TRUE (run.timedOut) << run.describe();
    EXPECT_FALSE (run.ended);
    EXPECT_FALSE (run.exited);
    EXPECT_EQ (run.output, "closing\n");
    // Killed at the deadline, not when the child would have ended: the run
    // took at least the deadline and far less than the child's 60 s.
    EXPECT_GE (run.elapsedMs, 500);
    EXPECT_LT (run.elapsedMs, 30000);
    EXPECT_EQ (run.describe(), "killed at the deadline after " + std::to_string (run.elapsedMs) + " ms\nclosing\n");
}

TEST_F (ChildRunTest, KillsAChildThatHangsWithItsOutputOpenAtTheDeadline)
{
    const auto run = runChild ({ shell, "-c", "echo waiting; exec sleep 60" }, 500);
    ASSERT_TRUE (run.started);
    EXPECT_TRUE (run.timedOut) << run.describe();
    EXPECT_FALSE (run.ended);
    EXPECT_EQ (run.output, "waiting\n");
    EXPECT_GE (run.elapsedMs, 500);
    EXPECT_LT (run.elapsedMs, 30000);
}

TEST_F (ChildRunTest, AChildThatEndsWhileAnotherHoldsItsOutputIsSeenToEnd)
{
    // The background sleep keeps the output open after the shell exits; the
    // shell prints its process id so that the test can end it.
    const auto run = runChild ({ shell, "-c", "sleep 60 & echo $!; exit 4" }, 60000);
    ASSERT_TRUE (run.started);
    const auto leftBehind = (pid_t) std::atoi (run.output.c_str());
    ASSERT_GT (leftBehind, 0) << run.describe();
    kill (leftBehind, SIGKILL);
    EXPECT_TRUE (run.ended) << run.describe();
    EXPECT_FALSE (run.timedOut);
    EXPECT_EQ (run.exitCode, 4) << run.describe();
    EXPECT_LT (run.elapsedMs, 30000) << "waited for the process it left behind";
}

TEST_F (ChildRunTest, AProgramThatCannotBeStartedExitsWith127)
{
    const auto missing = std::filesystem::path (KORVALE_BINARY_DIR) / "no-such-program";
    ASSERT_FALSE (std::filesystem::exists (missing));
    const auto run = runChild ({ missing.string() }, 60000);
    ASSERT_TRUE (run.started);
    EXPECT_TRUE (run.exited) << run.describe();
    EXPECT_EQ (run.exitCode, 127);
}

TEST_F (ChildRunTest, AStartedChildRunsOnWhileTheTestActs)
{
    // The child can only end once the test has made the file it waits for.
    const kvtest::TempFolder temp;
    ASSERT_TRUE (std::filesystem::is_directory (temp.path));
    const auto flag = temp.path / "flag";
    StartedChild child ({ shell, "-c", "echo ready; while [ ! -e \"$0\" ]; do sleep 0.01; done; echo seen; exit 5", flag.string() },
                        60000);
    ASSERT_TRUE (child.waitForOutput ("ready\n")) << child.output();
    EXPECT_EQ (child.output(), "ready\n");
    std::ofstream (flag).put ('x');
    ASSERT_TRUE (std::filesystem::exists (flag));

    const auto run = child.finish();
    EXPECT_TRUE (run.ended) << run.describe();
    EXPECT_EQ (run.exitCode, 5) << run.describe();
    EXPECT_EQ (run.output, "ready\nseen\n");
    EXPECT_EQ (child.finish().describe(), run.describe()) << "asked again";
}

TEST_F (ChildRunTest, AStartedChildThatNeverPrintsTheTextIsKilledAtTheDeadline)
{
    StartedChild child ({ shell, "-c", "echo something else; exec sleep 60" }, 500);
    EXPECT_FALSE (child.waitForOutput ("ready"));
    EXPECT_EQ (child.output(), "something else\n");
    const auto run = child.finish();
    EXPECT_TRUE (run.started);
    EXPECT_TRUE (run.timedOut) << run.describe();
    EXPECT_FALSE (run.ended);
    EXPECT_GE (run.elapsedMs, 500);
    EXPECT_LT (run.elapsedMs, 30000);
}

TEST_F (ChildRunTest, AStartedChildStillRunningIsKilledWhenItGoes)
{
    auto child = std::make_unique<StartedChild> (std::vector<std::string> { shell, "-c", "echo $$; exec sleep 60" }, 60000);
    ASSERT_TRUE (child->waitForOutput ("\n")) << child->output();
    const auto pid = (pid_t) std::atoi (child->output().c_str());
    ASSERT_GT (pid, 0) << child->output();
    ASSERT_EQ (kill (pid, 0), 0) << "running";
    child.reset();
    // Killed and reaped: no process, not even a zombie, has that id.
    errno = 0;
    EXPECT_EQ (kill (pid, 0), -1);
    EXPECT_EQ (errno, ESRCH);
}

TEST_F (ChildRunTest, NothingToRunIsNotStarted)
{
    const auto run = runChild ({}, 60000);
    EXPECT_FALSE (run.started);
    EXPECT_EQ (run.describe(), "not started\n");
}
} // namespace
