// SPDX-License-Identifier: GPL-3.0-or-later
#include "EditorStub.h"
#include "KitTestSupport.h"

#include "kit/gui/AboutOverlay.h"
#include "kit/gui/Notices.h"
#include "kit/gui/Palette.h"
#include "kit/gui/Settings.h"
#include "kit/gui/TipPanel.h"

namespace
{
using kvtest::near;
using kvtest::over;

// The fixture gives each test a fresh palette and an empty settings file, so the toggle starts off
// and each write can be seen. The overlay sits as a hidden child of an editor stub carrying the
// family look-and-feel.
class AboutOverlayTest : public kvtest::FreshPaletteTest
{
protected:
    void SetUp() override
    {
        FreshPaletteTest::SetUp();
        // Clears any file override so the default settings file, the one deleted here and in
        // TearDown, is used.
        kv::Settings::setFileOverride ({});
        kvtest::settingsFile().deleteFile();
        // `addChildComponent` keeps the overlay hidden until a test makes it visible.
        editor.addChildComponent (overlay);
    }

    void TearDown() override
    {
        kvtest::settingsFile().deleteFile();
        FreshPaletteTest::TearDown();
    }

    /** The pixel of the image farthest from the reference colour inside the area. */
    static juce::Colour strongestInk (const juce::Image& image, juce::Rectangle<int> area, juce::Colour reference)
    {
        juce::Colour best = reference;
        // Starting at −1 makes the first pixel always win, even when it equals the reference; an
        // empty area returns the reference itself.
        int bestDistance = -1;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                // Distance is the sum of absolute RGB differences, with alpha ignored. For
                // example, (10, 20, 30) against black gives 60.
                const int d = std::abs (c.getRed() - reference.getRed()) + std::abs (c.getGreen() - reference.getGreen())
                              + std::abs (c.getBlue() - reference.getBlue());
                if (d > bestDistance)
                {
                    bestDistance = d;
                    best = c;
                }
            }
        return best;
    }

    kvtest::EditorStub editor;
    // Name, version and notice text; the details are not built until `setDetails` runs.
    kv::AboutOverlay overlay { "Tavro", "1.0.4", "Notice one.\nNotice two." };
};

TEST_F (AboutOverlayTest, DetailsTextIsVersionLineRuleAndNotices)
{
    // Until `setDetails` runs, the view holds the bare notice text.
    EXPECT_EQ (overlay.getTextView().getText(), "Notice one.\nNotice two."); // before the first "About"

    // Expected details: the version after "Version:" padded with spaces, a blank line, a rule of
    // dashes, another blank line, then the notices unchanged.
    const juce::String expected = "Version:     1.0.4\n"
                                  "\n"
                                  "----------------------------------------------------------------------\n"
                                  "\n"
                                  "Notice one.\nNotice two.";
    EXPECT_EQ (kv::AboutOverlay::detailsText ("1.0.4", "Notice one.\nNotice two."), expected);
    // `setDetails` must put into the view exactly what the static `detailsText` builds.
    overlay.setDetails();
    EXPECT_EQ (overlay.getTextView().getText(), expected);
}

TEST_F (AboutOverlayTest, ChildrenAreBuiltAsDescribed)
{
    auto& text = overlay.getTextView();
    EXPECT_TRUE (text.isMultiLine());
    EXPECT_TRUE (text.isReadOnly());
    EXPECT_FALSE (text.isCaretVisible());
    // The details use the default monospaced face at 12 px.
    EXPECT_EQ (text.getFont().getTypefaceName(), juce::Font::getDefaultMonospacedFontName());
    EXPECT_FLOAT_EQ (text.getFont().getHeight(), 12.0f);
    EXPECT_EQ (overlay.getCloseButton().getButtonText(), "Close");
    EXPECT_EQ (overlay.getColourBlindToggle().getButtonText(), "Color-blind friendly colors");
    EXPECT_TRUE (overlay.getColourBlindToggle().getTooltip().startsWith ("Switches every Korvale plugin to a red-green"));
    EXPECT_TRUE (overlay.getColourBlindToggle().getTooltip().endsWith ("The tick marks, hatching and arrow stay on in both."));
    for (auto* child : { (juce::Component*) &text, (juce::Component*) &overlay.getCloseButton(),
                         (juce::Component*) &overlay.getColourBlindToggle() })
        EXPECT_TRUE (child->isVisible());
}

