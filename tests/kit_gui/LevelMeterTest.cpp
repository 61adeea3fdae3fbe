// SPDX-License-Identifier: GPL-3.0-or-later
#include "KitTestSupport.h"

#include "kit/gui/LevelMeter.h"
#include "kit/gui/Palette.h"

namespace
{
using kvtest::near;
using kvtest::over;

using LevelMeterTest = kvtest::FreshPaletteTest;

TEST_F (LevelMeterTest, BarRisesSeventyPercentAndFallsOneAndAHalfDbPerTick)
{
    kv::LevelMeter meter ("IN", kv::colours::tint3);

    // Constant -20 dB from the floor: 70 % of the remaining distance per tick.
    float expected = -120.0f;
    for (int tick = 0; tick < 6; ++tick)
    {
        meter.setLevel (-20.0f, -20.0f);
        expected += (-20.0f - expected) * 0.7f;
        EXPECT_NEAR (meter.getLevel(), expected, 1e-4f) << "tick " << tick;
    }
    EXPECT_NEAR (meter.getLevel(), -20.0f - 100.0f * std::pow (0.3f, 6.0f), 1e-3f);

    // Silence: down 1.5 dB a tick, never below the input.
    for (int tick = 1; tick <= 10; ++tick)
    {
        meter.setLevel (-120.0f, -120.0f);
        EXPECT_NEAR (meter.getLevel(), expected - 1.5f * (float) tick, 1e-3f);
    }
    meter.setLevel (expected - 16.0f, -120.0f); // only 1 dB below: lands on it
    EXPECT_NEAR (meter.getLevel(), expected - 16.0f, 1e-3f);
}

TEST_F (LevelMeterTest, PeakHoldsFortyFiveTicksThenFallsAndTheNumberStaysUntilClicked)
{
    kv::LevelMeter meter ("OUT", kv::colours::tint0);
    meter.setLevel (-10.0f, -3.0f);
    EXPECT_FLOAT_EQ (meter.getHeldPeak(), -3.0f);
    EXPECT_EQ (meter.getHoldTicks(), 45);

    // tick: held peak after that many ticks of silence
    const std::pair<int, float> table[] = { { 1, -3.0f }, { 44, -3.0f }, { 45, -3.0f }, { 46, -4.5f },
                                            { 47, -6.0f }, { 56, -19.5f } };
    int done = 0;
    for (const auto& [tick, held] : table)
    {
        for (; done < tick; ++done)
            meter.setLevel (-120.0f, -120.0f);
        EXPECT_FLOAT_EQ (meter.getHeldPeak(), held) << "tick " << tick;
    }

    // The held peak never goes below the floor.
    for (int i = 0; i < 200; ++i)
        meter.setLevel (-120.0f, -120.0f);
    EXPECT_FLOAT_EQ (meter.getHeldPeak(), -120.0f);

    // The number keeps the highest peak.
    EXPECT_FLOAT_EQ (meter.getMaxPeak(), -3.0f);
    EXPECT_EQ (kv::LevelMeter::peakText (meter.getMaxPeak()), "-3.0");

    // A new peak equal to the held one restarts the hold.
    meter.setLevel (-120.0f, -120.0f);
    meter.setLevel (-120.0f, -120.0f);
    EXPECT_EQ (meter.getHoldTicks(), 45);

    meter.setBounds (0, 0, 60, 240);
    meter.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f,
                                       0.0f, 0.0f, &meter, &meter, juce::Time(), {}, juce::Time(), 1, false));
    EXPECT_FLOAT_EQ (meter.getMaxPeak(), -120.0f);
    EXPECT_FLOAT_EQ (meter.getHeldPeak(), -120.0f);
    EXPECT_EQ (meter.getHoldTicks(), 0);
    EXPECT_EQ (kv::LevelMeter::peakText (meter.getMaxPeak()), "-inf");
}

TEST_F (LevelMeterTest, PeakText)
{
    const std::pair<float, const char*> cases[] = { { -120.0f, "-inf" }, { -99.0f, "-inf" }, { -98.96f, "-99.0" },
                                                    { -98.9f, "-98.9" }, { -3.0f, "-3.0" },  { 0.0f, "0.0" },
                                                    { 2.26f, "2.3" } };
    for (const auto& [db, text] : cases)
        EXPECT_EQ (kv::LevelMeter::peakText (db), juce::String (text)) << db;
}

/** A meter 60 x 240 fed until its bar settles at a level. */
struct MeterFixture
{
    explicit MeterFixture (float levelDb, float peakDb)
    {
        meter.setBounds (0, 0, width, height);
        for (int i = 0; i < 60; ++i)
            meter.setLevel (levelDb, peakDb);
    }

    /** The y of a dB value: bar from 28 to 220 (header 26 + 2, footer 18 + 2). */
    static float yOf (float db) { return 28.0f + (-juce::jlimit (-60.0f, 0.0f, db) / 60.0f) * 192.0f; }

    static constexpr int width = 60, height = 240;
    static constexpr int barCentre = 30; // bar from 16.8 to 43.2
    kv::LevelMeter meter { "OUT", kv::colours::tint0 };
};

