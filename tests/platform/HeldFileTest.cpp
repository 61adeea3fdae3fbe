// SPDX-License-Identifier: GPL-3.0-or-later
// Files of the user's own, handled without following links: what is held,
// read, made executable and started is exactly the file that was opened.
#include "platform/HeldFile.h"
#include "platform/Process.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace kv::platform
{
namespace
{
// Each test works in a temporary folder of its own, which is deleted with everything in it
// afterwards.
class HeldFileFixture : public ::testing::Test
{
protected:
    // createTempFile only picks an unused name, so the folder has to be made here.
    void SetUp() override { ASSERT_TRUE (folder.createDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }

    juce::File write (const char* name, const juce::String& text, int mode = 0600) const
    {
        const auto file = folder.getChildFile (name);
        // The arguments write plain bytes with LF line ends and no byte-order mark, so the scripts
        // below start with their #! line.
        EXPECT_TRUE (file.replaceWithText (text, false, false, "\n"));
        // chmod sets the exact mode afterwards, because the mode the file gets on creation depends
        // on the umask.
        EXPECT_EQ (::chmod (file.getFullPathName().toRawUTF8(), (mode_t) mode), 0);
        return file;
    }

    juce::File link (const char* name, const juce::File& target) const
    {
        const auto file = folder.getChildFile (name);
        // symlink does not need its target to exist, which lets the tests make dangling links.
        EXPECT_EQ (::symlink (target.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);
        return file;
    }

    static juce::String readAll (const HeldFile& held)
    {
        // Each call opens a new stream, and the test below uses this to show reads start at the
        // beginning every time.
        return held.createInputStream()->readEntireStreamAsString();
    }

    static int modeOf (const char* path)
    {
        struct stat s {};
        // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
        // file type; a failed stat gives -1.
        return ::stat (path, &s) == 0 ? (int) (s.st_mode & 07777) : -1;
    }

    juce::File folder = juce::File::createTempFile ("held-file");
};

TEST_F (HeldFileFixture, OpensOnlyARegularFileOfTheUsersOwnThatNoOneElseMayChange)
{
    const auto own = write ("own", "bytes");
    // Opening a FIFO for reading blocks until there is a writer, so refusing one must not hang the
    // test.
    ASSERT_EQ (::mkfifo (folder.getChildFile ("fifo").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (folder.getChildFile ("folder").createDirectory());

    using R = HeldFile::OpenResult;
    struct Case { const char* name; juce::File file; R expected; };
    const Case cases[] = {
        { "own file", own, R::ok },
        { "link to an own file", link ("link", own), R::untrusted },
        { "dangling link", link ("dangling", folder.getChildFile ("nothing")), R::untrusted },
        { "group may write", write ("group", "bytes", 0620), R::untrusted },
        { "others may write", write ("others", "bytes", 0606), R::untrusted },
        { "folder", folder.getChildFile ("folder"), R::untrusted },
        { "FIFO (opening must not block)", folder.getChildFile ("fifo"), R::untrusted },
        { "missing", folder.getChildFile ("missing"), R::missing },
    };

    for (const auto& c : cases)
    {
        // why is seeded with a value no case expects, so each check shows that open set it.
        auto why = R::failed;
        const auto held = HeldFile::open (c.file, &why);
        EXPECT_EQ (why, c.expected) << c.name;
        // open returns a file only when the result is ok.
        EXPECT_EQ (held != nullptr, c.expected == R::ok) << c.name;
    }

    const auto held = HeldFile::open (own);
    ASSERT_NE (held, nullptr);
    EXPECT_EQ (held->getFile(), own);
    EXPECT_EQ (held->getSize(), 5);
    EXPECT_EQ (readAll (*held), "bytes");
    EXPECT_EQ (readAll (*held), "bytes") << "each stream starts at the beginning";
}

TEST_F (HeldFileFixture, FileOfAnotherUserIsRefused)
{
    // Only root may give a file to another owner with chown.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a file to another user";

    const auto file = write ("foreign", "bytes", 0755);
    ASSERT_EQ (::chown (file.getFullPathName().toRawUTF8(), 65534, 65534), 0);
    auto why = HeldFile::OpenResult::ok;
    EXPECT_EQ (HeldFile::open (file, &why), nullptr);
    EXPECT_EQ (why, HeldFile::OpenResult::untrusted);
}

TEST_F (HeldFileFixture, ReadsChangesModeAndStartsTheHeldFileNotWhatHasItsNameNow)
{
    // Two programs; the second is moved onto the first one's name after the
    // first was opened, as someone could between a check and a start.
    const auto marker = folder.getChildFile ("ran");
    // The program starts without execute permission, so only makeExecutableForOwner can make it
    // runnable.
    const auto held = write ("program", "#!/bin/sh\necho held >> \"" + marker.getFullPathName() + "\"\n", 0600);
    const auto other = write ("other", "#!/bin/sh\necho other >> \"" + marker.getFullPathName() + "\"\n", 0700);
    const auto heldFile = HeldFile::open (held);
    ASSERT_NE (heldFile, nullptr);
    // The rename swaps which file has the name, but the held descriptor still refers to the first
    // file.
    ASSERT_TRUE (other.moveFileTo (held));

    EXPECT_TRUE (readAll (*heldFile).contains ("echo held"));
    ASSERT_TRUE (heldFile->makeExecutableForOwner());
    // /proc/self/fd leads to the open file itself; checking by name would read the other file,
    // which already has mode 0700.
    const auto descriptor = "/proc/self/fd/" + juce::String (heldFile->nativeHandle());
    EXPECT_EQ (modeOf (descriptor.toRawUTF8()), 0700);

    Process process;
    ASSERT_EQ (process.start (*heldFile, { "an argument" }), StartStatus::started);
    ASSERT_TRUE (process.waitForExit (10000));
    EXPECT_EQ (process.getExitCode(), 0);
    // Only "held" in the marker shows the held script ran and the file now under the name did not.
    EXPECT_EQ (marker.loadFileAsString(), "held\n");
}

TEST_F (HeldFileFixture, NewFileIsCreatedNeverThroughALink)
{
    const auto elsewhere = write ("elsewhere", "not yours");
    const auto fresh = folder.getChildFile ("fresh");

    {
        // The inner scope closes the stream before the contents are read back.
        auto out = createNewFile (fresh);
        ASSERT_NE (out, nullptr);
        EXPECT_TRUE (out->write ("abc", 3));
    }

    EXPECT_EQ (fresh.loadFileAsString(), "abc");
    // New files get 0600 whatever the umask allows.
    EXPECT_EQ (modeOf (fresh.getFullPathName().toRawUTF8()), 0600);
    EXPECT_EQ (createNewFile (fresh), nullptr) << "an existing file is never opened";

    const auto toFile = link ("to-file", elsewhere);
    const auto dangling = link ("dangling", folder.getChildFile ("target"));
    EXPECT_EQ (createNewFile (toFile), nullptr);
    // Creating through a dangling link would make its target, so the check below shows nothing was
    // created.
    EXPECT_EQ (createNewFile (dangling), nullptr);
    EXPECT_FALSE (folder.getChildFile ("target").exists());
    EXPECT_EQ (elsewhere.loadFileAsString(), "not yours");
}

TEST_F (HeldFileFixture, RemoveEntryRemovesTheLinkNotItsTarget)
{
    const auto file = write ("file", "kept");
    const auto subfolder = folder.getChildFile ("sub");
    ASSERT_TRUE (subfolder.getChildFile ("inner").createDirectory());

    for (const auto& name : { link ("to-file", file), link ("to-folder", subfolder), write ("plain", "x") })
    {
        EXPECT_TRUE (removeEntry (name)) << name.getFileName();
        // exists() follows links, so isSymbolicLink is what would catch a link left behind.
        EXPECT_FALSE (name.exists() || name.isSymbolicLink()) << name.getFileName();
    }

    EXPECT_EQ (file.loadFileAsString(), "kept");
    EXPECT_TRUE (subfolder.getChildFile ("inner").isDirectory());
    // A missing entry counts as removed.
    EXPECT_TRUE (removeEntry (folder.getChildFile ("missing")));
    EXPECT_FALSE (removeEntry (subfolder)) << "a folder that is not empty stays";
}
} // namespace
} // namespace kv::platform
