// SPDX-License-Identifier: GPL-3.0-or-later
// A scratch folder for the files of one test. Linux only.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace kvtest
{
/** A fresh folder from mkdtemp, which no other process is handed at the same
    time (ctest runs test cases as parallel processes), removed with
    everything in it at the end. */
struct TempFolder
{
    explicit TempFolder (const char* prefix = "korvale-test")
    {
        auto pattern = (std::filesystem::temp_directory_path() / (std::string (prefix) + "-XXXXXX")).string();
        if (mkdtemp (pattern.data()) != nullptr)
            path = pattern;
        EXPECT_FALSE (path.empty()) << "no temporary folder";
    }
    ~TempFolder()
    {
        std::error_code ignored;
        if (! path.empty())
            std::filesystem::remove_all (path, ignored);
    }
    TempFolder (const TempFolder&) = delete;
    TempFolder& operator= (const TempFolder&) = delete;

    std::filesystem::path path; ///< empty when no folder could be made
};
} // namespace kvtest
