// SPDX-License-Identifier: GPL-3.0-or-later
#include "EditorStub.h"
#include "KitTestSupport.h"

#include "kit/gui/Palette.h"
#include "kit/gui/Settings.h"
#include "kit/gui/StatusBadges.h"
#include "kit/gui/UpdateNotice.h"
#include "support/ChildRun.h"

namespace
{
using kvtest::near;

// The installed version in these tests is 1.0.4. This offer lists noise-suppression at 1.0.5, so
// Tavro gets a badge. familyOffer has no plugins list, so it applies to every plug-in.
// offerForOthers lists only expander, so Tavro gets none.
const juce::String offerForTavro =
    R"({"fmt": 1, "available": true, "version": "1.2.0", "plugins": {"noise-suppression": "1.0.5", "expander": "1.0.0"}})";
const juce::String familyOffer = R"({"fmt": 1, "available": true, "version": "1.2.0"})";
const juce::String offerForOthers = R"({"fmt": 1, "available": true, "version": "1.2.0", "plugins": {"expander": "1.0.1"}})";

/** An editor with its badge row: "Tavro" 1.0.4 unless told otherwise. */
struct BadgedEditor : kvtest::EditorStub
{
    // The badges call the relayout callback given here; it counts how often they asked the editor
    // to lay out again.
    explicit BadgedEditor (const juce::String& id = "noise-suppression", const juce::String& name = "Tavro",
                           const juce::String& version = "1.0.4")
        : badges (*this, id, name, version, "Notices.", [this] { ++badgesChanged; })
    {
        badges.onColoursChanged = [this] { ++coloursChanged; };
        badges.launchManager = [this] { ++launches; };
    }

    // addToParent must come before layOut. The row is kept as a member so tests can read how much
    // width layOut took from its right end.
    void addAndLayOut (int width = 800)
    {
        badges.addToParent();
        setSize (width, 300);
        row = { 0, 8, width, 40 };
        badges.layOut (row);
    }

    kv::StatusBadges badges;
    juce::Rectangle<int> row;
    int badgesChanged = 0, coloursChanged = 0, launches = 0;
};

class StatusBadgesTest : public kvtest::FreshPaletteTest
{
protected:
    void SetUp() override
    {
        FreshPaletteTest::SetUp();
        kv::Settings::setFileOverride ({});
        kvtest::settingsFile().deleteFile();
        kv::updateNoticeFile().deleteFile();
    }

    void TearDown() override
    {
        kv::updateNoticeFile().deleteFile();
        kvtest::settingsFile().deleteFile();
        FreshPaletteTest::TearDown();
    }

    static void writeNotice (const juce::String& text)
    {
        const auto file = kv::updateNoticeFile();
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithText (text));
    }

    // Moves the shared last-poll time back by 1001 ms, so the next tick treats the poll interval
    // as already passed and reads the settings again.
    static void expirePollInterval() { kv::Settings::pollState().lastPollTime -= 1001; }
};

TEST_F (StatusBadgesTest, RowTakesTheUpdateBadgeOnlyWithAnOffer)
{
    // rowTaken is the width layOut removes from the right of an 800-wide row. It is 76 for the
    // about badge alone, and 222 with the update badge (146 more). Each badge sits at y 16, that
    // is row y 8 plus 8, and is 24 high inside the 40-high row.
    const juce::String sentence = " is available. Click to open the Korvale app and install it.";
    struct Case
    {
        const char* what;
        juce::String notice; // empty: no file
        bool shown;
        int rowTaken;
        juce::String tooltip;
    };
    const Case cases[] = {
        { "offer for this plug-in", offerForTavro, true, 222, "Tavro 1.0.5" + sentence },
        { "family offer without a list", familyOffer, true, 222, "Korvale 1.2.0" + sentence },
        { "list without this plug-in", offerForOthers, false, 76, {} },
        { "no notice", {}, false, 76, {} },
    };

    for (const auto& c : cases)
    {
        // An empty notice means no file at all, so a file left from the previous case is deleted.
        if (c.notice.isNotEmpty())
            writeNotice (c.notice);
        else
            kv::updateNoticeFile().deleteFile();

        // A fresh editor per case, because the notice is read when the badges are added to their
        // parent.
        BadgedEditor editor;
        editor.addAndLayOut();
        EXPECT_EQ (editor.badges.getUpdateBadge().isVisible(), c.shown) << c.what;
        // The badges ask for a relayout once, when an offer makes the update badge appear; they
        // never ask when it stays hidden.
        EXPECT_EQ (editor.badgesChanged, c.shown ? 1 : 0) << c.what;
        EXPECT_EQ (editor.row, juce::Rectangle<int> (0, 8, 800 - c.rowTaken, 40)) << c.what;
        EXPECT_EQ (editor.badges.getUpdateBadge().getTooltip(), c.tooltip) << c.what;
        EXPECT_EQ (editor.badges.getAboutBadge().getBounds(), juce::Rectangle<int> (733, 16, 64, 24)) << c.what;
        if (c.shown)
        {
            EXPECT_EQ (editor.badges.getUpdateBadge().getBounds(), juce::Rectangle<int> (586, 16, 136, 24)) << c.what;
        }
        // The overlay always covers the whole editor, even while it is hidden.
        EXPECT_EQ (editor.badges.getOverlay().getBounds(), editor.getLocalBounds()) << c.what;
        EXPECT_FALSE (editor.badges.getOverlay().isVisible()) << c.what;
    }
}

