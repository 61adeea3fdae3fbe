// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Process.h"

#include "platform/HeldFile.h"

#ifndef WIN32_LEAN_AND_MEAN
 #define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <shellapi.h>

namespace kv::platform
{
namespace
{
/** One argument quoted so that CommandLineToArgvW (and the C runtime) give
    it back unchanged. */
juce::String quoteArgument (const juce::String& argument)
{
    // An argument with no space, tab, newline, vertical tab or quote goes through unchanged. An
    // empty argument is quoted, so it still counts as one argument.
    if (argument.isNotEmpty() && ! argument.containsAnyOf (" \t\n\v\""))
        return argument;

    juce::String quoted ("\"");
    int backslashes = 0;

    // Backslashes are only counted here. The next character decides how many get written.
    for (auto p = argument.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (c == '\\')
        {
            ++backslashes;
            continue;
        }

        // Before a quote, each counted backslash is doubled and one more escapes the quote. For
        // example, one backslash then a quote gives 1*2+1 = 3 backslashes and the quote. Before
        // any other character, the backslashes are literal and written as counted.
        quoted << juce::String::repeatedString ("\\", c == '"' ? backslashes * 2 + 1 : backslashes);
        quoted += juce::String::charToString (c);
        backslashes = 0;
    }

    // Trailing backslashes end up in front of the closing quote, so they are doubled. For example,
    // `my dir\` becomes `"my dir\\"`.
    quoted << juce::String::repeatedString ("\\", backslashes * 2) << "\"";
    return quoted;
}

// Each argument is quoted on its own and joined with single spaces, in their given order.
juce::String parameterText (const juce::StringArray& arguments)
{
    juce::StringArray quoted;

    for (const auto& argument : arguments)
        quoted.add (quoteArgument (argument));

    return quoted.joinIntoString (" ");
}

/** ShellExecuteExW with the verb "open"; process receives the handle when
    keepHandle is set. */
StartStatus shellOpen (const juce::File& program, const juce::StringArray& arguments, bool keepHandle, HANDLE& process)
{
    // process is cleared first, so a failure never leaves an earlier handle in it.
    process = nullptr;
    const auto file = program.getFullPathName();
    const auto parameters = parameterText (arguments);
    const auto folder = program.getParentDirectory().getFullPathName();

    SHELLEXECUTEINFOW info {};
    info.cbSize = sizeof (info);
    // NOCLOSEPROCESS asks the shell to return the process handle. NOASYNC makes the call finish
    // its work before it returns. FLAG_NO_UI keeps the shell from showing error dialogs.
    info.fMask = (keepHandle ? SEE_MASK_NOCLOSEPROCESS : 0) | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.hwnd = nullptr;
    info.lpVerb = L"open";
    info.lpFile = file.toWideCharPointer();
    info.lpParameters = parameters.toWideCharPointer();
    info.lpDirectory = folder.toWideCharPointer();
    info.nShow = SW_SHOWNORMAL;

    // A cancelled operation, such as a refused elevation prompt, is reported apart from other
    // failures.
    if (! ShellExecuteExW (&info))
        return GetLastError() == ERROR_CANCELLED ? StartStatus::cancelled : StartStatus::failed;

    if (keepHandle)
    {
        // A success without a process handle leaves nothing to wait on or terminate, so it counts
        // as failed.
        if (info.hProcess == nullptr)
            return StartStatus::failed;

        process = info.hProcess;
    }

    return StartStatus::started;
}
} // namespace

struct Process::Native
{
    HANDLE handle = nullptr;
    bool exited = false;
    int exitCode = -1;

    // Native owns the process handle and closes it exactly once. Moving a Process moves the
    // unique_ptr, not the handle.
    ~Native()
    {
        if (handle != nullptr)
            CloseHandle (handle);
    }

    // Waits up to timeoutMs for the process and returns true once its end is recorded. After that,
    // the stored result is returned without waiting again. Returns false before any start.
    bool collect (DWORD timeoutMs)
    {
        if (handle == nullptr)
            return false;

        if (exited)
            return true;

        // Only a timeout means still running. A failed wait falls through and is recorded as
        // ended.
        if (WaitForSingleObject (handle, timeoutMs) == WAIT_TIMEOUT)
            return false;

        // The process ended, or the wait failed: 1 stays when the code cannot be read.
        DWORD code = 1;
        GetExitCodeProcess (handle, &code);
        exited = true;
        exitCode = (int) code;
        return true;
    }
};

Process::Process() : native (std::make_unique<Native>()) {}
Process::~Process() = default;
Process::Process (Process&&) noexcept = default;
Process& Process::operator= (Process&&) noexcept = default;

StartStatus Process::start (const juce::File& program, const juce::StringArray& arguments)
{
    // Each Process starts at most once: a stored handle refuses a second start, even after the
    // first process ended.
    if (native == nullptr || native->handle != nullptr)
        return StartStatus::failed;

    return shellOpen (program, arguments, true, native->handle);
}

StartStatus Process::start (const HeldFile& program, const juce::StringArray& arguments)
{
    // The held handle's share mode keeps the file from being written,
    // replaced or renamed until it is closed, so the name still leads to
    // exactly the held file; Windows starts programs only by name.
    return start (program.getFile(), arguments);
}

bool Process::isRunning()
{
    // A zero timeout polls without waiting.
    return native != nullptr && native->handle != nullptr && ! native->collect (0);
}

bool Process::waitForExit (int timeoutMs)
{
    // A negative timeout waits without limit.
    return native != nullptr && native->collect (timeoutMs < 0 ? INFINITE : (DWORD) timeoutMs);
}

int Process::getExitCode() const noexcept
{
    return native != nullptr && native->exited ? native->exitCode : -1;
}

bool Process::terminate()
{
    // The process is ended with code 1. The code is recorded only when a later collect sees the
    // end.
    return isRunning() && TerminateProcess (native->handle, 1) != 0;
}

StartStatus startDetached (const juce::File& program, const juce::StringArray& arguments)
{
    // With keepHandle false, no handle is returned, so there is nothing to close.
    HANDLE unused = nullptr;
    return shellOpen (program, arguments, false, unused);
}
} // namespace kv::platform
