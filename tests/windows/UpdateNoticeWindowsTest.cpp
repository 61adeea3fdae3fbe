// SPDX-License-Identifier: GPL-3.0-or-later
// The Manager's notice writer on Windows: whatever is left at
// "update.json.tmp" is removed itself (never written through) and the file
// made anew (CreateFileW with CREATE_NEW) and moved over the notice
// (MoveFileExW); a name that cannot be freed writes nothing.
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
    const auto attributes = GetFileAttributesW (path.toWideCharPointer());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        return false;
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
        EXPECT_TRUE (notice.loadFileAsString().startsWith (
            "{\"fmt\": 1, \"available\": true, \"version\": \"" + juce::String (version) + "\""));
    }

    const juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getNonexistentChildFile ("korvale-notice", {}, false);
    const juce::File notice = root.getChildFile ("Halvercoast").getChildFile ("Korvale").getChildFile ("update.json");
    const juce::File temporary = notice.getSiblingFile ("update.json.tmp");
    const juce::File outsideFile = root.getChildFile ("precious.txt");
};

TEST_F (WindowsUpdateNotice, LeftoversAreRemovedOrTheWriteRefused)
{
    struct Case
    {
        const char* leftover;
        std::function<bool()> plant;
        bool written;
    };
    const Case cases[] = {
        { "nothing", [] { return true; }, true },
        { "a half-written file", [&] { return temporary.replaceWithText ("{\"fmt\": 1, \"avail"); }, true },
        { "an empty folder", [&] { return temporary.createDirectory().wasOk(); }, true },
        { "a folder that is not empty", [&] { return temporary.createDirectory().wasOk() && temporary.getChildFile ("kept").replaceWithText ("kept"); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.leftover);
        root.deleteRecursively();
        ASSERT_TRUE (writeUpdateState (offer ("1.2.3"), notice));
        ASSERT_TRUE (c.plant());

        EXPECT_EQ (writeUpdateState (offer ("1.2.4"), notice), c.written);
        expectOffer (c.written ? "1.2.4" : "1.2.3");

        if (c.written)
            EXPECT_FALSE (temporary.exists());
        else
            EXPECT_EQ (temporary.getChildFile ("kept").loadFileAsString(), "kept");
    }
}

TEST_F (WindowsUpdateNotice, LinksAreReplacedNeverWrittenThrough)
{
    ASSERT_TRUE (notice.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (outsideFile.replaceWithText ("not the Manager's"));
    const auto target = outsideFile.getFullPathName();

    // Wine answers CreateSymbolicLinkW with success and makes nothing (nor
    // does it make any other reparse point: FSCTL_SET_REPARSE_POINT is not
    // supported), so each name must be a symbolic link afterwards.
    for (const auto& name : { temporary, notice })
    {
        const auto path = name.getFullPathName();
        if (! CreateSymbolicLinkW (path.toWideCharPointer(), target.toWideCharPointer(),
                                   SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
            GTEST_SKIP() << "this system makes no symbolic links for this user (error " << GetLastError() << ")";
        if (! isSymbolicLink (path))
            GTEST_SKIP() << "CreateSymbolicLinkW reported success but made no link at " << path
                         << " (Wine makes no reparse points)";
    }

    EXPECT_TRUE (writeUpdateState (offer ("1.2.4"), notice));
    expectOffer ("1.2.4");
    EXPECT_EQ (GetFileAttributesW (notice.getFullPathName().toWideCharPointer()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
    EXPECT_FALSE (temporary.exists());
    EXPECT_EQ (outsideFile.loadFileAsString(), "not the Manager's");
}
} // namespace
} // namespace korvale::manager
