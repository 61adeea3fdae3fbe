// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <sys/resource.h>
#include <utility>

namespace kvtest
{
/** The stack of a Windows program's main thread, where hosts often load
    state: readers must not need more, whatever the file holds. */
constexpr size_t smallStackBytes = 1 << 20;

/** Runs work on a thread of its own with a stack of smallStackBytes and
    waits for it to finish. Work that recurses once per nesting level of a
    document several thousand levels deep overflows that stack and takes
    the test process down. */
inline void runOnSmallStack (std::function<void()> work)
{
    struct Runner : juce::Thread
    {
        explicit Runner (std::function<void()> w) : juce::Thread ("small stack", smallStackBytes), work (std::move (w)) {}
        void run() override { work(); }
        std::function<void()> work;
    };

    Runner runner (std::move (work));
    runner.startThread();
    runner.waitForThreadToExit (-1);
}

/** While it lives, programs this process starts (a host tool, say) run their
    main thread, and by default their other threads, on a stack of
    smallStackBytes: the stack limit is lowered, then restored. */
class SmallStackForChildProcesses
{
public:
    SmallStackForChildProcesses()
    {
        ::getrlimit (RLIMIT_STACK, &saved);
        auto lowered = saved;
        lowered.rlim_cur = smallStackBytes;
        ::setrlimit (RLIMIT_STACK, &lowered);
    }
    ~SmallStackForChildProcesses() { ::setrlimit (RLIMIT_STACK, &saved); }
    SmallStackForChildProcesses (const SmallStackForChildProcesses&) = delete;
    SmallStackForChildProcesses& operator= (const SmallStackForChildProcesses&) = delete;

private:
    rlimit saved {};
};
} // namespace kvtest
