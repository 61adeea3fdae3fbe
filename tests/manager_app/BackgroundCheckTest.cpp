// SPDX-License-Identifier: GPL-3.0-or-later
#include "AppTestSupport.h"

#include "manager/app/BackgroundCheck.h"
#include "manager/core/UpdateNotice.h"

namespace korvale::manager::test
{
namespace
{
using BackgroundCheckTest = AppFixture;

/** Runs one background check to its end and returns how many checks it made. */
int runCheck (BackgroundCheckSettings settings, bool& finished)
{
    // Reset here because both tests reuse one flag for several runs, so each wait below must see
    // this run's end and not the one before it.
    finished = false;
    // The flag is captured by reference and is set only when pumpUntil delivers messages, so the
    // callback has to be able to reach this thread's message loop.
    BackgroundCheck check ([&finished] { finished = true; }, std::move (settings));
    check.startThread();
    // The 20 s bound leaves room for six failing attempts with short pauses between them.
    EXPECT_TRUE (pumpUntil ([&finished] { return finished; }, 20000));
    // This is read only after the check has finished, so the count is final before the check is
    // destroyed on return.
    return check.attemptsMade();
}

TEST_F (BackgroundCheckTest, WritesTheNoticeAndDeletesItOnceInstalled)
{
    BackgroundCheckSettings settings;
    // This engine is made as the program makes it, using the fixture's server override, but it
    // trusts the test signer's keys.
    settings.makeEngine = [this] { auto core = makeUpdateCore(); core.keys = signer.table(); return core; };
    bool finished = false;

    // The "checked" value differs on every run, so only the text before it and the closing
    // characters are compared.
    EXPECT_EQ (runCheck (settings, finished), 1);
    const auto text = noticeFile().loadFileAsString();
    EXPECT_TRUE (text.startsWith (R"({"fmt": 1, "available": true, "version": "1.2.3", "notes": "Faster start", )"
                                  R"("plugins": {"noise-suppression": "1.0.6"}, "checked": ")")) << text;
    EXPECT_TRUE (text.endsWith ("\"}"));

    // Once the recorded version equals the offered one, a check finds nothing newer and deletes
    // the notice it wrote before.
    recordInstalledVersion ("1.2.3");
    EXPECT_EQ (runCheck (settings, finished), 1);
    EXPECT_FALSE (noticeFile().exists());
}

TEST_F (BackgroundCheckTest, RetriesThenGivesUpLeavingTheNotice)
{
    ASSERT_TRUE (noticeFile().getParentDirectory().createDirectory());
    ASSERT_TRUE (noticeFile().replaceWithText ("earlier"));

    BackgroundCheckSettings settings;
    // A 20 ms pause keeps the six attempts of the next run short.
    settings.intervalMs = 20;
    settings.makeEngine = [this]
    {
        // Every attempt fails to reach a server, so the check retries until it gives up.
        UpdateCore core ("http://localhost:" + juce::String (closedPort()), managerVersion);
        core.keys = signer.table();
        return core;
    };
    bool finished = false;
    // Six attempts, then it gives up; failed checks leave the earlier notice as it was.
    EXPECT_EQ (runCheck (settings, finished), 6);
    EXPECT_EQ (noticeFile().loadFileAsString(), "earlier");

    // An empty key table makes the check fail in a way it does not retry.
    settings.makeEngine = [] { auto core = makeUpdateCore(); core.keys = {}; return core; };
    EXPECT_EQ (runCheck (settings, finished), 1) << "no_keys stops at once";
    EXPECT_EQ (noticeFile().loadFileAsString(), "earlier");
}

TEST_F (BackgroundCheckTest, StopsPromptlyWhenAsked)
{
    // With the long default pause, a prompt stop shows that the stop cuts the wait short.
    BackgroundCheckSettings settings; // the program's 20 s between attempts
    settings.makeEngine = [this]
    {
        UpdateCore core ("http://localhost:" + juce::String (closedPort()), managerVersion);
        core.keys = signer.table();
        return core;
    };
    bool finished = false;
    auto check = std::make_unique<BackgroundCheck> ([&finished] { finished = true; }, settings);
    check->startThread();
    // Waiting for the first failed attempt puts the thread in its pause before the check is
    // destroyed.
    pumpUntil ([&check] { return check->attemptsMade() > 0; });

    const auto start = juce::Time::getMillisecondCounter();
    // Destroying the check stops its thread; finishing well under 5 s shows the 20 s pause is not
    // waited out.
    check.reset();
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 5000u);
    EXPECT_TRUE (pumpUntil ([&finished] { return finished; })) << "onFinished is posted after a stop too";
}
} // namespace
} // namespace korvale::manager::test
