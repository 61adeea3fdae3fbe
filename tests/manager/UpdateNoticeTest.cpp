// SPDX-License-Identifier: GPL-3.0-or-later
#include "manager/core/UpdateNotice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <grp.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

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

/** The names in folder, sorted, separated by spaces. */
std::string namesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& child : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
        names.add (child.getFileName());
    names.sort (false);
    return names.joinIntoString (" ").toStdString();
}

class UpdateNoticeFile : public ::testing::Test
{
protected:
    void TearDown() override { root.deleteRecursively(); }

    /** Something left in the notice folder, and how to plant it at a name. */
    struct Leftover
    {
        const char* what;
        std::function<bool (const juce::File&)> plant;
    };

    /** Plants each leftover in turn at the old fixed temporary name and at
        one like a write's own, then writes a newer notice over an older one. */
    void expectWritesPassLeftoversLeftAlone (const std::vector<Leftover>& leftovers);

    juce::File root = juce::File::createTempFile ("notice-test");
    juce::File notice = root.getChildFile ("Halvercoast").getChildFile ("Korvale").getChildFile ("update.json");
    // Outside the notice folder: what a planted link points to.
    juce::File outside = root.getChildFile ("elsewhere");
    juce::File outsideFile = outside.getChildFile ("precious.txt");
    juce::File notYetThere = outside.getChildFile ("made-through-a-link");
};

