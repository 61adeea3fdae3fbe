// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "manager/core/UpdateCore.h"

#include <juce_events/juce_events.h>

#include <functional>

namespace korvale::manager
{
/** The figures and the engine of a background check. */
struct BackgroundCheckSettings
{
    int maxAttempts = 6;
    int intervalMs = 20000;
    /** Makes the engine on the check thread. */
    std::function<UpdateCore()> makeEngine = [] { return makeUpdateCore(); };
    juce::File noticeFile; ///< empty: updateNoticeFile()
};

/** The check of background mode: up to maxAttempts checks, intervalMs apart,
    until one succeeds (then the notice is written or deleted) or the key
    table is empty; then onFinished is posted to the message thread (also
    after a stop request). Owns its engine. */
class BackgroundCheck : public juce::Thread
{
public:
    /** The program's check: 6 attempts, 20 s apart. [message thread] */
    explicit BackgroundCheck (std::function<void()> onFinished);

    /** A check with other figures or another engine (tests). [message thread] */
    BackgroundCheck (std::function<void()> onFinished, BackgroundCheckSettings settings);

    /** Stops the thread, waiting up to 15 s. [message thread] */
    ~BackgroundCheck() override;

    /** How many checks ran (for tests). [any thread] */
    int attemptsMade() const noexcept { return attempts.load(); }

    void run() override;

private:
    std::function<void()> onFinished;
    BackgroundCheckSettings settings;
    std::atomic<int> attempts { 0 };
};
} // namespace korvale::manager
