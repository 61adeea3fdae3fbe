// SPDX-License-Identifier: GPL-3.0-or-later
// Runs a test program in a child process from an argument vector (no shell),
// collects what it prints on standard output and error, and tells how it
// ended: an exit status, or the signal that ended it. (juce::ChildProcess
// reports a child killed by a signal as exit code 0, which would make a
// crashing host look like one that ended well.) POSIX only.
#pragma once

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

namespace kvtest
{
struct ChildRun
{
    bool started = false;
    bool ended = false;  ///< false: not started, or still running at the deadline (then killed)
    bool exited = false; ///< ended by exit (not by a signal)
    int exitCode = -1;   ///< the exit status when exited, else -1
    int signal = 0;      ///< the signal that ended it, else 0
    std::string output;  ///< standard output and error, interleaved

    std::string describe() const
    {
        const auto how = ! started ? std::string ("not started")
                       : ! ended   ? std::string ("killed at the deadline")
                       : exited    ? "exit " + std::to_string (exitCode)
                                   : "signal " + std::to_string (signal) + " (" + strsignal (signal) + ")";
        return how + "\n" + output;
    }
};

/** Runs command[0] (a path) with command as its argument vector; waits at
    most timeoutMs (negative: without limit), then kills it. */
inline ChildRun runChild (std::vector<std::string> command, int timeoutMs = -1)
{
    ChildRun run;
    if (command.empty())
        return run;

    std::vector<char*> argv;
    for (auto& a : command)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    int pipeEnds[2];
    if (pipe (pipeEnds) != 0)
        return run;
    const auto child = fork();
    if (child == 0)
    {
        dup2 (pipeEnds[1], STDOUT_FILENO);
        dup2 (pipeEnds[1], STDERR_FILENO);
        close (pipeEnds[0]);
        close (pipeEnds[1]);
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

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMs < 0 ? 0 : timeoutMs);
    bool timedOut = false;
    char buffer[4096];
    for (;;)
    {
        int waitMs = -1;
        if (timeoutMs >= 0)
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count();
            if (left <= 0)
            {
                timedOut = true;
                break;
            }
            waitMs = (int) left;
        }
        pollfd p { pipeEnds[0], POLLIN, 0 };
        const auto ready = poll (&p, 1, waitMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
        {
            timedOut = ready == 0;
            break;
        }
        const auto n = read (pipeEnds[0], buffer, sizeof (buffer));
        if (n > 0)
            run.output.append (buffer, (size_t) n);
        else if (n == 0 || errno != EINTR)
            break;
    }
    close (pipeEnds[0]);

    if (timedOut)
        kill (child, SIGKILL);
    int status = 0;
    while (waitpid (child, &status, 0) < 0 && errno == EINTR)
    {
    }
    if (timedOut)
        return run;

    run.ended = true;
    run.exited = WIFEXITED (status);
    run.exitCode = run.exited ? WEXITSTATUS (status) : -1;
    run.signal = WIFSIGNALED (status) ? WTERMSIG (status) : 0;
    return run;
}
} // namespace kvtest