// showTestBuild must be set before addToParent. The editor then has four children, with the
// overlay last so it draws above them all.
TEST_F (StatusBadgesTest, BadgesAreAddedAsDescribed)
{
    BadgedEditor editor;
    editor.badges.showTestBuild = true;
    editor.addAndLayOut (300);

    EXPECT_EQ (editor.getNumChildComponents(), 4);
    EXPECT_EQ (editor.getChildComponent (3), &editor.badges.getOverlay()); // above everything added before
    EXPECT_TRUE (editor.badges.getAboutBadge().isVisible());
    auto& testBuild = editor.badges.getTestBuildBadge();
    EXPECT_TRUE (testBuild.isVisible());
    EXPECT_FALSE (testBuild.isEnabled());
    EXPECT_EQ (testBuild.getTooltip(), "Test build for the DSP checks. Not the shipped plugin.");
    // Each badge slot takes its width plus a 6-pixel gap: 300 - 76 for about - 106 for the test
    // build leaves 118.
    EXPECT_EQ (editor.row.getWidth(), 300 - 70 - 6 - 100 - 6);
    // The test build slot starts at 300 - 76 - 100 = 124. The badge is inset 3 pixels in its
    // 100-wide slot, giving x 127 and width 94.
    EXPECT_EQ (testBuild.getBounds(), juce::Rectangle<int> (300 - 76 - 100 + 3, 16, 94, 24));

    // Not set: the test build badge stays a hidden child.
    BadgedEditor shipped;
    shipped.addAndLayOut (300);
    EXPECT_FALSE (shipped.badges.getTestBuildBadge().isVisible());
    EXPECT_EQ (shipped.badges.getTestBuildBadge().getParentComponent(), &shipped);
}

TEST_F (StatusBadgesTest, NoticeIsReadAgainEveryEighteenHundredTicks)
{
    BadgedEditor editor;
    int reads = 0;
    // Wraps the notice location so that every read of the notice is counted.
    editor.badges.noticeFile = [&reads]
    {
        ++reads;
        return kv::updateNoticeFile();
    };
    editor.addAndLayOut();
    EXPECT_EQ (reads, 1); // once when the editor opens
    EXPECT_FALSE (editor.badges.getUpdateBadge().isVisible());

    // The Manager writes an offer: it shows at the next check, a minute of ticks later.
    writeNotice (offerForTavro);
    // 1799 ticks cause no read. The 1800th tick reads the notice and resets the tick count to 0.
    for (int i = 0; i < 1799; ++i)
        editor.badges.tick();
    EXPECT_EQ (reads, 1);
    EXPECT_FALSE (editor.badges.getUpdateBadge().isVisible());
    editor.badges.tick();
    EXPECT_EQ (reads, 2);
    EXPECT_EQ (editor.badges.getTickCount(), 0);
    EXPECT_TRUE (editor.badges.getUpdateBadge().isVisible());
    EXPECT_EQ (editor.badgesChanged, 1);

    // Installed: the Manager deletes the notice; the badge goes at the next check.
    ASSERT_TRUE (kv::updateNoticeFile().deleteFile());
    for (int i = 0; i < 1800; ++i)
        editor.badges.tick();
    // After another 1800 ticks the notice is read a third time. The badge is gone, and a second
    // relayout was asked for.
    EXPECT_EQ (reads, 3);
    EXPECT_FALSE (editor.badges.getUpdateBadge().isVisible());
    EXPECT_EQ (editor.badgesChanged, 2);
    // With the update badge hidden, a new layout takes only the about badge's 76 pixels.
    auto row = juce::Rectangle<int> (0, 0, 800, 40);
    editor.badges.layOut (row);
    EXPECT_EQ (row.getWidth(), 800 - 76);
}

