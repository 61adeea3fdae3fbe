// SPDX-License-Identifier: GPL-3.0-or-later
#include "KitTestSupport.h"

#include "platform/FileStamp.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace
{
using kv::platform::readFileStamp;

// Sets both access and modification times to the same seconds plus nanoseconds, following
// symlinks. A failure aborts only this helper, not the calling test.
void setModificationTime (const juce::File& file, time_t seconds, long nanoseconds)
{
    timespec times[2] = { { seconds, nanoseconds }, { seconds, nanoseconds } };
    ASSERT_EQ (::utimensat (AT_FDCWD, file.getFullPathName().toRawUTF8(), times, 0), 0);
}

class FileStampTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fresh subfolder, removed with its contents in TearDown.
        folder = kvtest::scratchFolder().getChildFile ("stamps");
        folder.createDirectory();
        file = folder.getChildFile ("a.xml");
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::File folder, file;
};

TEST_F (FileStampTest, MissingFileAndFolderHaveNoStamp)
{
    // A missing file, a missing folder and a default File must each report no existence, with −1
    // for both size and time.
    for (const auto& f : { file, folder, juce::File() })
    {
        const auto stamp = readFileStamp (f);
        EXPECT_FALSE (stamp.exists);
        EXPECT_EQ (stamp.size, -1);
        EXPECT_EQ (stamp.modificationTimeNs, -1);
    }
}

TEST_F (FileStampTest, SameSizeChangesWithinOneSecondGiveNewStamps)
{
    ASSERT_TRUE (file.replaceWithText ("1"));
    // A nanosecond-precise time: the stamp must keep the extra 100 ns.
    setModificationTime (file, 1700000000, 100);
    const auto first = readFileStamp (file);
    EXPECT_TRUE (first.exists);
    EXPECT_EQ (first.size, 1);
    EXPECT_EQ (first.modificationTimeNs, 1700000000LL * 1000000000LL + 100);
    EXPECT_EQ (readFileStamp (file), first);

    // Rewritten in place, 100 ns later.
    {
        // The same file is truncated and rewritten in place, so size and identity stay the same
        // and only the 100 ns time step can tell the stamps apart.
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        out.setPosition (0);
        out.truncate();
        out << "0";
    }
    setModificationTime (file, 1700000000, 200);
    const auto second = readFileStamp (file);
    EXPECT_NE (second, first);
    EXPECT_EQ (second.fileId, first.fileId);

    // Replaced by another file with the very same time and size.
    const auto other = folder.getChildFile ("a.tmp");
    ASSERT_TRUE (other.replaceWithText ("1"));
    setModificationTime (other, 1700000000, 200);
    ASSERT_TRUE (other.moveFileTo (file));
    const auto third = readFileStamp (file);
    EXPECT_EQ (third.size, second.size);
    EXPECT_EQ (third.modificationTimeNs, second.modificationTimeNs);
    EXPECT_NE (third, second);
}
} // namespace
