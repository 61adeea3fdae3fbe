// SPDX-License-Identifier: GPL-3.0-or-later
#include "manager/app/BackgroundCheck.h"

#include "manager/app/UpdateCheckJob.h"
#include "manager/core/UpdateNotice.h"

namespace korvale::manager
{
namespace
{
constexpr int stopTimeoutMs = 15000;
} // namespace

BackgroundCheck::BackgroundCheck (std::function<void()> finished)
    : BackgroundCheck (std::move (finished), BackgroundCheckSettings())
{
}

BackgroundCheck::BackgroundCheck (std::function<void()> finished, BackgroundCheckSettings s)
    : juce::Thread ("Korvale update check"), onFinished (std::move (finished)), settings (std::move (s))
{
    // A default-constructed File marks an unset notice path, which is replaced here by
    // updateNoticeFile().
    if (settings.noticeFile == juce::File())
        settings.noticeFile = updateNoticeFile();
}

BackgroundCheck::~BackgroundCheck()
{
    // Blocks up to 15 s for run() to return; onFinished is cleared only after that.
    stopThread (stopTimeoutMs);
    onFinished = nullptr;
}

void BackgroundCheck::run()
{
    // The engine is made here, on the check thread.
    const auto engine = settings.makeEngine();

    for (;;)
    {
        if (threadShouldExit())
            break;

        ++attempts;
        const auto result = checkAndWriteNotice (engine, settings.noticeFile);

        // A success or an empty key table ends the loop; only other errors are retried.
        if (result.ok || result.error == "no_keys")
            break;

        wait (settings.intervalMs);

        // The count is tested after the wait, so with maxAttempts 6 and every check failing, six
        // checks run and each is followed by a wait.
        if (attempts.load() >= settings.maxAttempts)
            break;
    }

    // The message may arrive after this object has gone: post a copy.
    if (auto finished = onFinished)
        juce::MessageManager::callAsync (std::move (finished));
}
} // namespace korvale::manager
