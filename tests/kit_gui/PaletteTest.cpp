// SPDX-License-Identifier: GPL-3.0-or-later
#include "KitTestSupport.h"

#include "kit/gui/Palette.h"

namespace
{
using PaletteTest = kvtest::FreshPaletteTest;

// Entries 0 to 5 are equal in both tables, and every entry from 6 on differs.
TEST_F (PaletteTest, FormsDifferOnlyInAccentAndZoneEntries)
{
    // Indexed by entry number, so each table must hold numEntries values. In the default form,
    // entries 10 and 12 share a value.
    const juce::uint32 defaults[] = { 0xff0a0d12, 0xff121821, 0xff1f2833, 0xff1a222c, 0xffd9e2ec,
                                      0xff6b7a8c, 0xff3fe0c5, 0xff9b7bff, 0xffff5c8a, 0xff8da2b8,
                                      0xffffc35c, 0xff4fd98a, 0xffffc35c, 0xffff4d4d };
    const juce::uint32 colourBlind[] = { 0xff0a0d12, 0xff121821, 0xff1f2833, 0xff1a222c, 0xffd9e2ec,
                                         0xff6b7a8c, 0xff4aa8f0, 0xfff0e442, 0xffd55e00, 0xff9aa3ad,
                                         0xffcc79a7, 0xff4a9df0, 0xffe69f00, 0xffe0457b };

    // makeColourBlind only builds the other form; palette() keeps returning the default until
    // setColourBlindPalette switches it.
    for (int i = 0; i < kv::Palette::numEntries; ++i)
    {
        EXPECT_EQ (kv::palette().entry (i).getARGB(), defaults[i]) << "entry " << i;
        EXPECT_EQ (kv::Palette::makeColourBlind().entry (i).getARGB(), colourBlind[i]) << "entry " << i;
    }

    // Installs the colour-blind form; the same loop now expects palette() to return the
    // colourBlind table.
    kv::setColourBlindPalette (true);

    for (int i = 0; i < kv::Palette::numEntries; ++i)
        EXPECT_EQ (kv::palette().entry (i).getARGB(), colourBlind[i]) << "entry " << i;

    // The named references follow the rebuilt instance.
    EXPECT_EQ (kv::colours::tint0.getARGB(), 0xff4aa8f0u);
    EXPECT_EQ (kv::colours::levelHot.getARGB(), 0xffe0457bu);
    // Equal addresses show that tint0 is read through the current palette object and is not a
    // separate copy.
    EXPECT_EQ (&kv::colours::tint0, &kv::palette().tint0);
}

// The generation counts changes of form, not calls: asking for the form already in force leaves it
// unchanged.
TEST_F (PaletteTest, GenerationBumpsOnlyWhenTheFormChanges)
{
    // Only differences from this value are checked, so increments made before this test do not
    // matter.
    const int start = kv::paletteGeneration.load();

    kv::setColourBlindPalette (false); // already the default form
    EXPECT_EQ (kv::paletteGeneration.load() - start, 0);

    kv::setColourBlindPalette (true);
    kv::setColourBlindPalette (true);
    EXPECT_EQ (kv::paletteGeneration.load() - start, 1);
    EXPECT_TRUE (kv::paletteIsColourBlind);

    kv::setColourBlindPalette (false);
    EXPECT_EQ (kv::paletteGeneration.load() - start, 2);
    EXPECT_FALSE (kv::paletteIsColourBlind);
}

// tintRoleOf gives the index 0 to 4 of a colour among the current form's five tints, or -1; all
// four ARGB bytes must match.
TEST_F (PaletteTest, TintRoleOfMatchesAccentsOnlyInTheCurrentForm)
{
    struct Case
    {
        juce::uint32 argb;
        int defaultRole, colourBlindRole;
    };

    // Only the tints count. Level colours such as 0xff4fd98a give -1, while a value that a level
    // entry shares with tint4 still gives 4.
    const Case cases[] = {
        { 0xff3fe0c5, 0, -1 },  { 0xff9b7bff, 1, -1 }, { 0xffff5c8a, 2, -1 }, { 0xff8da2b8, 3, -1 },
        { 0xffffc35c, 4, -1 },  // tint4, although levelWarn has the same value
        { 0xff4aa8f0, -1, 0 },  { 0xfff0e442, -1, 1 }, { 0xffd55e00, -1, 2 }, { 0xff9aa3ad, -1, 3 },
        { 0xffcc79a7, -1, 4 },  { 0xffe69f00, -1, -1 }, // levelWarn of the colour-blind form is no role
        { 0xff4fd98a, -1, -1 }, { 0xff0a0d12, -1, -1 },
        { 0x803fe0c5, -1, -1 }, // alpha counts
    };

    for (const auto& c : cases)
        EXPECT_EQ (kv::tintRoleOf (juce::Colour (c.argb)), c.defaultRole) << std::hex << c.argb;

    kv::setColourBlindPalette (true);

    // After the switch, the default tints no longer match and give -1.
    for (const auto& c : cases)
        EXPECT_EQ (kv::tintRoleOf (juce::Colour (c.argb)), c.colourBlindRole) << std::hex << c.argb;
}

// setTintedColour stores the colour plus a tintRole property, which lets tintedColourOf look the
// colour up again in the form now in force.
TEST_F (PaletteTest, TintedColoursFollowTheirRoleIntoTheOtherForm)
{
    juce::Component accent, plain, twice;
    kv::setTintedColour (accent, juce::Slider::rotarySliderFillColourId, kv::colours::tint2);
    kv::setTintedColour (plain, juce::Slider::rotarySliderFillColourId, juce::Colour (0xff123456));
    kv::setTintedColour (twice, juce::Slider::rotarySliderFillColourId, kv::colours::tint0);
    kv::setTintedColour (twice, juce::Slider::thumbColourId, kv::colours::tint1);

    // tint2 stores role 2, and a colour that is not a tint stores -1.
    EXPECT_EQ ((int) accent.getProperties()["tintRole"], 2);
    EXPECT_EQ ((int) plain.getProperties()["tintRole"], -1);

    kv::setColourBlindPalette (true);

    // Role 2 resolves to the colour-blind tint2.
    EXPECT_EQ (kv::tintedColourOf (accent, juce::Slider::rotarySliderFillColourId).getARGB(), 0xffd55e00u);
    EXPECT_EQ (kv::tintedColourOf (plain, juce::Slider::rotarySliderFillColourId).getARGB(), 0xff123456u);

    // One role per component: the colour set last decides, for every id.
    EXPECT_EQ (kv::tintedColourOf (twice, juce::Slider::thumbColourId).getARGB(), 0xfff0e442u);
    // This id was set to tint0, but the later tint1 call replaced the component's single role.
    EXPECT_EQ (kv::tintedColourOf (twice, juce::Slider::rotarySliderFillColourId).getARGB(), 0xfff0e442u);

    // Without the property the colour is taken as it is.
    juce::Component bare;
    // Set directly, with no tintRole property.
    bare.setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0xff3fe0c5));
    EXPECT_EQ (kv::tintedColourOf (bare, juce::Slider::rotarySliderFillColourId).getARGB(), 0xff3fe0c5u);

    // Roles outside 0 to 4, here 5 and -1, return the fallback colour unchanged.
    EXPECT_EQ (kv::tintColour (5, juce::Colours::red), juce::Colours::red);
    EXPECT_EQ (kv::tintColour (-1, juce::Colours::red), juce::Colours::red);
}

TEST_F (PaletteTest, TextWidthCountsSpacesAndRoundsUp)
{
    const juce::Font font (15.0f, juce::Font::bold);
    // A trailing space still adds width, so padded labels are measured in full.
    EXPECT_GT (kv::textWidth (font, "-3.0 "), kv::textWidth (font, "-3.0"));
    EXPECT_GT (kv::textWidth (font, "-3.0"), 0);
    // An empty string measures 0.
    EXPECT_EQ (kv::textWidth (font, {}), 0);
}
} // namespace