TEST_F (AboutOverlayTest, LayoutFollowsTheSizeDownToNothing)
{
    struct Case
    {
        int w, h;
        juce::Rectangle<int> text, close, toggle;
    };
    // For 800 × 500, the width 800 − 680 leaves 60 px each side. The text starts at 102, below the
    // header band, and is 412 − 58 − 30 − 10 = 314 high. The button row sits at 102 + 314 + 10 =
    // 426, with the 90-px close button right-aligned at 60 + 680 − 90 = 650.
    const Case cases[] = {
        // cw 680, ch 412: header band 58, text 324 - 10, button row 30.
        { 800, 500, { 60, 102, 680, 314 }, { 650, 426, 90, 30 }, { 60, 426, 260, 30 } },
        // cw 180, ch 62: header band 58, the row gets the 4 px left, the text none.
        { 300, 150, { 60, 102, 180, 0 }, { 150, 102, 90, 4 }, { 60, 102, 90, 4 } },
        // Narrower than the close button: it takes all, the toggle nothing.
        { 150, 300, { 60, 102, 30, 114 }, { 60, 226, 30, 30 }, { 60, 226, 0, 30 } },
    };

    for (const auto& c : cases)
    {
        overlay.setSize (c.w, c.h);
        EXPECT_EQ (overlay.getTextView().getBounds(), c.text) << c.w << "x" << c.h;
        EXPECT_EQ (overlay.getCloseButton().getBounds(), c.close) << c.w << "x" << c.h;
        EXPECT_EQ (overlay.getColourBlindToggle().getBounds(), c.toggle) << c.w << "x" << c.h;
    }

    // Under 80 x 60 the panel has no size and every child gets none; painting still works.
    for (const auto size : { juce::Point<int> (79, 59), juce::Point<int> (0, 0), juce::Point<int> (40, 200) })
    {
        overlay.setSize (size.x, size.y);
        // All three sizes are narrower than 80, so the panel must be empty in each case.
        EXPECT_TRUE (kv::AboutOverlay::panelBounds (overlay.getLocalBounds()).isEmpty() || size.x >= 80);
        EXPECT_EQ (overlay.getTextView().getWidth(), 0);
        EXPECT_EQ (overlay.getCloseButton().getWidth(), 0);
        EXPECT_EQ (overlay.getColourBlindToggle().getWidth(), 0);
        // Rendering is skipped only at zero area; at 40 × 200 the painting must still succeed with
        // an empty panel.
        if (size.x > 0 && size.y > 0)
            kvtest::render (overlay, "about_tiny", kv::colours::background);
    }
}

TEST_F (AboutOverlayTest, TextScrollsCannotBeEditedAndOpensAtTheTop)
{
    // The noise-suppression notices are long enough to fill more than ten view heights.
    kv::AboutOverlay tavro ("Tavro", "1.0.4", kv::notices::noiseSuppression());
    tavro.setSize (600, 400);
    tavro.setDetails();
    auto& text = tavro.getTextView();
    ASSERT_GT (text.getTextHeight(), text.getHeight() * 10);

    // The scrolling is done by the text editor's first child, a viewport.
    auto* viewport = dynamic_cast<juce::Viewport*> (text.getChildComponent (0));
    ASSERT_NE (viewport, nullptr);
    EXPECT_EQ (viewport->getViewPositionY(), 0);

    // Scroll far down, then "About" again: the view is back at the top.
    text.moveCaretToEnd();
    // Moving the caret to the end scrolls the view well past 1000 px.
    EXPECT_GT (viewport->getViewPositionY(), 1000);
    tavro.setDetails();
    EXPECT_EQ (viewport->getViewPositionY(), 0);
    // Another "About" resets both the scroll position and the caret to the start.
    EXPECT_EQ (text.getCaretPosition(), 0);
    const auto image = kvtest::render (tavro, "about_tavro_notices", kv::colours::background);
    // The first ink row must lie at or below the text view's top, so the version line is drawn at
    // the top rather than scrolled away.
    EXPECT_GE (kvtest::inkRows (image, { 64, 104, 400, 14 }, kv::colours::background).getStart(), 104); // "Version:" line

    // Typing, deleting and pasting change nothing.
    const auto before = text.getText();
    text.keyPressed (juce::KeyPress ('x', {}, 'x'));
    text.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey));
    text.keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey));
    // Command-V, the paste shortcut, must not insert anything in a read-only view.
    text.keyPressed (juce::KeyPress ('v', juce::ModifierKeys::commandModifier, 0));
    EXPECT_EQ (text.getText(), before);
}

