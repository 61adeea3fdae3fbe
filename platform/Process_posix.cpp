// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Process.h"

#include "platform/HeldFile.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace kv::platform
{
namespace
{
/** argv for exec: program path first, then the arguments, then null. The
    strings live as long as this object. */
struct ArgumentVector
{
    ArgumentVector (const juce::File& program, const juce::StringArray& arguments)
    {
        texts.push_back (program.getFullPathName().toStdString());

        for (const auto& argument : arguments)
            texts.push_back (argument.toStdString());

        for (auto& text : texts)
            pointers.push_back (text.data());

        pointers.push_back (nullptr);
    }

    char* const* get() const { return pointers.data(); }

    std::vector<std::string> texts;
    std::vector<char*> pointers;
};

int exitCodeOf (int status)
{
    if (WIFEXITED (status))
        return WEXITSTATUS (status);

    if (WIFSIGNALED (status))
        return Process::signalExitBase + WTERMSIG (status);

    return Process::signalExitBase;
}

/** In a freshly forked child: default handling and no blocked signals, as a
    new program expects (the host may ignore SIGPIPE or block signals).
    Only async-signal-safe calls. */
void resetSignalsInChild()
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset (&action.sa_mask);

    for (int s = 1; s < NSIG; ++s)
        if (s != SIGKILL && s != SIGSTOP)
            ::sigaction (s, &action, nullptr);

    sigset_t none;
    sigemptyset (&none);
    ::sigprocmask (SIG_SETMASK, &none, nullptr);
}
} // namespace

struct Process::Native
{
    pid_t pid = -1;
    bool exited = false;
    int exitCode = -1;

    /** Starts program through execPath (its own path, or another name of the
        same file), keeping keepDescriptor (unless negative) open in the child. */
    StartStatus spawn (const juce::File& program, const std::string& execPath, int keepDescriptor,
                       const juce::StringArray& arguments)
    {
        if (pid > 0 || ! program.isAbsolutePath (program.getFullPathName()))
            return StartStatus::failed;

        ArgumentVector argv (program, arguments);

        posix_spawnattr_t attributes;
        if (posix_spawnattr_init (&attributes) != 0)
            return StartStatus::failed;

        sigset_t all, none;
        sigfillset (&all);
        sigdelset (&all, SIGKILL);
        sigdelset (&all, SIGSTOP);
        sigemptyset (&none);
        posix_spawnattr_setsigdefault (&attributes, &all);
        posix_spawnattr_setsigmask (&attributes, &none);
        posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

        const auto folder = program.getParentDirectory().getFullPathName().toStdString();
        posix_spawn_file_actions_t actions;
        if (posix_spawn_file_actions_init (&actions) != 0)
        {
            posix_spawnattr_destroy (&attributes);
            return StartStatus::failed;
        }
        posix_spawn_file_actions_addchdir_np (&actions, folder.c_str());

        // A dup2 onto itself clears close-on-exec in the child only (glibc 2.29 on).
        if (keepDescriptor >= 0)
            posix_spawn_file_actions_adddup2 (&actions, keepDescriptor, keepDescriptor);

        // glibc reports a failed exec (and a failed chdir) through posix_spawn's result.
        pid_t child = -1;
        const auto result = ::posix_spawn (&child, execPath.c_str(), &actions, &attributes, argv.get(), environ);
        posix_spawn_file_actions_destroy (&actions);
        posix_spawnattr_destroy (&attributes);

        if (result != 0 || child <= 0)
            return StartStatus::failed;

        pid = child;
        return StartStatus::started;
    }

    /** Collects the exit without blocking; true once it is known. */
    bool reap (bool block)
    {
        if (pid <= 0)
            return false;

        if (exited)
            return true;

        int status = 0;

        for (;;)
        {
            const auto r = ::waitpid (pid, &status, block ? 0 : WNOHANG);

            if (r == pid)
            {
                exited = true;
                exitCode = exitCodeOf (status);
                return true;
            }

            if (r < 0 && errno == EINTR)
                continue;

            if (r < 0)
            {
                // Someone else collected it (ECHILD): the code is lost.
                exited = true;
                exitCode = Process::signalExitBase;
                return true;
            }

            return false;
        }
    }
};

Process::Process() : native (std::make_unique<Native>()) {}

