// SPDX-License-Identifier: GPL-3.0-or-later
// Clicks on the badge row and the about screen through a real window and
// JUCE's mouse handling (runs under a virtual X display).
#include "EditorStub.h"
#include "KitTestSupport.h"
#include "WindowTestSupport.h"

#include "kit/gui/Palette.h"
#include "kit/gui/Settings.h"
#include "kit/gui/StatusBadges.h"
#include "kit/gui/UpdateNotice.h"

namespace
{
class StatusBadgesClickTest : public kvtest::FreshPaletteTest
{
protected:
    // Clears any settings file override and deletes the settings file, so the colour-blind setting
    // starts unset. Then writes a family-wide offer so the update badge shows. The editor is put
    // on the desktop and must have a peer, because kvtest::click sends its clicks through the
    // window's real mouse handling.
    void SetUp() override
    {
        FreshPaletteTest::SetUp();
        kv::Settings::setFileOverride ({});
        kvtest::settingsFile().deleteFile();

        const auto notice = kv::updateNoticeFile();
        ASSERT_TRUE (notice.getParentDirectory().createDirectory());
        ASSERT_TRUE (notice.replaceWithText (R"({"fmt": 1, "available": true, "version": "1.2.0"})"));

        // Counts launches instead of starting anything, so a click on the update badge can be
        // checked as exactly one launch.
        badges.launchManager = [this] { ++launches; };
        badges.addToParent();
        editor.setBounds (0, 0, 640, 400);
        auto row = juce::Rectangle<int> (0, 0, 640, 40);
        // layOut places the badges at the right of this row; only the badge bounds matter to these
        // tests, not what is left of the row.
        badges.layOut (row);
        editor.addToDesktop (0);
        editor.setVisible (true);
        ASSERT_NE (editor.getPeer(), nullptr);
        ASSERT_TRUE (badges.getUpdateBadge().isVisible());
    }

    // Takes the window off the desktop and deletes both files written in SetUp, so the next test
    // starts with no notice and no stored setting.
    void TearDown() override
    {
        editor.removeFromDesktop();
        kv::updateNoticeFile().deleteFile();
        kvtest::settingsFile().deleteFile();
        FreshPaletteTest::TearDown();
    }

    kvtest::EditorStub editor;
    // The last argument is the relayout callback, left empty because these tests never check the
    // row after a badge change.
    kv::StatusBadges badges { editor, "noise-suppression", "Tavro", "1.0.4", "Notices.", [] {} };
    int launches = 0;
};

TEST_F (StatusBadgesClickTest, AboutOpensAndAClickOnTheLayerOrCloseShutsIt)
{
    auto& overlay = badges.getOverlay();

    // Each point lies outside the text view and close button, so each click should shut the about
    // screen; every round reopens it first, because the previous round's click closed it.
    for (const auto outside : { juce::Point<int> (20, 15), juce::Point<int> (48, 200), juce::Point<int> (400, 80) })
    {
        kvtest::click (editor, badges.getAboutBadge());
        ASSERT_TRUE (overlay.isVisible());
        EXPECT_TRUE (overlay.getTextView().getText().startsWith ("Version:     1.0.4"));

        kvtest::clickAt (editor, outside); // dimmed layer, panel margin, title block
        EXPECT_FALSE (overlay.isVisible()) << outside.toString();
    }

    kvtest::click (editor, badges.getAboutBadge());
    // Unlike the points above, a click inside the text view must not count as a click on the
    // layer.
    kvtest::click (editor, overlay.getTextView()); // clicks in the text keep it open
    EXPECT_TRUE (overlay.isVisible());
    kvtest::click (editor, overlay.getCloseButton());
    EXPECT_FALSE (overlay.isVisible());
}

TEST_F (StatusBadgesClickTest, SwitchClickChangesTheFamilySetting)
{
    kvtest::click (editor, badges.getAboutBadge());
    auto& toggle = badges.getOverlay().getColourBlindToggle();

    // One click must change three things together: the switch, the palette flag the drawing code
    // reads, and the stored setting. The about screen must stay open through it.
    kvtest::click (editor, toggle);
    EXPECT_TRUE (toggle.getToggleState());
    EXPECT_TRUE (kv::paletteIsColourBlind);
    EXPECT_TRUE (kv::Settings::isColourBlind());
    EXPECT_TRUE (badges.getOverlay().isVisible());

    kvtest::click (editor, toggle);
    EXPECT_FALSE (toggle.getToggleState());
    EXPECT_FALSE (kv::paletteIsColourBlind);
    EXPECT_FALSE (kv::Settings::isColourBlind());
}

TEST_F (StatusBadgesClickTest, UpdateBadgeClickStartsTheManager)
{
    // The update badge only calls launchManager; it must not open the about screen as well.
    kvtest::click (editor, badges.getUpdateBadge());
    EXPECT_EQ (launches, 1);
    EXPECT_FALSE (badges.getOverlay().isVisible());
}
} // namespace
