// SPDX-License-Identifier: GPL-3.0-or-later
#include "manager/core/UpdateNotice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace korvale::manager
{
namespace
{
/** Sets the process's time zone for one test and restores it afterwards. */
class ScopedTimeZone
{
public:
    explicit ScopedTimeZone (const char* zone)
    {
        if (const char* old = std::getenv ("TZ"))
            previous = old, hadPrevious = true;
        setenv ("TZ", zone, 1);
        tzset();
    }

    ~ScopedTimeZone()
    {
        if (hadPrevious)
            setenv ("TZ", previous.c_str(), 1);
        else
            unsetenv ("TZ");
        tzset();
    }

private:
    std::string previous;
    bool hadPrevious = false;
};

// 2026-03-04 05:06:07.089 UTC
const juce::Time fixedTime (juce::int64 (1772600767089));

UpdateState offer()
{
    UpdateState state;
    state.available = true;
    state.version = "1.2.3";
    state.notes = juce::String::fromUTF8 ("Say \"hi\" \\ to\tall\nna\xC3\xAFve \x01 end/");
    state.plugins.set ("noise-suppression", "1.2.3");
    state.plugins.set ("expander", "01.02.03");
    return state;
}

TEST (UpdateNotice, ByteExactText)
{
    ScopedTimeZone utc ("UTC");
    const auto text = formatUpdateNotice (offer(), fixedTime);
    const std::string expected =
        R"({"fmt": 1, "available": true, "version": "1.2.3", )"
        R"("notes": "Say \"hi\" \\ to\tall\nna)" "\xC3\xAF" R"(ve \u0001 end/", )"
        R"("plugins": {"noise-suppression": "1.2.3", "expander": "01.02.03"}, )"
        R"("checked": "2026-03-04T05:06:07.089Z"})";
    EXPECT_EQ (text.toStdString(), expected);

    auto plain = offer();
    plain.plugins.clear();
    plain.notes = {};
    EXPECT_EQ (formatUpdateNotice (plain, fixedTime).toStdString(),
               R"({"fmt": 1, "available": true, "version": "1.2.3", "notes": "", "checked": "2026-03-04T05:06:07.089Z"})");
}

TEST (UpdateNotice, CheckedTimeFollowsLocalZone)
{
    struct Case { const char* zone; const char* expected; };
    const Case cases[] = {
        { "UTC", "2026-03-04T05:06:07.089Z" },
        { "Asia/Kolkata", "2026-03-04T10:36:07.089+05:30" },
        { "America/St_Johns", "2026-03-04T01:36:07.089-03:30" },
    };

    for (const auto& c : cases)
    {
        ScopedTimeZone zone (c.zone);
        EXPECT_EQ (formatCheckedTime (fixedTime), c.expected) << c.zone;
    }
}

class UpdateNoticeFile : public ::testing::Test
{
protected:
    void TearDown() override { root.deleteRecursively(); }

    juce::File root = juce::File::createTempFile ("notice-test");
    juce::File notice = root.getChildFile ("Halvercoast").getChildFile ("Korvale").getChildFile ("update.json");
    juce::File temporary = notice.getSiblingFile ("update.json.tmp");
};

TEST_F (UpdateNoticeFile, WritesThroughTemporaryAndCreatesFolders)
{
    ASSERT_TRUE (writeUpdateState (offer(), notice));
    ASSERT_TRUE (notice.existsAsFile());
    EXPECT_FALSE (temporary.exists());

    juce::MemoryBlock bytes;
    ASSERT_TRUE (notice.loadFileAsData (bytes));
    const auto text = bytes.toString();
    EXPECT_TRUE (text.startsWith ("{\"fmt\": 1, \"available\": true, \"version\": \"1.2.3\""));
    EXPECT_TRUE (text.endsWith ("\"}"));
    EXPECT_FALSE (text.containsChar ('\n'));
    EXPECT_NE ((unsigned char) bytes[0], 0xEF); // no byte-order mark

    // A second offer replaces the first.
    auto newer = offer();
    newer.version = "1.2.4";
    ASSERT_TRUE (writeUpdateState (newer, notice));
    EXPECT_TRUE (notice.loadFileAsString().contains ("\"version\": \"1.2.4\""));
}

TEST_F (UpdateNoticeFile, NoOfferDeletesOrLeavesNothing)
{
    UpdateState none;
    EXPECT_TRUE (writeUpdateState (none, notice));
    EXPECT_FALSE (notice.getParentDirectory().exists());

    ASSERT_TRUE (writeUpdateState (offer(), notice));
    EXPECT_TRUE (writeUpdateState (none, notice));
    EXPECT_FALSE (notice.exists());
    EXPECT_FALSE (temporary.exists());
}

TEST_F (UpdateNoticeFile, FailsWhenFolderCannotBeMade)
{
    ASSERT_TRUE (root.replaceWithText ("a file where the folder should be"));
    EXPECT_FALSE (writeUpdateState (offer(), notice));
}
} // namespace
} // namespace korvale::manager
