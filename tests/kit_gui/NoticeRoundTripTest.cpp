// SPDX-License-Identifier: GPL-3.0-or-later
// The Manager's notice writer and the kit's reader agree on place and format.
#include "KitTestSupport.h"

#include "kit/gui/UpdateNotice.h"
#include "manager/core/UpdateManifest.h"
#include "manager/core/UpdateNotice.h"
#include "platform/Paths.h"

namespace
{
TEST (NoticeRoundTrip, WhatTheManagerWritesTheKitReads)
{
    korvale::manager::UpdateState state;
    state.available = true;
    state.version = "1.2.0";
    state.notes = juce::String::repeatedString ("Better \"speech\" \\ quiet\n", 20);
    state.plugins.set ("noise-suppression", "1.0.5");
    state.plugins.set ("expander", "1.0.1");

    const auto file = kv::updateNoticeFile();
    ASSERT_TRUE (korvale::manager::writeUpdateState (state, kv::platform::updateNoticeFile()));
    ASSERT_TRUE (file.existsAsFile());

    const auto notice = kv::UpdateNotice::read (file);
    EXPECT_TRUE (notice.available);
    EXPECT_EQ (notice.version, "1.2.0");
    EXPECT_EQ (notice.notes, state.notes.substring (0, 300));
    EXPECT_EQ (notice.plugins.getAllKeys(), juce::StringArray ("noise-suppression", "expander"));
    EXPECT_TRUE (notice.isNewerFor ("noise-suppression", "1.0.4"));
    EXPECT_FALSE (notice.isNewerFor ("expander", "1.0.1"));

    // Nothing offered: the Manager deletes the file and the kit reads no update.
    state.available = false;
    ASSERT_TRUE (korvale::manager::writeUpdateState (state, kv::platform::updateNoticeFile()));
    EXPECT_FALSE (kv::UpdateNotice::read (file).available);
}

TEST (NoticeRoundTrip, NotesWithACharacterOutsideTheBasicPlane)
{
    // The server escapes the emoji U+1F600 as a surrogate pair; it reaches the
    // plug-in as one character, written as valid UTF-8.
    const std::string notes = std::string (299, 'n') + "\\ud83d\\ude00";
    const std::string payload = R"({"fmt":1,"kind":"korvale-update","version":"1.2.0","notes":")" + notes
        + R"(","installer":{"file":"Korvale-Setup-1.2.0.exe","size":1,"sha256":")" + std::string (64, 'a') + R"("}})";
    korvale::manager::UpdateManifest manifest;
    ASSERT_TRUE (korvale::manager::parseManifest (payload, manifest));
    const auto expected = juce::String::repeatedString ("n", 299) + juce::String::charToString (0x1F600);
    EXPECT_EQ (manifest.notes, expected);

    korvale::manager::UpdateState state;
    state.available = true;
    state.version = manifest.version;
    state.notes = manifest.notes;
    ASSERT_TRUE (korvale::manager::writeUpdateState (state, kv::platform::updateNoticeFile()));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (kv::updateNoticeFile().loadFileAsData (bytes));
    const std::string text (static_cast<const char*> (bytes.getData()), bytes.getSize());
    EXPECT_NE (text.find (std::string (299, 'n') + "\xF0\x9F\x98\x80\""), std::string::npos) << text;
    EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (text.data(), (int) text.size()));
    EXPECT_EQ (text.find ("\xED"), std::string::npos) << "no encoded surrogate";

    // 300 characters: the plug-in keeps all of them, the emoji whole.
    const auto notice = kv::UpdateNotice::read (kv::updateNoticeFile());
    EXPECT_TRUE (notice.available);
    EXPECT_EQ (notice.notes, expected);

    state.available = false;
    EXPECT_TRUE (korvale::manager::writeUpdateState (state, kv::platform::updateNoticeFile()));
}
} // namespace
