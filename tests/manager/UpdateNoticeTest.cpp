// SPDX-License-Identifier: GPL-3.0-or-later
#include "manager/core/UpdateNotice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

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

/** The entry itself: a link is looked at, not followed. */
struct stat entryOf (const juce::File& file)
{
    struct stat s {};
    s.st_mode = 0;
    ::lstat (file.getFullPathName().toRawUTF8(), &s);
    return s;
}

bool plantLink (const juce::File& at, const juce::File& pointingTo)
{
    return ::symlink (pointingTo.getFullPathName().toRawUTF8(), at.getFullPathName().toRawUTF8()) == 0;
}

/** The notice as the writer leaves it for the plug-ins: one regular file
    (not a link), readable by every user, holding the offer of version. */
void expectNoticeOffers (const juce::File& notice, const char* version)
{
    const auto entry = entryOf (notice);
    EXPECT_TRUE (S_ISREG (entry.st_mode)) << "a regular file, not a link";
    EXPECT_EQ (entry.st_mode & 07777, 0644u);
    const auto text = notice.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("{\"fmt\": 1, \"available\": true, \"version\": \"" + juce::String (version) + "\"")) << text;
    EXPECT_TRUE (text.endsWith ("\"}")) << text;
}

// The notice folder is shared by the machine's users: whatever is left at
// "update.json.tmp" (a crash's leftover, or a link planted by someone else)
// is removed itself, never written through, and the notice still written.
TEST_F (UpdateNoticeFile, LeftoversAtTheTemporaryNameAreNeverWrittenThrough)
{
    const auto outside = root.getChildFile ("elsewhere");
    const auto outsideFile = outside.getChildFile ("precious.txt");
    const auto notYetThere = outside.getChildFile ("made-through-a-link");

    struct Case
    {
        const char* leftover;
        std::function<bool()> plant;
    };
    const Case cases[] = {
        { "a link to a file outside", [&] { return plantLink (temporary, outsideFile); } },
        { "a dangling link to a name outside", [&] { return plantLink (temporary, notYetThere); } },
        { "a link to a folder outside", [&] { return plantLink (temporary, outside); } },
        { "a half-written file", [&] { return temporary.replaceWithText ("{\"fmt\": 1, \"avail"); } },
        { "a read-only file", [&] { return temporary.replaceWithText ("old") && ::chmod (temporary.getFullPathName().toRawUTF8(), 0400) == 0; } },
        { "an empty folder", [&] { return temporary.createDirectory().wasOk(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.leftover);
        root.deleteRecursively();
        ASSERT_TRUE (outside.createDirectory());
        ASSERT_TRUE (outsideFile.replaceWithText ("not the Manager's"));
        ASSERT_TRUE (writeUpdateState (offer(), notice));
        ASSERT_TRUE (c.plant());

        auto newer = offer();
        newer.version = "1.2.4";
        EXPECT_TRUE (writeUpdateState (newer, notice));
        expectNoticeOffers (notice, "1.2.4");
        EXPECT_EQ (entryOf (temporary).st_mode, 0u) << "nothing is left at the temporary name";

        EXPECT_EQ (outsideFile.loadFileAsString(), "not the Manager's");
        EXPECT_EQ (entryOf (notYetThere).st_mode, 0u);
        EXPECT_EQ (outside.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    }
}

TEST_F (UpdateNoticeFile, ATemporaryNameThatCannotBeFreedWritesNothing)
{
    ASSERT_TRUE (writeUpdateState (offer(), notice));
    const auto before = notice.loadFileAsString();
    const auto inside = temporary.getChildFile ("someone's");
    ASSERT_TRUE (temporary.createDirectory());
    ASSERT_TRUE (inside.replaceWithText ("kept"));

    auto newer = offer();
    newer.version = "1.2.4";
    EXPECT_FALSE (writeUpdateState (newer, notice));
    EXPECT_EQ (notice.loadFileAsString(), before);
    EXPECT_EQ (inside.loadFileAsString(), "kept");
}

TEST_F (UpdateNoticeFile, ALinkAtTheNoticeIsReplacedNotFollowed)
{
    const auto outsideFile = root.getChildFile ("precious.txt");
    ASSERT_TRUE (notice.getParentDirectory().createDirectory());
    ASSERT_TRUE (outsideFile.replaceWithText ("not the Manager's"));
    ASSERT_TRUE (plantLink (notice, outsideFile));

    EXPECT_TRUE (writeUpdateState (offer(), notice));
    expectNoticeOffers (notice, "1.2.3");
    EXPECT_EQ (outsideFile.loadFileAsString(), "not the Manager's");
}

// A background check and the window's check may write at the same time;
// a plug-in reading meanwhile sees no notice or a complete one, never a
// half-written one.
TEST_F (UpdateNoticeFile, OverlappingWritersLeaveOnlyCompleteNotices)
{
    auto state = offer();
    state.notes = juce::String::repeatedString ("Quieter noise, clearer speech. ", 2000);
    ASSERT_TRUE (writeUpdateState (state, notice));
    const auto complete = notice.getSize();

    std::atomic<bool> done { false };
    std::atomic<int> incomplete { 0 };
    std::thread reader ([&]
    {
        while (! done)
        {
            juce::MemoryBlock bytes;
            if (notice.loadFileAsData (bytes) && (juce::int64) bytes.getSize() != complete)
                ++incomplete;
        }
    });
    std::vector<std::thread> writers;
    for (int w = 0; w < 3; ++w)
        writers.emplace_back ([&] { for (int i = 0; i < 200; ++i) writeUpdateState (state, notice); });
    for (auto& t : writers)
        t.join();
    done = true;
    reader.join();

    EXPECT_EQ (incomplete.load(), 0);
    EXPECT_TRUE (writeUpdateState (state, notice));
    EXPECT_EQ (notice.getSize(), complete);
}

TEST_F (UpdateNoticeFile, EveryUserCanReadTheNoticeWhateverTheUmask)
{
    const auto previous = ::umask (077);
    const bool written = writeUpdateState (offer(), notice);
    ::umask (previous);

    ASSERT_TRUE (written);
    expectNoticeOffers (notice, "1.2.3");
}
} // namespace
} // namespace korvale::manager