TEST_F (LevelMeterTest, BarShowsZonesBelowTheLevelAndTheHeldPeakLine)
{
    MeterFixture fixture (-12.0f, -12.0f);
    auto& meter = fixture.meter;
    meter.setLevel (-12.0f, -3.0f); // held peak -3 dB, above the bar's level
    const auto image = kvtest::render (meter, "meter_level_-12", kv::colours::background);
    const auto bg = kv::colours::background;
    const int x = MeterFixture::barCentre;

    EXPECT_PRED2 (near, image.getPixelAt (x, 50), bg);                      // above the level (y 66)
    EXPECT_PRED2 (near, image.getPixelAt (x, 70), kv::colours::levelWarn);  // -13 dB
    EXPECT_PRED2 (near, image.getPixelAt (x, 150), kv::colours::levelSafe); // -38 dB
    EXPECT_PRED2 (near, image.getPixelAt (3, 150), kv::colours::panel);     // beside the bar

    // Held peak: 2 px at its y - 1 in its zone colour.
    const int peakY = (int) MeterFixture::yOf (-3.0f);
    EXPECT_PRED2 (near, image.getPixelAt (x, peakY), kv::colours::levelHot);
    EXPECT_PRED2 (near, image.getPixelAt (x, peakY - 3), bg);

    // Zone boundary -18 dB: a dark line across the bar, light strokes beside it.
    const int zoneY = juce::roundToInt (MeterFixture::yOf (-18.0f));
    EXPECT_LT (image.getPixelAt (x, zoneY - 1).getBrightness(), 0.5f * kv::colours::levelSafe.getBrightness());
    EXPECT_PRED2 (near, image.getPixelAt (x, zoneY - 3), kv::colours::levelWarn);
    EXPECT_PRED2 (near, image.getPixelAt (x, zoneY + 1), kv::colours::levelSafe);
    EXPECT_GT (image.getPixelAt (8, zoneY - 1).getBrightness(), kv::colours::panel.getBrightness() + 0.3f);
    EXPECT_GT (image.getPixelAt (52, zoneY - 1).getBrightness(), kv::colours::panel.getBrightness() + 0.3f);

    // Scale tick at -24 dB in the left margin only.
    const int tickY = juce::roundToInt (MeterFixture::yOf (-24.0f));
    EXPECT_PRED2 (near, image.getPixelAt (8, tickY), kv::colours::meterTrack.brighter (0.3f));
    EXPECT_PRED2 (near, image.getPixelAt (52, tickY), kv::colours::panel);
}

TEST_F (LevelMeterTest, HotPeakNumberCarriesAWarningArrow)
{
    MeterFixture fixture (-2.0f, -2.0f);
    const auto image = kvtest::render (fixture.meter, "meter_hot_peak", kv::colours::background);
    const juce::Font font (15.0f, juce::Font::bold);
    const float tw = (float) kv::textWidth (font, "-2.0");
    const float left = 30.0f - (tw + 10.0f) / 2.0f;
    const float ax = left + tw + 1.0f + 3.0f;

    // Inside the arrow (the triangle's centroid) the hot colour; number and
    // arrow centred together on the plate.
    EXPECT_PRED2 (near, image.getPixelAt ((int) (ax + 3.5f), 14), kv::colours::levelHot);
    const auto plate = over (kv::colours::background.withAlpha (0.7f), kv::colours::panel);
    const auto ink = kvtest::inkColumns (image, { 2, 5, 56, 16 }, plate, 60);
    EXPECT_NEAR (ink.getStart(), left, 3);
    EXPECT_NEAR (ink.getEnd(), ax + 7.0f, 2);

    // Below -6 dB the number is centred and has no arrow.
    MeterFixture quiet (-20.0f, -20.0f);
    const auto quietImage = kvtest::render (quiet.meter, "meter_quiet_peak", kv::colours::background);
    const auto quietInk = kvtest::inkColumns (quietImage, { 2, 5, 56, 16 }, plate, 60);
    EXPECT_NEAR ((quietInk.getStart() + quietInk.getEnd()) / 2.0f, 30.0f, 2.0f);
}

TEST_F (LevelMeterTest, DimmingFadesOnlyTheSignalParts)
{
    MeterFixture fixture (-30.0f, -30.0f);
    fixture.meter.setDimmed (true);
    const auto image = kvtest::render (fixture.meter, "meter_dimmed", kv::colours::background);
    const auto bg = kv::colours::background;
    const int x = MeterFixture::barCentre;

    EXPECT_PRED2 (near, image.getPixelAt (x, 180), over (kv::colours::levelSafe.withAlpha (0.45f), bg));
    EXPECT_PRED2 (near, image.getPixelAt (3, 150), kv::colours::panel);
    EXPECT_PRED2 (near, image.getPixelAt (x, 40), bg);
    const int tickY = juce::roundToInt (MeterFixture::yOf (-48.0f));
    EXPECT_PRED2 (near, image.getPixelAt (8, tickY), kv::colours::meterTrack.brighter (0.3f));
}

TEST_F (LevelMeterTest, LabelFollowsItsTintRole)
{
    kv::LevelMeter meter ("OUT", kv::colours::tint0);
    meter.setBounds (0, 0, 60, 240);
    kv::setColourBlindPalette (true);
    const auto image = kvtest::render (meter, "meter_label_colour_blind", kv::colours::background);

    int matches = 0;
    for (int y = 222; y < 240; ++y)
        for (int x = 0; x < 60; ++x)
            matches += kvtest::nearWithin (image.getPixelAt (x, y), juce::Colour (0xff4aa8f0), 10) ? 1 : 0;

    EXPECT_GT (matches, 10);
}
} // namespace