TEST_F (StatusBadgesTest, UpdateBadgeStartsTheManagerAndAboutShowsTheOverlayInFront)
{
    writeNotice (offerForTavro);
    BadgedEditor editor;
    // The label is added after the badges, so the overlay is no longer the last child until About
    // brings it to the front.
    juce::Label later; // added by the editor after the badges
    editor.addAndLayOut();
    editor.addAndMakeVisible (later);

    editor.badges.getUpdateBadge().onClick();
    EXPECT_EQ (editor.launches, 1);

    auto& overlay = editor.badges.getOverlay();
    // Runs twice so the second opening must also bring the overlay to the front and leave keyboard
    // focus where it was.
    for (int click = 0; click < 2; ++click)
    {
        editor.badges.getAboutBadge().onClick();
        EXPECT_TRUE (overlay.isVisible());
        EXPECT_EQ (editor.getChildComponent (editor.getNumChildComponents() - 1), &overlay);
        EXPECT_TRUE (overlay.getTextView().getText().startsWith ("Version:     1.0.4\n"));
        EXPECT_FALSE (overlay.hasKeyboardFocus (true));
    }
}

TEST_F (StatusBadgesTest, EveryBadgeRowRecoloursAfterASwitch)
{
    writeNotice (offerForTavro);
    // Both editors share the palette and the stored setting. offerForTavro lists expander at
    // 1.0.0, which is newer than 0.9.0, so both rows show the update badge.
    BadgedEditor tavro;
    BadgedEditor expander ("expander", "Expander", "0.9.0");
    tavro.addAndLayOut();
    expander.addAndLayOut();
    ASSERT_TRUE (expander.badges.getUpdateBadge().isVisible());

    // The first tick finds no change.
    tavro.badges.tick();
    expander.badges.tick();
    EXPECT_EQ (tavro.coloursChanged + expander.coloursChanged, 0);

    // Switched in the first editor's about screen: both re-colour at their next tick.
    tavro.badges.showAbout();
    // sendNotificationSync runs the switch's handler at once, as a click would, so the new setting
    // is stored before the ticks below.
    tavro.badges.getOverlay().getColourBlindToggle().setToggleState (true, juce::sendNotificationSync);
    tavro.badges.tick();
    expander.badges.tick();
    // The second tick must not report the same change again, so the count stays at 1.
    expander.badges.tick();
    EXPECT_EQ (tavro.coloursChanged, 1);
    EXPECT_EQ (expander.coloursChanged, 1);

    const juce::Colour colourBlindTint0 (0xff4aa8f0);
    for (auto* editor : { &tavro, &expander })
    {
        EXPECT_EQ (editor->badges.getUpdateBadge().findColour (juce::TextButton::textColourOffId), colourBlindTint0);
        EXPECT_EQ (editor->badges.getAboutBadge().findColour (juce::TextButton::buttonColourId), kv::colours::panel);
        EXPECT_TRUE (editor->badges.getOverlay().getColourBlindToggle().getToggleState());
    }

    // The switch rendered in each editor (about screen closed): update text in the new accent.
    tavro.badges.getOverlay().getCloseButton().onClick();
    for (auto* editor : { &tavro, &expander })
    {
        const auto image = kvtest::render (*editor, editor == &tavro ? "badges_tavro_colour_blind" : "badges_expander_colour_blind",
                                           kv::colours::background);
        // reduced (6, 4) keeps the scan inside the badge, away from its edges, so only the label's
        // ink can match.
        const auto badge = editor->badges.getUpdateBadge().getBounds().reduced (6, 4);
        bool accentInk = false;
        for (int y = badge.getY(); y < badge.getBottom(); ++y)
            for (int x = badge.getX(); x < badge.getRight(); ++x)
                accentInk = accentInk || kvtest::nearWithin (image.getPixelAt (x, y), colourBlindTint0, 24);
        EXPECT_TRUE (accentInk);
    }
}

