// SPDX-License-Identifier: GPL-3.0-or-later
#include "KitTestSupport.h"

#include "kit/gui/KorvaLookAndFeel.h"
#include "kit/gui/Palette.h"
#include "kit/gui/Settings.h"

#include <cmath>

namespace
{
using kvtest::near;
using kvtest::over;

// Each test starts and ends with the default palette and no settings file. This matters because
// one test writes a stored attribute and others switch the global palette.
class LookAndFeelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kvtest::resetPalette();
        kvtest::settingsFile().deleteFile();
        kv::Settings::setFileOverride ({});
    }

    void TearDown() override
    {
        kvtest::settingsFile().deleteFile();
        kvtest::resetPalette();
    }
};

/** A rotary slider in a window-like parent painted in the background colour. */
struct KnobFixture
{
    // The text box is removed so the whole bounds go to the knob, and the 0..1 range makes the
    // value the fraction of the rotary sweep. The fill colour is set through its tint role rather
    // than as a fixed colour.
    KnobFixture (kv::KorvaLookAndFeel& lnf, int width, int height, double value)
    {
        slider.setLookAndFeel (&lnf);
        slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setRange (0.0, 1.0);
        slider.setValue (value, juce::dontSendNotification);
        slider.setBounds (0, 0, width, height);
        kv::setTintedColour (slider, juce::Slider::rotarySliderFillColourId, kv::colours::tint2);
    }

    // Detaches the look-and-feel before the slider is destroyed.
    ~KnobFixture() { slider.setLookAndFeel (nullptr); }

    /** Where the arc of radius r around the knob centre meets the angle. */
    static juce::Point<int> onArc (juce::Rectangle<int> knob, float angle)
    {
        // This mirrors the knob geometry the tests expect: a 4 px inset on each side, then a
        // radius of half the smaller side less 4.5. For 120 x 120 that gives centre (60, 60) and r
        // = 51.5. For 6 x 6 the sides clamp to 0, giving r = -4.5. Angles run clockwise from
        // straight up.
        const float rw = (float) juce::jmax (knob.getWidth() - 8, 0), rh = (float) juce::jmax (knob.getHeight() - 8, 0);
        const float cx = (float) knob.getX() + 4.0f + rw / 2.0f, cy = (float) knob.getY() + 4.0f + rh / 2.0f;
        const float r = juce::jmin (rw, rh) / 2.0f - 4.5f;
        return { juce::roundToInt (cx + r * std::sin (angle)), juce::roundToInt (cy - r * std::cos (angle)) };
    }

    juce::Slider slider;
};

TEST_F (LookAndFeelTest, ConstructionAppliesTheStoredFormAndSetsColourIds)
{
    // The attribute is written before the look-and-feel exists, so the test shows that
    // construction reads the stored form and switches the global palette.
    ASSERT_TRUE (kv::Settings::writeAttribute ("colourBlind", "1"));
    kv::KorvaLookAndFeel lnf;
    EXPECT_TRUE (kv::paletteIsColourBlind);

    struct Case
    {
        int id;
        juce::uint32 argb;
    };
    const Case colourBlindIds[] = {
        { juce::Slider::textBoxTextColourId, 0xffd9e2ec },
        { juce::Slider::textBoxOutlineColourId, 0x00000000 },
        { juce::Slider::textBoxBackgroundColourId, 0x00000000 },
        { juce::Slider::textBoxHighlightColourId, 0xff1f2833 },
        { juce::Label::textColourId, 0xff6b7a8c },
        { juce::ComboBox::backgroundColourId, 0xff0a0d12 },
        { juce::ComboBox::outlineColourId, 0xff1f2833 },
        { juce::ComboBox::textColourId, 0xffd9e2ec },
        { juce::ComboBox::arrowColourId, 0xffcc79a7 },
        { juce::PopupMenu::backgroundColourId, 0xff121821 },
        { juce::PopupMenu::textColourId, 0xffd9e2ec },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xff1f2833 },
        { juce::PopupMenu::highlightedTextColourId, 0xffd9e2ec },
        { juce::ToggleButton::textColourId, 0xffd9e2ec },
        { juce::TooltipWindow::backgroundColourId, juce::Colour (0xff121821).brighter (0.08f).getARGB() },
        { juce::TooltipWindow::textColourId, 0xffd9e2ec },
        { juce::TooltipWindow::outlineColourId, juce::Colour (0xfff0e442).withAlpha (0.6f).getARGB() },
    };

    // The id is printed in hex when a colour does not match.
    for (const auto& c : colourBlindIds)
        EXPECT_EQ (lnf.findColour (c.id).getARGB(), c.argb) << std::hex << c.id;

    // Back to the default form: the stored ids change only on refresh.
    kv::setColourBlindPalette (false);
    // The palette has already changed, but the stored id keeps its colour-blind value until
    // refreshColours is called.
    EXPECT_EQ (lnf.findColour (juce::ComboBox::arrowColourId).getARGB(), 0xffcc79a7u);
    lnf.refreshColours();
    EXPECT_EQ (lnf.findColour (juce::ComboBox::arrowColourId).getARGB(), 0xffffc35cu);
    EXPECT_EQ (lnf.findColour (juce::TooltipWindow::outlineColourId).getARGB(),
               juce::Colour (0xff9b7bff).withAlpha (0.6f).getARGB());
}