TEST_F (UpdateNoticeFile, WritesThroughTemporaryAndCreatesFolders)
{
    ASSERT_TRUE (writeUpdateState (offer(), notice));
    ASSERT_TRUE (notice.existsAsFile());
    EXPECT_EQ (namesIn (notice.getParentDirectory()), "update.json") << "no temporary file is left";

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
    EXPECT_EQ (namesIn (notice.getParentDirectory()), "");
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

/** What an entry is, as far as anyone could change it: a leftover that is
    left alone keeps all of this. */
std::string describeEntry (const juce::File& file)
{
    const auto path = file.getFullPathName();
    struct stat s {};
    if (::lstat (path.toRawUTF8(), &s) != 0)
        return "nothing";

    std::string text = std::to_string (s.st_ino) + " mode " + std::to_string (s.st_mode) + " uid " + std::to_string (s.st_uid)
                     + " size " + std::to_string (s.st_size) + " mtime " + std::to_string (s.st_mtim.tv_sec) + "."
                     + std::to_string (s.st_mtim.tv_nsec);
    char target[4096];
    const auto length = ::readlink (path.toRawUTF8(), target, sizeof (target));
    if (length >= 0)
        text += " -> " + std::string (target, (std::size_t) length);
    if (S_ISDIR (s.st_mode))
        for (const auto& child : file.findChildFiles (juce::File::findFilesAndDirectories, false))
            text += " [" + child.getFileName().toStdString() + ": " + child.loadFileAsString().toStdString() + "]";
    return text;
}

// The notice folder is shared by the machine's users. Whatever lies there
// under a temporary-looking name (a crash's leftover, another writer's file,
// a link someone planted, at the old fixed name or at one like the writer's
// own) never blocks a write, is never written through and is left as it was:
// it may be another writer's file in progress.
void UpdateNoticeFile::expectWritesPassLeftoversLeftAlone (const std::vector<Leftover>& leftovers)
{
    const char* const names[] = { "update.json.tmp", "update.json.tmp-0123456789abcdef" };
    const auto folder = notice.getParentDirectory();

    for (const auto& l : leftovers)
    {
        for (const auto* name : names)
        {
            SCOPED_TRACE (std::string (l.what) + " at " + name);
            const auto leftover = folder.getChildFile (name);
            root.deleteRecursively();
            ASSERT_TRUE (outside.createDirectory());
            ASSERT_TRUE (outsideFile.replaceWithText ("not the Manager's"));
            ASSERT_TRUE (writeUpdateState (offer(), notice));
            ASSERT_TRUE (l.plant (leftover));
            const auto before = describeEntry (leftover);
            ASSERT_NE (before, "nothing");

            auto newer = offer();
            newer.version = "1.2.4";
            EXPECT_TRUE (writeUpdateState (newer, notice));
            expectNoticeOffers (notice, "1.2.4");
            EXPECT_EQ (describeEntry (leftover), before) << "the leftover is left as it was";
            EXPECT_EQ (namesIn (folder), "update.json " + std::string (name))
                << "no temporary file of the writer's own is left";

            EXPECT_EQ (outsideFile.loadFileAsString(), "not the Manager's");
            EXPECT_EQ (entryOf (notYetThere).st_mode, 0u);
            EXPECT_EQ (outside.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
        }
    }
}

TEST_F (UpdateNoticeFile, LeftoversNeverBlockAndAreLeftAlone)
{
    expectWritesPassLeftoversLeftAlone ({
        { "a link to a file outside", [&] (const juce::File& at) { return plantLink (at, outsideFile); } },
        { "a dangling link to a name outside", [&] (const juce::File& at) { return plantLink (at, notYetThere); } },
        { "a link to a folder outside", [&] (const juce::File& at) { return plantLink (at, outside); } },
        { "a half-written file", [&] (const juce::File& at) { return at.replaceWithText ("{\"fmt\": 1, \"avail"); } },
        { "a read-only file", [&] (const juce::File& at) { return at.replaceWithText ("old") && ::chmod (at.getFullPathName().toRawUTF8(), 0400) == 0; } },
        { "an empty folder", [&] (const juce::File& at) { return at.createDirectory().wasOk(); } },
        { "a folder that is not empty", [&] (const juce::File& at) { return at.createDirectory().wasOk() && at.getChildFile ("someone's").replaceWithText ("kept"); } },
    });
}

TEST_F (UpdateNoticeFile, LeftoversOfAnotherUserNeverBlockAndAreLeftAlone)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give an entry to another user";

    const auto ownedByAnother = [] (const juce::File& f)
    {
        return ::lchown (f.getFullPathName().toRawUTF8(), 65534, 65534) == 0 && entryOf (f).st_uid == 65534;
    };
    expectWritesPassLeftoversLeftAlone ({
        { "a file of another user", [&] (const juce::File& at) { return at.replaceWithText ("{\"fmt\": 1") && ownedByAnother (at); } },
        { "a link of another user", [&] (const juce::File& at) { return plantLink (at, outsideFile) && ownedByAnother (at); } },
    });
}

TEST_F (UpdateNoticeFile, ALinkAtTheNoticeIsReplacedNotFollowed)
{
    ASSERT_TRUE (notice.getParentDirectory().createDirectory());
    ASSERT_TRUE (outside.createDirectory());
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

// The window's check and a background check may both find nothing offered
// while a third writes: a notice that the other clearer removed first is
// cleared all the same, never reported as a failure.
TEST_F (UpdateNoticeFile, ClearersAtOnceEachReportTheNoticeCleared)
{
    // Each round writes a notice, then lets two clearers go at it at once.
    constexpr int rounds = 2000, clearers = 2;
    std::atomic<int> round { 0 }, cleared { 0 }, failedClears { 0 };
    std::vector<std::thread> threads;
    for (int c = 0; c < clearers; ++c)
        threads.emplace_back ([&]
        {
            for (int r = 1; r <= rounds; ++r)
            {
                while (round.load() < r)
                    std::this_thread::yield();
                failedClears += writeUpdateState ({}, notice) ? 0 : 1;
                ++cleared;
            }
        });

    int failedWrites = 0;
    for (int r = 1; r <= rounds; ++r)
    {
        failedWrites += writeUpdateState (offer(), notice) ? 0 : 1;
        round = r;
        while (cleared.load() < r * clearers)
            std::this_thread::yield();
        if (notice.exists())
            ++failedClears;
    }
    for (auto& t : threads)
        t.join();

    EXPECT_EQ (failedWrites, 0);
    EXPECT_EQ (failedClears.load(), 0);
    EXPECT_EQ (namesIn (notice.getParentDirectory()), "") << "nothing is left behind";

    // What cannot be removed is still a failure: a folder that is not empty
    // under the notice's name.
    ASSERT_TRUE (notice.createDirectory());
    ASSERT_TRUE (notice.getChildFile ("someone's").replaceWithText ("kept"));
    EXPECT_FALSE (writeUpdateState ({}, notice));
    EXPECT_TRUE (notice.getChildFile ("someone's").existsAsFile());
}

/** Starts writes in a child process, as user uid when asked (root only),
    once the parent closes its end of start (the child holds the read end).
    The child ends with the count of writes that returned false, or 255
    when it could not become that user. */
pid_t startWriterChild (const std::function<int()>& writes, uid_t uid, const int start[2])
{
    const pid_t child = ::fork();

    if (child == 0)
    {
        if (start != nullptr)
        {
            ::close (start[1]);
            char c;
            while (::read (start[0], &c, 1) > 0) {}
        }

        if (uid != (uid_t) -1
            && (::setgroups (0, nullptr) != 0 || ::setgid ((gid_t) uid) != 0 || ::setuid (uid) != 0 || ::geteuid() != uid))
            ::_exit (255);

        ::_exit (juce::jmin (writes(), 254));
    }

    return child;
}

/** The count of failed writes of a child started by startWriterChild, or -1
    when it could not become its user, did not end normally, or was still
    running after timeoutMs (far more than its writes take): then it is
    killed and reaped. */
int failedWritesOf (pid_t child, int timeoutMs = 60000)
{
    if (child < 0)
        return -1;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    int status = 0;
    pid_t ended = 0;
    while ((ended = ::waitpid (child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));

    if (ended == 0)
    {
        ::kill (child, SIGKILL);
        while (::waitpid (child, &status, 0) < 0 && errno == EINTR) {}
        return -1;
    }

    if (ended != child || ! WIFEXITED (status) || WEXITSTATUS (status) == 255)
        return -1;
    return WEXITSTATUS (status);
}

// The folder's mode decides whether one user's Manager may replace or delete
// the notice another user's Manager wrote: in a world-writable folder it
// may; in a sticky one the rename fails (EPERM), the writer reports failure,
// removes its own temporary file and the notice stays as its owner left it.
// Neither way does another user's leftover block a user's first write.
TEST_F (UpdateNoticeFile, WhoMayReplaceAnotherUsersNoticeIsTheFoldersChoice)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to write as two other users";

    const uid_t userA = 65534, userB = 65533;
    const auto folder = notice.getParentDirectory();
    const auto leftover = folder.getChildFile ("update.json.tmp");
    const auto asUser = [&] (uid_t uid, const UpdateState& state)
    {
        return failedWritesOf (startWriterChild ([&] { return writeUpdateState (state, notice) ? 0 : 1; }, uid, nullptr));
    };

    auto offerOf = [] (const char* version) { auto s = offer(); s.version = version; return s; };
    const UpdateState none;

    struct Case { mode_t mode; bool othersMayReplace; };
    for (const Case c : { Case { 0777, true }, Case { 01777, false } })
    {
        SCOPED_TRACE (c.mode == 0777 ? "world-writable folder" : "sticky folder");
        root.deleteRecursively();
        ASSERT_TRUE (folder.createDirectory());
        for (auto f = folder.getParentDirectory(); f != root.getParentDirectory(); f = f.getParentDirectory())
            ASSERT_EQ (::chmod (f.getFullPathName().toRawUTF8(), 0755), 0);
        ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), c.mode), 0);
        ASSERT_EQ (entryOf (folder).st_mode & 07777, c.mode);

        // User A's Manager ended in the middle of an earlier write.
        ASSERT_TRUE (leftover.replaceWithText ("{\"fmt\": 1, \"avail"));
        ASSERT_EQ (::chown (leftover.getFullPathName().toRawUTF8(), userA, userA), 0);
        ASSERT_EQ (entryOf (leftover).st_uid, userA);

        ASSERT_EQ (asUser (userB, offerOf ("1.2.3")), 0) << "B's first write";
        expectNoticeOffers (notice, "1.2.3");
        EXPECT_EQ (entryOf (notice).st_uid, userB);

        EXPECT_EQ (asUser (userA, offerOf ("1.2.4")), c.othersMayReplace ? 0 : 1) << "A replaces B's notice";
        expectNoticeOffers (notice, c.othersMayReplace ? "1.2.4" : "1.2.3");
        EXPECT_EQ (entryOf (notice).st_uid, c.othersMayReplace ? userA : userB);

        EXPECT_EQ (asUser (c.othersMayReplace ? userB : userA, none), c.othersMayReplace ? 0 : 1) << "the other user deletes it";
        EXPECT_EQ (notice.exists(), ! c.othersMayReplace);

        EXPECT_EQ (namesIn (folder), c.othersMayReplace ? "update.json.tmp" : "update.json update.json.tmp")
            << "no writer leaves a temporary file of its own";
        EXPECT_EQ (leftover.loadFileAsString(), "{\"fmt\": 1, \"avail");
    }
}

