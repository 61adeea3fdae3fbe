// SPDX-License-Identifier: GPL-3.0-or-later
#include "KitTestSupport.h"
#include "support/MonitorProcessorStub.h"

#include "kit/gui/MonitorBar.h"
#include "kit/gui/Palette.h"

namespace
{
using kvtest::near;
using kvtest::over;

/** An editor-like parent painted in the background colour. */
struct Editor : juce::Component
{
    // Fills every pixel with the background colour, so any pixel the switches do not cover reads
    // as that colour in the renders below.
    void paint (juce::Graphics& g) override { g.fillAll (kv::colours::background); }
};

// Each test gets a new stub processor and a new editor, on a fixture base that PaletteTest also
// uses and that starts each test in the default palette form.
class MonitorBarTest : public kvtest::FreshPaletteTest
{
protected:
    // Supplies monitor.bypass and monitor.listen, the parameters each bar binds its switches to;
    // setValueNotifyingHost on them must reach the switches.
    kvtest::MonitorProcessorStub processor;
    // Parent the bar adds its switches to; its child count shows when switches come and go.
    Editor editor;
};

TEST_F (MonitorBarTest, SwitchesAreMadeForTheGivenParameters)
{
    {
        // Scoped so the bar's destructor runs before the child count is checked again.
        kv::MonitorBar bar (editor, processor.monitor.bypass, processor.monitor.listen, "Hear what the detector hears.");
        bar.createSwitches();
        ASSERT_NE (bar.getBypassSwitch(), nullptr);
        ASSERT_NE (bar.getListenSwitch(), nullptr);
        EXPECT_EQ (editor.getNumChildComponents(), 2);
        EXPECT_EQ (bar.getBypassSwitch()->getName(), "Bypass");
        EXPECT_EQ (bar.getListenSwitch()->getName(), "Listen");
        EXPECT_EQ (bar.getBypassSwitch()->getTooltip(), "Turn processing off to compare. The graph keeps running.");
        EXPECT_EQ (bar.getListenSwitch()->getTooltip(), "Hear what the detector hears.");
        // A click does not flip the bypass toggle by itself, so its shown state comes only from
        // the parameter.
        EXPECT_FALSE (bar.getBypassSwitch()->getClickingTogglesState());
        EXPECT_TRUE (bar.getListenSwitch()->isVisible());
    }
    EXPECT_EQ (editor.getNumChildComponents(), 0); // the bar deletes its switches

    // A null listen parameter and an empty tooltip: createSwitches makes the bypass switch alone.
    kv::MonitorBar bypassOnly (editor, processor.monitor.bypass, nullptr, {});
    bypassOnly.createSwitches();
    EXPECT_NE (bypassOnly.getBypassSwitch(), nullptr);
    EXPECT_EQ (bypassOnly.getListenSwitch(), nullptr);
}

TEST_F (MonitorBarTest, LayoutTakesStripsFromTheRight)
{
    struct Case
    {
        bool withListen;
        juce::Rectangle<int> area;
        juce::Rectangle<int> bypass, listen, rest;
    };
    // Without listen, a 400-wide area gives a bypass strip of 106 at 294, a switch at 296 and a
    // rest of 294 - 6 = 288. With a height of 31 the switch sits at y = (31 - 26) / 2 = 2. At
    // width 30 the strip is all 30 pixels, so the switch sits at (30 - 102) / 2 = -36.
    const Case cases[] = {
        // Listen: strip 44 at 356, switch 40 x 26 at 358; gap 6; Bypass strip
        // 106 at 244, switch at 246; gap 6.
        { true, { 0, 10, 400, 40 }, { 246, 17, 102, 26 }, { 358, 17, 40, 26 }, { 0, 10, 238, 40 } },
        { false, { 0, 10, 400, 40 }, { 296, 17, 102, 26 }, {}, { 0, 10, 288, 40 } },
        { true, { 20, 0, 400, 31 }, { 266, 2, 102, 26 }, { 378, 2, 40, 26 }, { 20, 0, 238, 31 } },
        // Narrower than the strips: each strip is what is left, the switch
        // keeps its size and its integer-halved offset (toward zero).
        { true, { 0, 0, 100, 26 }, { -26, 0, 102, 26 }, { 58, 0, 40, 26 }, { 0, 0, 0, 26 } },
        { false, { 0, 0, 30, 26 }, { -36, 0, 102, 26 }, {}, { 0, 0, 0, 26 } },
    };

    for (const auto& c : cases)
    {
        kv::MonitorBar bar (editor, processor.monitor.bypass, c.withListen ? processor.monitor.listen : nullptr, {});
        bar.createSwitches();
        // layOut shrinks the area it is given by reference; working on a copy keeps c.area intact
        // for the failure messages.
        auto area = c.area;
        bar.layOut (area);
        EXPECT_EQ (bar.getBypassSwitch()->getBounds(), c.bypass) << c.area.toString();
        // getListenSwitch is null when no listen parameter was given, so its bounds are compared
        // only in listen cases.
        if (c.withListen)
        {
            EXPECT_EQ (bar.getListenSwitch()->getBounds(), c.listen) << c.area.toString();
        }
        EXPECT_EQ (area, c.rest) << c.area.toString();
    }
}

TEST_F (MonitorBarTest, SwitchesMirrorTheirParameters)
{
    // Set before the bar exists, so the switch must show the value it finds when it is created.
    processor.monitor.bypass->setValueNotifyingHost (1.0f);
    kv::MonitorBar bar (editor, processor.monitor.bypass, processor.monitor.listen, "Hear only what is being removed.");
    bar.createSwitches();
    // By the layout rules, a 300 x 40 area puts the listen switch at (258, 7) and the bypass
    // switch at (146, 7), both inside the editor.
    editor.setBounds (0, 0, 300, 40);
    auto area = editor.getLocalBounds();
    bar.layOut (area);

    // The current value shows at once.
    EXPECT_TRUE (bar.getBypassSwitch()->getToggleState());
    EXPECT_FALSE (bar.getListenSwitch()->getToggleState());

    const auto bg = kv::colours::background;
    const auto bypassBox = bar.getBypassSwitch()->getBounds();
    const auto listenBox = bar.getListenSwitch()->getBounds();
    // The reference colour is the fill sampled at the same point the checks below use, so the text
    // measurement works against both the bypassed fill and the off fill.
    const auto bypassText = [&] (const juce::Image& image)
    { return kvtest::inkColumns (image, bypassBox.reduced (3).withTrimmedLeft (4), image.getPixelAt (bypassBox.getX() + 4, bypassBox.getCentreY()), 60); };

    // Bypassed: filled in tint4, dark text "BYPASSED".
    auto image = kvtest::render (editor, "monitor_bypassed", bg);
    EXPECT_PRED2 (near, image.getPixelAt (bypassBox.getX() + 4, bypassBox.getCentreY()), kv::colours::tint4);
    // The listen switch is still off, so it shows the panel colour.
    EXPECT_PRED2 (near, image.getPixelAt (listenBox.getX() + 3, listenBox.getY() + 4), kv::colours::panel);
    // Expected label widths come from this font through kv::textWidth, and the measured span may
    // differ by up to 5 pixels.
    const juce::Font font = juce::Font (12.0f, juce::Font::bold).withExtraKerningFactor (0.12f);
    EXPECT_NEAR (bypassText (image).getLength(), kv::textWidth (font, "BYPASSED"), 5);

    // Host automation switches it off without a click.
    processor.monitor.bypass->setValueNotifyingHost (0.0f);
    // Checked straight after the call, with no message loop run in between.
    EXPECT_FALSE (bar.getBypassSwitch()->getToggleState());
    image = kvtest::render (editor, "monitor_off", bg);
    EXPECT_PRED2 (near, image.getPixelAt (bypassBox.getX() + 4, bypassBox.getCentreY()), kv::colours::panel);
    // The label shrinks to the shorter word, so the ink span tells the two states apart.
    EXPECT_NEAR (bypassText (image).getLength(), kv::textWidth (font, "BYPASS"), 5);

    // Listen on: filled in tint0 with the headphones in the background colour.
    processor.monitor.listen->setValueNotifyingHost (1.0f);
    EXPECT_TRUE (bar.getListenSwitch()->getToggleState());
    image = kvtest::render (editor, "monitor_listen", bg);
    EXPECT_PRED2 (near, image.getPixelAt (listenBox.getX() + 4, listenBox.getCentreY()), kv::colours::tint0);
    // Headband top at (cx, cy - r): centre (20, 14) in the switch, r = 9.
    const auto band = listenBox.getPosition() + juce::Point<int> (20, 14 - 9);
    // The icon is drawn in the background colour over the tint0 fill, so this pixel tells the icon
    // from the fill.
    EXPECT_PRED2 (near, image.getPixelAt (band.x, band.y), kv::colours::background);

    // The bar is not rebuilt: the next render must already show the colour-blind form.
    kv::setColourBlindPalette (true);
    image = kvtest::render (editor, "monitor_listen_colour_blind", bg);
    // This literal is the colour-blind tint0 that PaletteTest also expects.
    EXPECT_PRED2 (near, image.getPixelAt (listenBox.getX() + 4, listenBox.getCentreY()), juce::Colour (0xff4aa8f0));
}
} // namespace
