// SPDX-License-Identifier: GPL-3.0-or-later
// The Manager's notice writer on Windows: the text goes into a file of the
// write's own ("update.json.tmp-" and random digits, CreateFileW with
// CREATE_NEW) moved over the notice (MoveFileExW); whatever else lies in the
// folder is left alone, never written through, and never blocks a write.
#include "manager/core/UpdateNotice.h"

#include <gtest/gtest.h>

#include <functional>

#ifndef WIN32_LEAN_AND_MEAN
 #define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace korvale::manager
{
namespace
{
// The name itself (never followed) is a symbolic link: a reparse point with
// the symbolic link's tag.
bool isSymbolicLink (const juce::String& path)
{
    // GetFileAttributesW does not follow a link, so the reparse bit describes the name itself.
    const auto attributes = GetFileAttributesW (path.toWideCharPointer());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        return false;
    // A reparse point may be another kind than a link; FindFirstFileW reports its tag in
    // dwReserved0, and only the symbolic-link tag counts.
    WIN32_FIND_DATAW found {};
    const HANDLE search = FindFirstFileW (path.toWideCharPointer(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    FindClose (search);
    return found.dwReserved0 == IO_REPARSE_TAG_SYMLINK;
}

class WindowsUpdateNotice : public ::testing::Test
{
protected:
    // Each fixture picks its own root name at construction; everything the test made lies under
    // it.
    void TearDown() override { root.deleteRecursively(); }

    UpdateState offer (const char* version)
    {
        UpdateState state;
        state.available = true;
        state.version = version;
        state.notes = "Notes";
        state.plugins.set ("expander", version);
        return state;
    }

    void expectOffer (const char* version)
    {
        // Only the opening of the JSON is checked: the field order and spacing up to and including
        // the version.
        EXPECT_TRUE (notice.loadFileAsString().startsWith (
            "{\"fmt\": 1, \"available\": true, \"version\": \"" + juce::String (version) + "\""));
    }

    const juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getNonexistentChildFile ("korvale-notice", {}, false);
    const juce::File notice = root.getChildFile ("Halvercoast").getChildFile ("Korvale").getChildFile ("update.json");
    // This is the fixed name, unlike the writer's temporaries, which carry a random suffix.
    const juce::File temporary = notice.getSiblingFile ("update.json.tmp");
    const juce::File outsideFile = root.getChildFile ("precious.txt");
};

TEST_F (WindowsUpdateNotice, LeftoversNeverBlockAndAreLeftAlone)
{
    struct Case
    {
        const char* leftover;
        std::function<bool (const juce::File&)> plant;
    };
    const Case cases[] = {
        { "a half-written file", [] (const juce::File& at) { return at.replaceWithText ("{\"fmt\": 1, \"avail"); } },
        { "a read-only file", [] (const juce::File& at) { return at.replaceWithText ("old") && at.setReadOnly (true); } },
        { "an empty folder", [] (const juce::File& at) { return at.createDirectory().wasOk(); } },
        { "a folder that is not empty", [] (const juce::File& at) { return at.createDirectory().wasOk() && at.getChildFile ("kept").replaceWithText ("kept"); } },
    };

    for (const auto& c : cases)
    {
        // Each leftover is planted both at the bare name and at a name shaped like the writer's
        // own temporaries.
        for (const auto* name : { "update.json.tmp", "update.json.tmp-0123456789abcdef" })
        {
            SCOPED_TRACE (juce::String (c.leftover) + " at " + name);
            const auto leftover = notice.getSiblingFile (name);
            // The root is wiped each round, so the count that follows starts from the notice
            // alone.
            root.deleteRecursively();
            ASSERT_TRUE (writeUpdateState (offer ("1.2.3"), notice));
            // After a clean write, only the notice remains: the writer's temporary is gone.
            EXPECT_EQ (notice.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
            ASSERT_TRUE (c.plant (leftover));
            ASSERT_TRUE (leftover.exists());
            const auto wasFolder = leftover.isDirectory();
            // For folders, the content of the "kept" file inside is compared; otherwise the file's
            // own text is.
            const auto before = leftover.isDirectory() ? leftover.getChildFile ("kept").loadFileAsString() : leftover.loadFileAsString();

            EXPECT_TRUE (writeUpdateState (offer ("1.2.4"), notice));
            expectOffer ("1.2.4");

            EXPECT_EQ (leftover.isDirectory(), wasFolder);
            EXPECT_EQ (wasFolder ? leftover.getChildFile ("kept").loadFileAsString() : leftover.loadFileAsString(), before);
            EXPECT_EQ (notice.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2)
                << "the notice and the leftover, no temporary file of the writer's own";
            // The read-only flag is cleared, so the next round's deleteRecursively and TearDown
            // can remove the leftover.
            leftover.setReadOnly (false);
        }
    }
}

TEST_F (WindowsUpdateNotice, LinksAreReplacedNeverWrittenThrough)
{
    // The parent folder must exist before links can be made in it.
    ASSERT_TRUE (notice.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (outsideFile.replaceWithText ("not the Manager's"));
    const auto target = outsideFile.getFullPathName();

    // Wine answers CreateSymbolicLinkW with success and makes nothing (nor
    // does it make any other reparse point: FSCTL_SET_REPARSE_POINT is not
    // supported), so each name must be a symbolic link afterwards.
    for (const auto& name : { temporary, notice })
    {
        const auto path = name.getFullPathName();
        // The flag lets an unprivileged user make the link where the system allows it; otherwise
        // the test is skipped.
        if (! CreateSymbolicLinkW (path.toWideCharPointer(), target.toWideCharPointer(),
                                   SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
            GTEST_SKIP() << "this system makes no symbolic links for this user (error " << GetLastError() << ")";
        if (! isSymbolicLink (path))
            GTEST_SKIP() << "CreateSymbolicLinkW reported success but made no link at " << path
                         << " (Wine makes no reparse points)";
    }

    EXPECT_TRUE (writeUpdateState (offer ("1.2.4"), notice));
    expectOffer ("1.2.4");
    // The notice is now a regular file, no longer a link, so the writer replaced the name instead
    // of writing through it.
    EXPECT_EQ (GetFileAttributesW (notice.getFullPathName().toWideCharPointer()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
    EXPECT_TRUE (isSymbolicLink (temporary.getFullPathName())) << "the link at the old temporary name was touched";
    // The link's target is unchanged, so nothing was written through either link.
    EXPECT_EQ (outsideFile.loadFileAsString(), "not the Manager's");
}
} // namespace
} // namespace korvale::manager