// Managers of several users (one process each) may write at the same time:
// every write succeeds and a plug-in reading meanwhile sees only complete
// notices.
TEST_F (UpdateNoticeFile, WritersInSeveralProcessesLeaveOnlyCompleteNotices)
{
    auto state = offer();
    state.notes = juce::String::repeatedString ("Quieter noise, clearer speech. ", 2000);
    ASSERT_TRUE (writeUpdateState (state, notice));
    ASSERT_EQ (::chmod (notice.getParentDirectory().getFullPathName().toRawUTF8(), 0777), 0);
    for (auto f = notice.getParentDirectory().getParentDirectory(); f != root.getParentDirectory(); f = f.getParentDirectory())
        ASSERT_EQ (::chmod (f.getFullPathName().toRawUTF8(), 0755), 0);
    const auto complete = notice.getSize();

    // Each process is its own user when the test may switch users. All are
    // started before the reader thread and begin together.
    const bool asOtherUsers = ::geteuid() == 0;
    int start[2];
    ASSERT_EQ (::pipe (start), 0);
    std::vector<pid_t> children;

    for (const uid_t uid : { 65532, 65533, 65534 })
        children.push_back (startWriterChild ([&]
        {
            int failures = 0;
            for (int i = 0; i < 200; ++i)
                failures += writeUpdateState (state, notice) ? 0 : 1;
            return failures;
        }, asOtherUsers ? uid : (uid_t) -1, start));

    ::close (start[0]);
    std::atomic<int> incomplete { 0 };
    std::atomic<bool> done { false };
    std::thread reader ([&]
    {
        while (! done)
        {
            juce::MemoryBlock bytes;
            if (notice.loadFileAsData (bytes) && (juce::int64) bytes.getSize() != complete)
                ++incomplete;
        }
    });
    ::close (start[1]);

    int failed = 0, childrenLost = 0;
    for (const auto child : children)
    {
        const auto result = failedWritesOf (child);
        if (result < 0)
            ++childrenLost;
        else
            failed += result;
    }
    done = true;
    reader.join();

    ASSERT_EQ (childrenLost, 0) << "every writer process ran as its user";
    EXPECT_EQ (failed, 0);
    EXPECT_EQ (incomplete.load(), 0);
    EXPECT_EQ (notice.getSize(), complete);
    EXPECT_EQ (namesIn (notice.getParentDirectory()), "update.json");
    if (asOtherUsers)
    {
        EXPECT_NE (entryOf (notice).st_uid, 0u) << "the last write was one of the other users'";
    }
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