TEST_F (LookAndFeelTest, KnobSizeLimitsAndCentresTheKnob)
{
    struct Case
    {
        juce::Rectangle<int> area;
        int knobSize;
        juce::Rectangle<int> expected;
    };
    // For 100 x 80 with size 60: x = (100 - 60) / 2 = 20 and y = (80 - 60) / 2 = 10. With width
    // 101, 41 / 2 truncates to 20. Size 0, or a size larger than the area, leaves the area
    // unchanged.
    const Case cases[] = {
        { { 0, 0, 100, 80 }, 60, { 20, 10, 60, 60 } },
        { { 0, 0, 100, 80 }, 0, { 0, 0, 100, 80 } },
        { { 10, 5, 100, 80 }, 200, { 10, 5, 100, 80 } },
        { { 0, 0, 101, 80 }, 60, { 20, 10, 60, 60 } }, // integer halving
    };

    for (const auto& c : cases)
        EXPECT_EQ (kv::KorvaLookAndFeel::knobArea (c.area, c.knobSize), c.expected) << c.knobSize;

    // Drawn: nothing outside the 60 x 60 area, the track inside it.
    kv::KorvaLookAndFeel lnf;
    KnobFixture knob (lnf, 100, 80, 0.5);
    // The drawn checks below expect the look-and-feel to honour this property.
    knob.slider.getProperties().set ("knobSize", 60);
    const auto image = kvtest::render (knob.slider, "knob_size_60", kv::colours::background);

    // Arc of radius 21.5 around (50, 40), stroked up to 9.5 px wide.
    const auto columns = kvtest::inkColumns (image, image.getBounds(), kv::colours::background, 10);
    const auto rows = kvtest::inkRows (image, image.getBounds(), kv::colours::background, 10);
    EXPECT_TRUE (juce::Range<int> (20, 80).contains (columns.getStart())) << columns.getStart();
    EXPECT_TRUE (juce::Range<int> (20, 80).contains (columns.getEnd())) << columns.getEnd();
    EXPECT_GE (columns.getLength(), 48);
    EXPECT_TRUE (juce::Range<int> (10, 70).contains (rows.getStart())) << rows.getStart();
    EXPECT_LE (rows.getStart(), 16);
}

