// SPDX-License-Identifier: GPL-3.0-or-later
// The Manager's notice writer and the kit's reader agree on place and format.
#include "KitTestSupport.h"

#include "kit/gui/UpdateNotice.h"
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
} // namespace
