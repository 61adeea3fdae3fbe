// SPDX-License-Identifier: GPL-3.0-or-later
// Runs korvale-rawhost (tests/vst3_raw) on a built bundle and reads what it
// printed. Linux only. The test target defines KORVALE_RAWHOST (the program).
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport
{
struct RawHostRun
{
    bool exited = false; // false: ended by a signal (crash or abort)
    int exitCode = -1;
    int signal = 0;
    std::string output; // stdout and stderr, interleaved

    /** The host got to its end: exit status 0 and the closing "done". */
    bool completed() const { return exited && exitCode == 0 && output.find ("\ndone\n") != std::string::npos; }

    /** The result printed for a call ("setState", "setupProcessing", ...): the
        word after "<call> " on the first such line, "" when there is none. */
    std::string result (const std::string& call) const
    {
        return nthResult (call, 0);
    }

    /** The result of the n-th (0-based) line for that call. */
    std::string nthResult (const std::string& call, int n) const
    {
        std::istringstream lines (output);
        for (std::string line; std::getline (lines, line);)
            if (line.rfind (call + " ", 0) == 0 && n-- == 0)
                return line.substr (line.rfind (' ') + 1);
        return {};
    }

    /** The result of process call number block (0-based). */
    std::string processResult (int block) const
    {
        std::istringstream lines (output);
        const auto prefix = "process " + std::to_string (block) + " ";
        for (std::string line; std::getline (lines, line);)
            if (line.rfind (prefix, 0) == 0)
                return line.substr (line.rfind (' ') + 1);
        return {};
    }

    std::string describe() const
    {
        return (exited ? "exit " + std::to_string (exitCode) : "signal " + std::to_string (signal) + " (" + strsignal (signal) + ")")
             + "\n" + output;
    }
};

/** korvale-rawhost <bundle> <args...>, without a shell. */
inline RawHostRun runRawHost (const std::string& bundle, const std::vector<std::string>& args)
{
    std::vector<std::string> command { KORVALE_RAWHOST, bundle };
    command.insert (command.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : command)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    RawHostRun run;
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
    char buffer[4096];
    for (;;)
    {
        const auto n = read (pipeEnds[0], buffer, sizeof (buffer));
        if (n > 0)
            run.output.append (buffer, (size_t) n);
        else if (n == 0 || errno != EINTR)
            break;
    }
    close (pipeEnds[0]);
    int status = 0;
    if (child > 0 && waitpid (child, &status, 0) == child)
    {
        run.exited = WIFEXITED (status);
        run.exitCode = run.exited ? WEXITSTATUS (status) : -1;
        run.signal = WIFSIGNALED (status) ? WTERMSIG (status) : 0;
    }
    return run;
}
} // namespace testsupport