TEST_F (AboutOverlayTest, ToggleWritesTheFamilySettingAndShowsTheFormInForce)
{
    auto& toggle = overlay.getColourBlindToggle();
    EXPECT_FALSE (toggle.getToggleState());
    // The palette generation is recorded so each toggle can be checked to bump it by exactly one.
    const int start = kv::paletteGeneration.load();

    // A synchronous notification runs the toggle's change handler before this call returns.
    toggle.setToggleState (true, juce::sendNotificationSync); // as a click does
    EXPECT_TRUE (kv::paletteIsColourBlind);
    EXPECT_EQ (kv::paletteGeneration.load(), start + 1);
    EXPECT_TRUE (kv::Settings::isColourBlind()); // written to the family file

    // Quickly off and on again: two writes, the toggle ends showing the form in force.
    toggle.setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (kv::Settings::isColourBlind());
    toggle.setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (kv::Settings::isColourBlind());

    // Changed elsewhere in this process: a refresh shows it without a click.
    kv::setColourBlindPalette (false);
    EXPECT_TRUE (toggle.getToggleState());
    overlay.refreshColours();
    EXPECT_FALSE (toggle.getToggleState());
    // The refresh only reads, so the file still holds the last value written.
    EXPECT_TRUE (kv::Settings::isColourBlind()); // a refresh never writes
}

TEST_F (AboutOverlayTest, CloseAndClicksOnTheLayerHide)
{
    editor.setSize (400, 300);
    overlay.setBounds (editor.getLocalBounds());
    overlay.setVisible (true);
    // Calls the close button's handler directly rather than simulating a click.
    overlay.getCloseButton().onClick();
    EXPECT_FALSE (overlay.isVisible());

    // A click lands on the overlay itself (not a child) outside the children.
    overlay.setVisible (true);
    // Both the dimmed layer at (10, 10) and the panel margin at (45, 200) resolve to the overlay
    // itself, so clicks there reach its own handler and hide it.
    EXPECT_EQ (overlay.getComponentAt (10, 10), &overlay);
    EXPECT_EQ (overlay.getComponentAt (45, 200), &overlay); // the panel's margin
}