Process::~Process()
{
    if (native == nullptr || native->pid <= 0 || native->reap (false))
        return;

    // Still running: let it go on, and collect it when it ends so that no
    // zombie stays behind.
    const auto pid = native->pid;
    std::thread ([pid]
    {
        int status = 0;
        while (::waitpid (pid, &status, 0) < 0 && errno == EINTR) {}
    }).detach();
}

Process::Process (Process&&) noexcept = default;
Process& Process::operator= (Process&&) noexcept = default;

StartStatus Process::start (const juce::File& program, const juce::StringArray& arguments)
{
    if (native == nullptr)
        return StartStatus::failed;

    return native->spawn (program, program.getFullPathName().toStdString(), -1, arguments);
}

// Starting a held file: Linux only. The descriptor's entry in Linux's
// /proc/self/fd names exactly the open file, whatever now has the file's
// name; the kernel starts that file, and the child keeps the descriptor
// across exec (a "#!" script's interpreter opens the program through that
// name). Other POSIX systems have no such name that exec can use everywhere
// (/dev/fd is not always mounted, fexecve is missing on some): they need a
// way of their own here, not a silent fallback to the file's name.
#if defined(__linux__)
StartStatus Process::start (const HeldFile& program, const juce::StringArray& arguments)
{
    if (native == nullptr)
        return StartStatus::failed;

    const auto fd = (int) program.nativeHandle();
    return native->spawn (program.getFile(), "/proc/self/fd/" + std::to_string (fd), fd, arguments);
}
#else
 #error "Process::start (const HeldFile&) starts the held file through Linux's /proc/self/fd: give this system its own way (Process_posix.cpp)"
#endif

bool Process::isRunning()
{
    return native != nullptr && native->pid > 0 && ! native->reap (false);
}

bool Process::waitForExit (int timeoutMs)
{
    if (native == nullptr || native->pid <= 0)
        return false;

    if (timeoutMs < 0)
        return native->reap (true);

    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    for (;;)
    {
        if (native->reap (false))
            return true;

        const auto left = end - juce::Time::getMillisecondCounterHiRes();

        if (left <= 0)
            return false;

        juce::Thread::sleep (juce::jlimit (1, 10, (int) left));
    }
}

int Process::getExitCode() const noexcept
{
    return native != nullptr && native->exited ? native->exitCode : -1;
}

bool Process::terminate()
{
    if (! isRunning())
        return false;

    return ::kill (native->pid, SIGTERM) == 0;
}

StartStatus startDetached (const juce::File& program, const juce::StringArray& arguments)
{
    if (! program.isAbsolutePath (program.getFullPathName()))
        return StartStatus::failed;

    // Everything the children need is made before the fork: after it only
    // async-signal-safe calls are allowed (the caller may be a plug-in host
    // with many threads).
    ArgumentVector argv (program, arguments);
    const char* path = argv.texts.front().c_str();
    const auto folderText = program.getParentDirectory().getFullPathName().toStdString();
    const char* folder = folderText.c_str();
    char** environment = environ;

    // The grandchild writes its exec error here; a successful exec closes
    // the pipe (close-on-exec), so the parent reads nothing.
    int report[2];
    if (::pipe2 (report, O_CLOEXEC) != 0)
        return StartStatus::failed;

    const pid_t child = ::fork();

    if (child < 0)
    {
        ::close (report[0]);
        ::close (report[1]);
        return StartStatus::failed;
    }

    if (child == 0)
    {
        ::close (report[0]);
        ::setsid();
        const pid_t grandchild = ::fork();

        if (grandchild == 0)
        {
            resetSignalsInChild();

            if (::chdir (folder) == 0)
                ::execve (path, argv.get(), environment);
            const int error = errno;
            [[maybe_unused]] const auto written = ::write (report[1], &error, sizeof (error));
            ::_exit (127);
        }

        ::_exit (grandchild < 0 ? 1 : 0);
    }

    ::close (report[1]);
    int status = 0;
    while (::waitpid (child, &status, 0) < 0 && errno == EINTR) {}

    bool started = WIFEXITED (status) && WEXITSTATUS (status) == 0;
    int error = 0;
    ssize_t got = 0;

    do
        got = ::read (report[0], &error, sizeof (error));
    while (got < 0 && errno == EINTR);

    ::close (report[0]);

    if (got > 0)
        started = false;

    return started ? StartStatus::started : StartStatus::failed;
}
} // namespace kv::platform
