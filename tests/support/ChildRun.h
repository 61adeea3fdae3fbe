// SPDX-License-Identifier: GPL-3.0-or-later
// Runs a test program in a child process from an argument vector (no shell),
// collects what it prints on standard output and error, and tells how it
// ended: an exit status, the signal that ended it, or killed at the deadline.
// (juce::ChildProcess reports a child killed by a signal as exit code 0,
// which would make a crashing host look like one that ended well.) The
// deadline bounds the child's whole life: a child that closes its output and
// goes on running is killed at the deadline like one that hangs while
// printing. POSIX only.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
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

/** Runs command[0] (a path) with command as its argument vector and lets it
    run for at most timeoutMs from its start, its end included: a child still
    running then (printing or not, its output closed or not) is killed with
    SIGKILL, reaped and reported as timedOut. */
inline ChildRun runChild (std::vector<std::string> command, int timeoutMs)
{
    ChildRun run;
    if (command.empty())
        return run;

    std::vector<char*> argv;
    for (auto& a : command)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    // Close-on-exec, so that no other child started meanwhile holds the
    // write end open (dup2 clears the flag on the child's copies).
    int pipeEnds[2];
    if (pipe2 (pipeEnds, O_CLOEXEC) != 0)
        return run;

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto child = fork();
    if (child == 0)
    {
        dup2 (pipeEnds[1], STDOUT_FILENO);
        dup2 (pipeEnds[1], STDERR_FILENO);
        execv (argv[0], argv.data());
        _exit (127);
    }
    close (pipeEnds[1]);
    if (child < 0)
    {
        close (pipeEnds[0]);
        return run;
    }
    run.started = true;

    const auto deadline = start + std::chrono::milliseconds (std::max (timeoutMs, 0));
    // Rounded up, so that nothing ends before the deadline.
    const auto msLeft = [&] { return std::chrono::ceil<std::chrono::milliseconds> (deadline - Clock::now()).count(); };

    const int out = pipeEnds[0];
    bool outputOpen = true;
    char buffer[4096];
    // Reads what is there; false at the end of the output or on an error.
    const auto readSome = [&] {
        const auto n = read (out, buffer, sizeof (buffer));
        if (n > 0)
            run.output.append (buffer, (size_t) n);
        return n > 0 || (n < 0 && errno == EINTR);
    };

    int status = 0;
    bool reaped = false;
    auto sleepMs = 1;
    for (;;)
    {
        if (waitpid (child, &status, WNOHANG) == child)
        {
            reaped = true;
            // What it printed before it ended is in the pipe already; a
            // process it left behind holding the pipe is not waited for.
            while (outputOpen)
            {
                pollfd p { out, POLLIN, 0 };
                if (poll (&p, 1, 0) <= 0 || ! readSome())
                    outputOpen = false;
            }
            break;
        }
        const auto left = msLeft();
        if (left <= 0)
            break;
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
    close (out);
    run.elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds> (Clock::now() - start).count();

    if (! reaped)
    {
        run.timedOut = true;
        kill (child, SIGKILL);
        while (waitpid (child, &status, 0) < 0 && errno == EINTR)
        {
        }
        return run;
    }

    run.ended = true;
    run.exited = WIFEXITED (status);
    run.exitCode = run.exited ? WEXITSTATUS (status) : -1;
    run.signal = WIFSIGNALED (status) ? WTERMSIG (status) : 0;
    return run;
}
} // namespace kvtest