TEST_F (AboutOverlayTest, RendersDimmedLayerPanelTitleAndText)
{
    // A tint fill under the overlay makes the dimmed layer's blend measurable against a known
    // colour.
    editor.fill = kv::colours::tint2;
    editor.setSize (640, 400);
    overlay.setBounds (editor.getLocalBounds());
    overlay.setVisible (true);
    overlay.setDetails();

    auto image = kvtest::render (editor, "about_overlay", kv::colours::background);
    const auto panel = kv::colours::panel;

    // Dimmed layer: the background at 0.88 over the editor.
    EXPECT_PRED2 (near, image.getPixelAt (20, 15), over (kv::colours::background.withAlpha (0.88f), kv::colours::tint2));
    EXPECT_PRED2 (near, image.getPixelAt (620, 390), over (kv::colours::background.withAlpha (0.88f), kv::colours::tint2));
    // Panel from (40, 30), its margin around the children.
    EXPECT_PRED2 (near, image.getPixelAt (48, 200), panel);
    EXPECT_PRED2 (near, image.getPixelAt (300, 34), panel);

    // "Korvale" in the family gradient (tint0 at its left end), then the name line in textDim.
    EXPECT_PRED3 (kvtest::nearWithin, strongestInk (image, { 60, 44, 12, 28 }, panel), kv::colours::tint0, 40);
    const auto wordColumns = kvtest::inkColumns (image, { 60, 44, 300, 28 }, panel);
    EXPECT_NEAR (wordColumns.getStart(), 61, 3);
    // The ink's width must match the measured width of "Korvale" in bold 24 px, within 4 px.
    EXPECT_NEAR (wordColumns.getLength(), kv::textWidth (juce::Font (24.0f, juce::Font::bold), "Korvale"), 4);
    const auto nameColumns = kvtest::inkColumns (image, { 60, 72, 560, 22 }, panel);
    EXPECT_NEAR (nameColumns.getLength(),
                 kv::textWidth (juce::Font (12.0f, juce::Font::bold), "Tavro  1.0.4   |   Halvercoast"), 4);
    EXPECT_PRED3 (kvtest::nearWithin, strongestInk (image, { 60, 72, 200, 22 }, panel), kv::colours::textDim, 30);

    // Text view (60, 102, 520, 214) on the background with its text at the top.
    EXPECT_PRED2 (near, image.getPixelAt (400, 300), kv::colours::background);
    EXPECT_GE (kvtest::inkRows (image, { 64, 104, 400, 40 }, kv::colours::background).getStart(), 104);
    // The lower part of the view stays empty, which shows the text starts at the top and is not
    // centred.
    EXPECT_TRUE (kvtest::inkRows (image, { 64, 230, 400, 80 }, kv::colours::background).getStart() < 0);

    // The switch off: outline track right of the knob; on in colour-blind form: tint0 track.
    const int trackY = 326 + 15;
    // 28 px into the switch is the track part right of the knob, drawn in the outline colour while
    // off.
    EXPECT_PRED2 (near, image.getPixelAt (62 + 28, trackY), kv::colours::outline);
    overlay.getColourBlindToggle().setToggleState (true, juce::sendNotificationSync);
    overlay.refreshColours();
    image = kvtest::render (editor, "about_overlay_colour_blind", kv::colours::background);
    // On, the left part of the track shows the colour-blind tint0 at 0.9 alpha over the panel.
    EXPECT_PRED2 (near, image.getPixelAt (62 + 6, trackY), over (juce::Colour (0xff4aa8f0).withAlpha (0.9f), kv::colours::panel));
}

TEST (TipPanel, CarriesItsTooltipAndDrawsNothing)
{
    kv::TipPanel tip ("The spectrum of what goes in and what comes out.");
    EXPECT_EQ (tip.getTooltip(), "The spectrum of what goes in and what comes out.");
    tip.setBounds (0, 0, 40, 20);
    const auto image = tip.createComponentSnapshot (tip.getLocalBounds());
    // Every third pixel of the snapshot must be fully transparent.
    for (int y = 0; y < 20; y += 3)
        for (int x = 0; x < 40; x += 3)
            EXPECT_EQ (image.getPixelAt (x, y).getAlpha(), 0);
}

TEST (Notices, EachPluginCarriesTheLibrariesItLinks)
{
    const auto tavro = kv::notices::noiseSuppression();
    const auto expander = kv::notices::expander();

    for (const auto& text : { tavro, expander })
    {
        EXPECT_TRUE (text.startsWith ("This plugin is built with the open-source software below."));
        // Each bundled library must have a section, JUCE and the VST 3 SDK with underlined
        // headings.
        for (const char* section : { "\nJUCE\n====\n", "\nVST 3 SDK\n=========\n", "\nlibcurl\n", "\nFreeType\n",
                                     "\nlibjpeg-turbo\n", "\nlibpng\n", "\nzlib\n" })
            EXPECT_TRUE (text.contains (section)) << section;
        EXPECT_TRUE (text.contains ("Steinberg Media Technologies"));
        EXPECT_TRUE (text.contains ("Raw Material Software"));
        // Line endings must be bare LF.
        EXPECT_FALSE (text.contains ("\r"));
        // Libraries these builds do not carry have no section.
        for (const char* absent : { "\nHarfBuzz\n", "\nSheenBidi\n", "\nMonocypher\n", "\nlibsodium\n" })
            EXPECT_FALSE (text.contains (absent)) << absent;
    }

    EXPECT_TRUE (tavro.contains ("\nRNNoise\n=======\n"));
    EXPECT_TRUE (tavro.contains ("Copyright (c) 2005-2017, Xiph.Org Foundation"));
    EXPECT_FALSE (expander.contains ("RNNoise"));
}
} // namespace