// A separate process writes the colour-blind setting through the settings store. The editor may
// pick the change up only after its poll interval has passed.
TEST_F (StatusBadgesTest, OverlayToggleFollowsAnotherProcessAfterTheNextPoll)
{
    BadgedEditor editor;
    editor.addAndLayOut();
    editor.badges.showAbout();
    auto& toggle = editor.badges.getOverlay().getColourBlindToggle();
    ASSERT_FALSE (toggle.getToggleState());

    // Writes 0, then 1; killed if it has not ended in 60 s (it takes well under one).
    const auto writer = kvtest::runChild (
        { KV_SETTINGS_WRITER, kvtest::settingsFile().getFullPathName().toStdString(), "write", "colourBlind", "2" }, 60000);
    ASSERT_TRUE (writer.started);
    ASSERT_EQ (writer.exitCode, 0) << writer.describe();

    // The interval has not passed yet, so the toggle must still be off here.
    editor.badges.tick(); // within the poll interval: not yet
    expirePollInterval();
    editor.badges.tick();
    EXPECT_TRUE (kv::paletteIsColourBlind);
    EXPECT_TRUE (toggle.getToggleState());
    // The change reported by the poll moves the palette and the switch together, and calls
    // onColoursChanged once.
    EXPECT_EQ (editor.coloursChanged, 1);
}

TEST_F (StatusBadgesTest, RenderedRowShowsBadgesInTheirColours)
{
    writeNotice (offerForTavro);
    BadgedEditor editor;
    editor.addAndLayOut (520);
    const auto image = kvtest::render (editor, "badges_offer", kv::colours::background);

    const auto about = editor.badges.getAboutBadge().getBounds();
    const auto update = editor.badges.getUpdateBadge().getBounds();
    // 3 pixels inside each badge is its panel fill; 3 pixels left of the update badge is the bare
    // background between the badges.
    EXPECT_PRED2 (near, image.getPixelAt (about.getX() + 3, about.getCentreY()), kv::colours::panel);
    EXPECT_PRED2 (near, image.getPixelAt (update.getX() + 3, update.getCentreY()), kv::colours::panel);
    EXPECT_PRED2 (near, image.getPixelAt (update.getX() - 3, update.getCentreY()), kv::colours::background);

    // Text centred in each badge: "About" in textDim, "Update available" in tint0.
    const auto aboutText = kvtest::inkColumns (image, about.reduced (4), kv::colours::panel);
    const auto updateText = kvtest::inkColumns (image, update.reduced (4), kv::colours::panel);
    EXPECT_NEAR (aboutText.getStart() - about.getX(), about.getRight() - 1 - aboutText.getEnd(), 3);
    EXPECT_NEAR (updateText.getStart() - update.getX(), update.getRight() - 1 - updateText.getEnd(), 3);
    // "Update available" is much longer than "About", so its ink should be over twice as wide.
    EXPECT_GT (updateText.getLength(), aboutText.getLength() * 2);

    // True when any pixel in the area is within 24 of the colour, which allows for anti-aliased
    // text edges.
    const auto inkNear = [&image] (juce::Rectangle<int> area, juce::Colour colour)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (kvtest::nearWithin (image.getPixelAt (x, y), colour, 24))
                    return true;
        return false;
    };
    EXPECT_TRUE (inkNear (update.reduced (6, 4), kv::colours::tint0));
    EXPECT_FALSE (inkNear (about.reduced (6, 4), kv::colours::tint0));
    EXPECT_TRUE (inkNear (about.reduced (6, 4), kv::colours::textDim));
}
} // namespace

namespace
{
// The relayout callback is nullptr here. The badge must still show and hide; only the request for
// a relayout is left out.
TEST_F (StatusBadgesTest, AMissingRelayoutCallbackIsNeverCalled)
{
    // Every editor must pass one (debug builds assert); without it a shown
    // badge simply waits for the editor's next layout.
    writeNotice (familyOffer);
    kvtest::EditorStub editor;
    kv::StatusBadges badges (editor, "expander", "Expander", "1.0.0", {}, nullptr);
    badges.launchManager = [] {};
    badges.addToParent();
    EXPECT_TRUE (badges.getUpdateBadge().isVisible());
    ASSERT_TRUE (kv::updateNoticeFile().deleteFile());
    // refreshUpdateBadge reads the notice at once, without waiting the 1800 ticks.
    badges.refreshUpdateBadge();
    EXPECT_FALSE (badges.getUpdateBadge().isVisible());
}
} // namespace
