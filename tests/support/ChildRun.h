// SPDX-License-Identifier: GPL-3.0-or-later
// Runs a test program in a child process from an argument vector (no shell),
// collects what it prints on standard output and error, and tells how it
// ended: an exit status, the signal that ended it, or killed at the deadline.
// (juce::ChildProcess reports a child killed by a signal as exit code 0,
// which would make a crashing host look like one that ended well.) The
// deadline bounds the child's whole life: a child that closes its output and
// goes on running is killed at the deadline like one that hangs while
// printing. POSIX only.
//
// Two forms:
//   runChild (command, timeoutMs)      starts the child and waits for its end;
//   StartedChild child (command, timeoutMs)
//                                      starts it now, for a test that does
//                                      something while it runs: waitForOutput
//                                      reads until it prints a text, finish
//                                      waits for its end. The deadline counts
//                                      from the start in both.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace kvtest
{
struct ChildRun
{
    bool started = false;
    bool ended = false;    ///< ended on its own (false: not started, or killed at the deadline)
    bool timedOut = false; ///< still running at the deadline, then killed with SIGKILL
    bool exited = false;   ///< ended by exit (not by a signal)
    int exitCode = -1;     ///< the exit status when exited, else -1
    int signal = 0;        ///< the signal that ended it on its own, else 0
    long long elapsedMs = 0; ///< from the start to its end or to the kill
    std::string output;    ///< standard output and error, interleaved

    std::string describe() const
    {
        const auto how = ! started ? std::string ("not started")
                       : timedOut  ? "killed at the deadline after " + std::to_string (elapsedMs) + " ms"
                       : exited    ? "exit " + std::to_string (exitCode)
                                   : "signal " + std::to_string (signal) + " (" + strsignal (signal) + ")";
        return how + "\n" + output;
    }
};

/** How long one run of a test host (our VST3 host tool, the raw host) may
    take: far more than any run needs (the longest render takes a few
    seconds), so that only a hang reaches it. */
constexpr int hostRunDeadlineMs = 120000;

/** A child started from an argument vector (command[0] is a path), with a
    deadline timeoutMs after its start that bounds its whole life, its end
    included: a child still running then (printing or not, its output closed
    or not) is killed with SIGKILL, reaped and reported as timedOut.

        kvtest::StartedChild writer ({ program, "write" }, 60000);
        ASSERT_TRUE (writer.waitForOutput ("ready\n")) << writer.output();
        ... what the test does while the child runs ...
        const auto run = writer.finish();
        EXPECT_EQ (run.exitCode, 0) << run.describe();

    A child still running when the object goes (a test that stopped early) is
    killed and reaped then. */
class StartedChild
{
public:
    StartedChild (std::vector<std::string> command, int timeoutMs)
        : start (Clock::now()), deadline (start + std::chrono::milliseconds (std::max (timeoutMs, 0)))
    {
        if (command.empty())
            return;

        std::vector<char*> argv;
        for (auto& a : command)
            argv.push_back (a.data());
        argv.push_back (nullptr);

        // Close-on-exec, so that no other child started meanwhile holds the
        // write end open (dup2 clears the flag on the child's copies).
        int pipeEnds[2];
        if (pipe2 (pipeEnds, O_CLOEXEC) != 0)
            return;

        pid = fork();
        if (pid == 0)
        {
            dup2 (pipeEnds[1], STDOUT_FILENO);
            dup2 (pipeEnds[1], STDERR_FILENO);
            execv (argv[0], argv.data());
            _exit (127);
        }
        close (pipeEnds[1]);
        if (pid < 0)
        {
            close (pipeEnds[0]);
            return;
        }
        out = pipeEnds[0];
        run.started = true;
    }

    ~StartedChild()
    {
        if (run.started && ! reaped)
            killAndReap();
        closeOutput();
    }

    StartedChild (const StartedChild&) = delete;
    StartedChild& operator= (const StartedChild&) = delete;

    /** Reads what the child prints until text is in its output (counting
        from its start), it ends or the deadline passes; true when the text
        is there. The child goes on running. */
    bool waitForOutput (const std::string& text)
    {
        runUntil ([&] { return run.output.find (text) != std::string::npos; });
        return run.output.find (text) != std::string::npos;
    }

    /** What it printed so far, standard output and error interleaved. */
    const std::string& output() const { return run.output; }

    /** Waits for its end until the deadline, then kills it; how it ended and
        everything it printed. Called again, the same answer. */
    ChildRun finish()
    {
        if (! run.started || run.ended || run.timedOut)
            return run;

        runUntil ([] { return false; });
        if (! reaped)
        {
            run.timedOut = true;
            run.elapsedMs = msSinceStart();
            killAndReap();
        }
        else
        {
            run.ended = true;
            run.exited = WIFEXITED (status);
            run.exitCode = run.exited ? WEXITSTATUS (status) : -1;
            run.signal = WIFSIGNALED (status) ? WTERMSIG (status) : 0;
        }
        closeOutput();
        return run;
    }

private:
    using Clock = std::chrono::steady_clock;

    /** Reads its output and watches for its end until done() says so, it
        ends (what it printed before is read too) or the deadline passes. */
    template <typename Done>
    void runUntil (Done done)
    {
        while (run.started && ! reaped && ! done())
        {
            if (waitpid (pid, &status, WNOHANG) == pid)
            {
                reaped = true;
                run.elapsedMs = msSinceStart();
                // What it printed before it ended is in the pipe already; a
                // process it left behind holding the pipe is not waited for.
                while (outputOpen)
                {
                    pollfd p { out, POLLIN, 0 };
                    if (poll (&p, 1, 0) <= 0 || ! readSome())
                        outputOpen = false;
                }
                return;
            }
            // Rounded up, so that nothing ends before the deadline.
            const auto left = std::chrono::ceil<std::chrono::milliseconds> (deadline - Clock::now()).count();
            if (left <= 0)
                return;
            if (outputOpen)
            {
                // In slices, so that a child that ends while something else
                // holds its output open is seen to end.
                pollfd p { out, POLLIN, 0 };
                const auto ready = poll (&p, 1, (int) std::min<long long> (left, 50));
                if (ready < 0 && errno != EINTR)
                    outputOpen = false;
                else if (ready > 0 && ! readSome())
                    outputOpen = false;
            }
            else
            {
                // The output is closed: wait for the child itself.
                std::this_thread::sleep_for (std::chrono::milliseconds (std::min<long long> (left, sleepMs)));
                sleepMs = std::min (sleepMs * 2, 10);
            }
        }
    }

    /** Reads what is there; false at the end of the output or on an error. */
    bool readSome()
    {
        char buffer[4096];
        const auto n = read (out, buffer, sizeof (buffer));
        if (n > 0)
            run.output.append (buffer, (size_t) n);
        return n > 0 || (n < 0 && errno == EINTR);
    }

    void killAndReap()
    {
        kill (pid, SIGKILL);
        while (waitpid (pid, &status, 0) < 0 && errno == EINTR)
        {
        }
        reaped = true;
    }

    void closeOutput()
    {
        if (out >= 0)
            close (out);
        out = -1;
        outputOpen = false;
    }

    long long msSinceStart() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds> (Clock::now() - start).count();
    }

    const Clock::time_point start, deadline;
    ChildRun run;
    pid_t pid = -1;
    int out = -1;
    bool outputOpen = true;
    bool reaped = false;
    int status = 0;
    int sleepMs = 1;
};

/** The path of the program name in a folder of PATH, as a shell would find
    it (for a command that names a system tool, e.g. "python3"); name itself
    when it holds a slash or is found nowhere (the start then fails). */
inline std::string programOnPath (const std::string& name)
{
    const char* path = std::getenv ("PATH");
    if (name.find ('/') != std::string::npos || path == nullptr)
        return name;

    for (std::string rest = path;;)
    {
        const auto colon = rest.find (':');
        const auto folder = rest.substr (0, colon);
        const auto candidate = (folder.empty() ? std::string (".") : folder) + "/" + name;
        if (access (candidate.c_str(), X_OK) == 0)
            return candidate;
        if (colon == std::string::npos)
            return name;
        rest.erase (0, colon + 1);
    }
}

/** Runs command[0] (a path) with command as its argument vector and lets it
    run for at most timeoutMs from its start, its end included: a child still
    running then (printing or not, its output closed or not) is killed with
    SIGKILL, reaped and reported as timedOut. */
inline ChildRun runChild (std::vector<std::string> command, int timeoutMs)
{
    return StartedChild (std::move (command), timeoutMs).finish();
}
} // namespace kvtest
