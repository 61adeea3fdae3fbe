// SPDX-License-Identifier: GPL-3.0-or-later
#include "KitTestSupport.h"

#include "kit/gui/HeaderView.h"
#include "kit/gui/Palette.h"

namespace
{
using kvtest::near;

using HeaderViewTest = kvtest::FreshPaletteTest;

TEST_F (HeaderViewTest, StatusTextShowsRateLatencyAndVersion)
{
    struct Case
    {
        double rate;
        int latency;
        const char* expected;
    };
    const Case cases[] = {
        { 48000.0, 1440, "48 kHz  |  30 ms latency  |  v1.0.4" },
        { 44100.0, 1323, "44.1 kHz  |  30 ms latency  |  v1.0.4" },
        { 88200.0, 0, "88.2 kHz  |  0 ms latency  |  v1.0.4" },
        { 96000.0, 1441, "96 kHz  |  15 ms latency  |  v1.0.4" },
        { 22050.0, 11, "22.1 kHz  |  0 ms latency  |  v1.0.4" },
        { 0.0, 1440, "v1.0.4" },
        { -1.0, 0, "v1.0.4" },
    };

    kv::HeaderView header ("NOISE SUPPRESSION", "1.0.4");

    for (const auto& c : cases)
    {
        header.setStatus (c.rate, c.latency);
        EXPECT_EQ (header.getStatus(), juce::String (c.expected)) << c.rate << " / " << c.latency;
    }
}

TEST_F (HeaderViewTest, LogoRisesFastAndFallsSlowly)
{
    kv::HeaderView header ("DOWNWARD EXPANDER", "1.0.0");
    EXPECT_FLOAT_EQ (header.getLogoAmplitude(), 2.0f);

    header.animate (0.0f); // target 16: half the way at once
    EXPECT_FLOAT_EQ (header.getLogoAmplitude(), 9.0f);
    EXPECT_NEAR (header.getLogoPhase(), 0.11f, 1e-6f);

    header.animate (-100.0f); // target 2: 8 % of the way
    EXPECT_NEAR (header.getLogoAmplitude(), 9.0f - 7.0f * 0.08f, 1e-5f);

    header.animate (-35.0f); // target (25 * 14 / 50) + 2 = 9
    EXPECT_NEAR (header.getLogoAmplitude(), 8.44f + (9.0f - 8.44f) * 0.5f, 1e-5f);
}

/** Renders the header at a size with a status, on the editor's background. */
juce::Image renderHeader (kv::HeaderView& header, int width, const juce::String& name)
{
    header.setBounds (0, 0, width, 64);
    return kvtest::render (header, name, kv::colours::background);
}

TEST_F (HeaderViewTest, BlocksAndWavesAtFullWidth)
{
    kv::HeaderView header ("NOISE SUPPRESSION", "1.0.4");
    header.setStatus (48000.0, 1440);
    for (int i = 0; i < 20; ++i)
        header.animate (-12.0f);

    const int width = 720;
    const auto image = renderHeader (header, width, "header_full");
    const auto layout = header.layoutFor ((float) width);
    const auto bg = kv::colours::background;
    const int statusWidth = kv::textWidth (kv::HeaderView::smallFont(), header.getStatus());

    EXPECT_EQ (layout.shownStatus, header.getStatus());

    // Family word: starts at x 4, teal at its left.
    const auto word = kvtest::inkColumns (image, { 0, 6, (int) layout.leftWidth, 34 }, bg);
    EXPECT_GE (word.getStart(), 4);
    EXPECT_LE (word.getStart(), 7);

    // Status line right-aligned at width - 4 in the bottom half of the right
    // block, "HALVERCOAST" above it.
    const juce::Rectangle<int> right (width - (int) layout.rightWidth, 0, (int) layout.rightWidth, 64);
    const auto status = kvtest::inkColumns (image, right.withTop (33).withHeight (20), bg);
    EXPECT_NEAR (status.getEnd(), width - 4, 5);
    EXPECT_NEAR (status.getStart(), width - 4 - statusWidth, 5);

    const auto maker = kvtest::inkColumns (image, right.withTop (8).withHeight (24), bg);
    EXPECT_NEAR (maker.getEnd(), width - 4, 5);
    EXPECT_NEAR (maker.getStart(), width - 4 - kv::textWidth (kv::HeaderView::smallFont(), "HALVERCOAST"), 5);

    // Waves between the blocks, around the centre line y = 32, in the accents.
    ASSERT_GE (layout.waveWidth, 40.0f);
    const int x0 = (int) layout.leftWidth + 12;
    const auto waves = kvtest::inkColumns (image, { x0 - 2, 10, (int) layout.waveWidth + 4, 44 }, bg, 20);
    EXPECT_NEAR (waves.getStart(), x0, 2);
    EXPECT_NEAR (waves.getEnd(), x0 + (int) layout.waveWidth, 2);
    const auto waveRows = kvtest::inkRows (image, { x0, 0, (int) layout.waveWidth, 64 }, bg, 20);
    EXPECT_GE (waveRows.getStart(), 10);
    EXPECT_LE (waveRows.getEnd(), 54);
}

TEST_F (HeaderViewTest, NarrowHeaderFallsBackToVersionAndDropsTheWaves)
{
    kv::HeaderView header ("NOISE SUPPRESSION", "1.0.4");
    header.setStatus (44100.0, 1323);
    const auto bg = kv::colours::background;

    // Just too narrow for the status beside the left block, and for a 40-px logo.
    const auto wide = header.layoutFor (1000.0f);
    const int statusWidth = kv::textWidth (kv::HeaderView::smallFont(), header.getStatus());
    const int width = (int) wide.leftWidth + statusWidth + 16 - 1;
    const auto layout = header.layoutFor ((float) width);
    EXPECT_EQ (layout.shownStatus, "v1.0.4");

    const auto image = renderHeader (header, width, "header_narrow");
    const auto shown = kvtest::inkColumns (image, { width - (int) layout.rightWidth, 33, width, 20 }, bg);
    EXPECT_NEAR (shown.getStart(), width - 4 - kv::textWidth (kv::HeaderView::smallFont(), "v1.0.4"), 5);
    EXPECT_NEAR (shown.getEnd(), width - 4, 5);

    // A gap below 64 px leaves no room for waves: only the two blocks have ink.
    const int narrowWidth = (int) wide.leftWidth + (int) wide.rightWidth + 24 + 39;
    const auto narrow = header.layoutFor ((float) narrowWidth);
    EXPECT_LT (narrow.waveWidth, 40.0f);
    const auto narrowImage = renderHeader (header, narrowWidth, "header_no_waves");
    const auto gap = juce::Rectangle<int> ((int) narrow.leftWidth, 0, narrowWidth - (int) narrow.leftWidth - (int) narrow.rightWidth, 64);
    EXPECT_EQ (kvtest::inkColumns (narrowImage, gap, bg, 20).getStart(), -1);
}

TEST_F (HeaderViewTest, FamilyWordUsesTheCurrentAccents)
{
    kv::HeaderView header ("DOWNWARD EXPANDER", "1.0.0");
    kv::setColourBlindPalette (true);
    const auto image = renderHeader (header, 600, "header_colour_blind");

    // The most vivid pixel of the word's first letter: the colour-blind tint0
    // (the gradient has barely begun toward tint1 there).
    juce::Colour best = kv::colours::background;
    for (int y = 6; y < 40; ++y)
        for (int x = 4; x < 24; ++x)
            if (image.getPixelAt (x, y).getSaturation() * image.getPixelAt (x, y).getBrightness()
                > best.getSaturation() * best.getBrightness())
                best = image.getPixelAt (x, y);

    EXPECT_TRUE (kvtest::nearWithin (best, juce::Colour (0xff4aa8f0), 16)) << best.toDisplayString (true);
}
} // namespace
