// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace kv::platform
{
class HeldFile;

/** How a start ended. */
enum class StartStatus
{
    started,
    cancelled, ///< Windows: the user declined (e.g. the elevation prompt).
    failed     ///< the program could not be started (missing, not executable, ...)
};

/** A child process started from a program file and an argument vector.
    Never through a shell: POSIX uses posix_spawn, Windows ShellExecuteExW
    with the verb "open" (the arguments are quoted into one parameter text
    the way CommandLineToArgvW splits it again).
    One Process is used from one thread at a time. Dropping a Process whose
    child still runs leaves the child running (and reaped when it ends). */
class Process
{
public:
    /** POSIX: a child that died from signal S reports signalExitBase + S, which
        no normal exit (0 to 255) can give. */
    static constexpr int signalExitBase = 256;

    Process();
    ~Process();
    Process (Process&&) noexcept;
    Process& operator= (Process&&) noexcept;
    Process (const Process&) = delete;
    Process& operator= (const Process&) = delete;

    /** Starts program (an absolute path) with arguments (argv[1] onwards).
        The child gets the caller's environment, starts in the program's
        folder and has default signal handling. Only once per Process.
        [any thread] */
    StartStatus start (const juce::File& program, const juce::StringArray& arguments);

    /** Starts exactly the held program file, whatever has its name now; like
        the other start otherwise (argv[0] and the working folder come from
        program.getFile()). Linux: through the descriptor's own name under
        /proc/self/fd, which the child keeps open (so "#!" scripts work too);
        other POSIX systems do not build until they get a way of their own.
        Windows: by its name, which the held handle keeps from being
        replaced. The caller keeps program held at least until this returns.
        [any thread] */
    StartStatus start (const HeldFile& program, const juce::StringArray& arguments);

    /** True once started and until the exit has been collected. */
    bool isRunning();

    /** Waits up to timeoutMs (negative: without limit) for the child to end;
        true when it has ended (also when it ended before). [any thread] */
    bool waitForExit (int timeoutMs);

    /** The exit code once waitForExit has returned true: the code the
        program exited with, or signalExitBase + signal on POSIX. -1 before. */
    int getExitCode() const noexcept;

    /** Asks a running child to end (POSIX: SIGTERM; Windows: TerminateProcess
        with exit code 1). False when there is nothing to end. */
    bool terminate();

private:
    struct Native;
    std::unique_ptr<Native> native;
};

/** Starts program with arguments and does not wait for it: nothing is kept,
    and the child leaves no zombie behind (POSIX: a double fork, the
    intermediate child is reaped at once). Reports whether the program was
    started (an exec failure is seen). Used e.g. to start the Manager or
    "xdg-open" with a folder. [any thread] */
StartStatus startDetached (const juce::File& program, const juce::StringArray& arguments);
} // namespace kv::platform