TEST_F (LookAndFeelTest, ValueArcPointerAndBodyFollowTheValueAndTintRole)
{
    kv::KorvaLookAndFeel lnf;
    // The temporary fixture is only used to read the default rotary start and end angles. It is
    // destroyed at the end of the statement.
    const auto params = KnobFixture (lnf, 10, 10, 0).slider.getRotaryParameters();
    const float start = params.startAngleRadians, end = params.endAngleRadians;
    const juce::Rectangle<int> area (0, 0, 120, 120);
    const auto midArc = KnobFixture::onArc (area, (start + end) / 2.0f);
    const auto nearStart = KnobFixture::onArc (area, start + 0.2f);

    {
        KnobFixture knob (lnf, 120, 120, 0.0);
        const auto image = kvtest::render (knob.slider, "knob_at_zero", kv::colours::background);
        // No value arc: the track colour at the middle and the start.
        EXPECT_PRED2 (near, image.getPixelAt (midArc.x, midArc.y), kv::colours::outline);
        EXPECT_PRED2 (near, image.getPixelAt (nearStart.x, nearStart.y), kv::colours::outline);
        // Body: gradient from brightened panel at the top to background at the bottom.
        const auto top = image.getPixelAt (60, 60 - 30), bottom = image.getPixelAt (60, 60 + 38);
        EXPECT_GT (top.getBrightness(), bottom.getBrightness());
    }

    {
        KnobFixture knob (lnf, 120, 120, 1.0);
        auto image = kvtest::render (knob.slider, "knob_at_one_default", kv::colours::background);
        EXPECT_PRED2 (near, image.getPixelAt (midArc.x, midArc.y), kv::colours::tint2);

        // The same knob after the switch: its role takes it to the new accent
        // without any refresh of the look-and-feel.
        kv::setColourBlindPalette (true);
        image = kvtest::render (knob.slider, "knob_at_one_colour_blind", kv::colours::background);
        EXPECT_PRED2 (near, image.getPixelAt (midArc.x, midArc.y), juce::Colour (0xffd55e00));
    }
}

TEST_F (LookAndFeelTest, DegenerateKnobAreasDrawWithoutBody)
{
    kv::KorvaLookAndFeel lnf;

    // 6 x 6: no area left (radius -4.5); 30 x 30: a radius too small for a body.
    for (int size : { 6, 30 })
    {
        KnobFixture knob (lnf, size, size, 0.7);
        const auto image = kvtest::render (knob.slider, "knob_degenerate_" + juce::String (size), kv::colours::background);

        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                ASSERT_FALSE (kvtest::nearWithin (image.getPixelAt (x, y), kv::colours::panel.brighter (0.35f), 2))
                    << "body colour at " << x << "," << y;
    }
}

TEST_F (LookAndFeelTest, ToggleDrawsASwitchInItsTintRole)
{
    kv::KorvaLookAndFeel lnf;
    // The caption is too long for the 160 px width, which forces the ellipsis checked below.
    juce::ToggleButton toggle ("Low cut with a long caption that will not fit");
    toggle.setLookAndFeel (&lnf);
    toggle.setBounds (0, 0, 160, 30);
    kv::setTintedColour (toggle, juce::ToggleButton::tickColourId, kv::colours::tint1);
    const auto bg = kv::colours::background;

    // Track at (2, 6) 34 x 18; thumb 14 x 14 at x 4 (off) or 20 (on), y 8.
    auto image = kvtest::render (toggle, "toggle_off", bg);
    // In the off state, (30, 15) is track to the right of the thumb (x 4..18), (11, 15) is inside
    // the thumb, and (1, 15) is left of the track.
    EXPECT_PRED2 (near, image.getPixelAt (30, 15), kv::colours::outline);
    EXPECT_PRED2 (near, image.getPixelAt (11, 15), kv::colours::textDim);
    EXPECT_PRED2 (near, image.getPixelAt (1, 15), bg);

    toggle.setToggleState (true, juce::dontSendNotification);
    image = kvtest::render (toggle, "toggle_on", bg);
    // In the on state the thumb moves to x 20..34, so (8, 15) shows the track fill and (27, 15) is
    // inside the thumb.
    EXPECT_PRED2 (near, image.getPixelAt (8, 15), over (kv::colours::tint1.withAlpha (0.9f), bg));
    EXPECT_PRED2 (near, image.getPixelAt (27, 15), bg);

    // Text starts 8 px right of the track and is cut with an ellipsis.
    const auto text = kvtest::inkColumns (image, { 36, 0, 124, 30 }, bg);
    EXPECT_GE (text.getStart(), 44);
    EXPECT_LE (text.getStart(), 46);
    EXPECT_LE (text.getEnd(), 159);

    kv::setColourBlindPalette (true);
    image = kvtest::render (toggle, "toggle_on_colour_blind", bg);
    EXPECT_PRED2 (near, image.getPixelAt (8, 15), over (juce::Colour (0xfff0e442).withAlpha (0.9f), bg));
    // Detaches before the toggle and the look-and-feel go out of scope.
    toggle.setLookAndFeel (nullptr);
}
} // namespace
