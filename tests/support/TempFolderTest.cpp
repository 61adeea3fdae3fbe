// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace
{
namespace fs = std::filesystem;

TEST (TempFolder, IsAFreshFolderRemovedWithItsFilesAtTheEnd)
{
    fs::path made;
    {
        // Both folders share one prefix, so they can only differ because mkdtemp fills the XXXXXX
        // part uniquely.
        kvtest::TempFolder first ("korvale-support");
        kvtest::TempFolder second ("korvale-support");
        ASSERT_FALSE (first.path.empty());
        ASSERT_FALSE (second.path.empty());
        EXPECT_NE (first.path, second.path);
        ASSERT_TRUE (fs::is_directory (first.path));
        EXPECT_TRUE (fs::is_empty (first.path));
        EXPECT_EQ (first.path.filename().string().rfind ("korvale-support-", 0), 0u) << first.path;

        // A nested folder holding a file forces the destructor to remove recursively, not just an
        // empty directory.
        fs::create_directory (first.path / "inner");
        std::ofstream (first.path / "inner" / "file.txt") << "x";
        ASSERT_TRUE (fs::exists (first.path / "inner" / "file.txt"));
        made = first.path;
    }
    // The scope has closed, so the TempFolder destructor has run.
    EXPECT_FALSE (fs::exists (made));
}
} // namespace
