// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/CreateNoOverwrite.h"
#include "platform/RegularFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using kv::platform::MoveResult;
using kv::platform::ReadResult;

// Fixture giving each test its own scratch directory: the constructor creates it and the
// destructor removes it with everything left inside.
class PlatformFilesTest : public ::testing::Test
{
protected:
    PlatformFilesTest() { dir.createDirectory(); }
    ~PlatformFilesTest() override { dir.deleteRecursively(); }

    // Returns a child path of the scratch directory. With text it first writes that text,
    // replacing any content; without text it only names the path, so one helper both creates files
    // and refers to existing or missing ones.
    juce::File file (const char* name, const char* text = nullptr)
    {
        auto f = dir.getChildFile (name);
        if (text != nullptr)
            f.replaceWithText (text);
        return f;
    }

    // createTempFile only picks an unused name in the temp folder; the constructor turns that path
    // into a directory.
    juce::File dir = juce::File::createTempFile ("kvplatform");
};

TEST_F (PlatformFilesTest, MoveWithoutOverwriteNeverReplaces)
{
    auto source = file ("source", "new");

    file ("existing", "old");
    dir.getChildFile ("folder").createDirectory();
    // A symbolic link whose target is missing still occupies its name, so the loop below expects
    // it to count as taken and the link to survive.
    ASSERT_EQ (::symlink ("/nonexistent/x", dir.getChildFile ("dangling").getFullPathName().toRawUTF8()), 0);

    for (auto* taken : { "existing", "folder", "dangling" })
    {
        // A regular file, a directory and a dangling link must each give nameExists and leave the
        // source where it was.
        EXPECT_EQ (kv::platform::moveWithoutOverwrite (source, dir.getChildFile (taken)), MoveResult::nameExists) << taken;
        EXPECT_TRUE (source.existsAsFile());
    }
    EXPECT_EQ (file ("existing").loadFileAsString(), "old");
    EXPECT_TRUE (dir.getChildFile ("dangling").isSymbolicLink());

    // file ("fresh") has no text, so it only names an absent path; the move succeeds and the
    // source is gone.
    EXPECT_EQ (kv::platform::moveWithoutOverwrite (source, file ("fresh")), MoveResult::moved);
    EXPECT_FALSE (source.exists());
    EXPECT_EQ (file ("fresh").loadFileAsString(), "new");

    // Other errors are not "the name exists".
    EXPECT_EQ (kv::platform::moveWithoutOverwrite (file ("missing"), file ("target")), MoveResult::failed);
    // The source exists here because it is the file just moved, so only the missing parent
    // directories cause the failure.
    EXPECT_EQ (kv::platform::moveWithoutOverwrite (file ("fresh"), dir.getChildFile ("no/such/folder")), MoveResult::failed);
}

TEST_F (PlatformFilesTest, ReplaceFileSwapsInOneStep)
{
    auto target = file ("target", "old");
    // The source is created with "new" in the same call; unlike moveWithoutOverwrite, replaceFile
    // overwrites an existing target.
    EXPECT_TRUE (kv::platform::replaceFile (file ("source", "new"), target));
    EXPECT_EQ (target.loadFileAsString(), "new");
    // With a missing source the call returns false and the target keeps the content it had.
    EXPECT_FALSE (kv::platform::replaceFile (file ("missing"), target));
    EXPECT_EQ (target.loadFileAsString(), "new");
}

TEST_F (PlatformFilesTest, ReadRegularFile)
{
    juce::MemoryBlock data;
    // The size limit is inclusive: 5 bytes read with a limit of 5, while the next call with a
    // limit of 4 gives tooLarge.
    EXPECT_EQ (kv::platform::readRegularFile (file ("small", "12345"), 5, data), ReadResult::ok);
    EXPECT_EQ (data.toString(), "12345");
    EXPECT_EQ (kv::platform::readRegularFile (file ("small"), 4, data), ReadResult::tooLarge);
    // After tooLarge the output block is emptied rather than left holding the earlier read.
    EXPECT_EQ (data.getSize(), 0u);
    EXPECT_EQ (kv::platform::readRegularFile (file ("empty", ""), 4, data), ReadResult::ok);
    // A missing path and a directory both report notRegular, not a separate error.
    EXPECT_EQ (kv::platform::readRegularFile (file ("missing"), 4, data), ReadResult::notRegular);
    EXPECT_EQ (kv::platform::readRegularFile (dir, 4, data), ReadResult::notRegular);

    // A pipe without a writer must not block.
    ASSERT_EQ (::mkfifo (dir.getChildFile ("pipe").getFullPathName().toRawUTF8(), 0600), 0);
    // file ("pipe") only names the FIFO made above. It has no writer, so an open that waited for
    // one would hang the test.
    EXPECT_EQ (kv::platform::readRegularFile (file ("pipe"), 4, data), ReadResult::notRegular);
    // A character device that never ends must be refused by its type, not read up to the limit.
    EXPECT_EQ (kv::platform::readRegularFile (juce::File ("/dev/zero"), 4, data), ReadResult::notRegular);
}
