// SPDX-License-Identifier: GPL-3.0-or-later
// Clicks on the monitor bar through a real window and JUCE's mouse handling
// (runs under a virtual X display).
#include "KitTestSupport.h"
#include "MonitorProcessorStub.h"

#include "kit/gui/MonitorBar.h"

#include <X11/Xlib.h>

namespace
{
/** A bare virtual display has no window manager, so the atoms a window
    manager would have created are missing and JUCE's window set-up fails.
    Creates them, and keeps the connection open so the server keeps them. */
void provideWindowManagerAtoms()
{
    static Display* const display = []
    {
        auto* d = XOpenDisplay (nullptr);

        if (d != nullptr)
            for (const char* name : { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "WM_STATE", "WM_CHANGE_STATE",
                                      "_NET_WM_PING", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_WINDOW_TYPE",
                                      "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO", "_MOTIF_WM_HINTS",
                                      "_NET_WM_ALLOWED_ACTIONS", "_NET_FRAME_EXTENTS" })
                XInternAtom (d, name, False);

        return d;
    }();
    ASSERT_NE (display, nullptr) << "no X display: run under xvfb-run";
}

class MonitorBarClickTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        provideWindowManagerAtoms();
        processor.addListener (&host);
        bar.createSwitches();
        editor.setBounds (0, 0, 300, 40);
        auto area = editor.getLocalBounds();
        bar.layOut (area);
        editor.addToDesktop (0);
        editor.setVisible (true);
        ASSERT_NE (editor.getPeer(), nullptr);
    }

    void TearDown() override { processor.removeListener (&host); }

    /** Moves the mouse onto the switch, presses and releases the left button. */
    void click (juce::Component& target)
    {
        auto* peer = editor.getPeer();
        const auto position = target.getBounds().getCentre().toFloat();
        const auto send = [&] (juce::ModifierKeys mods)
        {
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, mods,
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                    juce::Time::currentTimeMillis());
        };
        send ({});
        send (juce::ModifierKeys::leftButtonModifier);
        send ({});
    }

    int indexOf (const juce::AudioProcessorParameter* parameter) const { return parameter->getParameterIndex(); }

    kvtest::MonitorProcessorStub processor;
    kvtest::HostRecorder host;
    juce::Component editor;
    kv::MonitorBar bar { editor, processor.monitor.bypass, processor.monitor.listen, "Hear only what is being removed." };
};

TEST_F (MonitorBarClickTest, EachClickIsOneCompleteGesture)
{
    const int bypass = indexOf (processor.monitor.bypass);

    click (*bar.getBypassSwitch());
    EXPECT_TRUE (processor.monitor.bypass->get());
    EXPECT_TRUE (bar.getBypassSwitch()->getToggleState());
    EXPECT_EQ (host.begins[bypass], 1);
    EXPECT_EQ (host.ends[bypass], 1);
    EXPECT_EQ (host.changesInsideGesture[bypass], 1);
    EXPECT_FLOAT_EQ (host.lastValue[bypass], 1.0f);

    click (*bar.getBypassSwitch());
    EXPECT_FALSE (processor.monitor.bypass->get());
    EXPECT_FALSE (bar.getBypassSwitch()->getToggleState());
    EXPECT_EQ (host.begins[bypass], 2);
    EXPECT_EQ (host.ends[bypass], 2);
    EXPECT_FLOAT_EQ (host.lastValue[bypass], 0.0f);
}

TEST_F (MonitorBarClickTest, ClickFollowsWhatTheSwitchShowsAfterAutomation)
{
    const int bypass = indexOf (processor.monitor.bypass);

    // The host's automation turns bypass on; a click then turns it off.
    processor.monitor.bypass->setValueNotifyingHost (1.0f);
    ASSERT_TRUE (bar.getBypassSwitch()->getToggleState());
    const int changesBefore = host.changes[bypass];

    click (*bar.getBypassSwitch());
    EXPECT_FALSE (processor.monitor.bypass->get());
    EXPECT_EQ (host.begins[bypass], 1);
    EXPECT_EQ (host.changes[bypass] - changesBefore, 1);
}

TEST_F (MonitorBarClickTest, ListenTurnsOnWhileBypassed)
{
    const int listen = indexOf (processor.monitor.listen);
    processor.monitor.bypass->setValueNotifyingHost (1.0f);

    click (*bar.getListenSwitch());
    EXPECT_TRUE (processor.monitor.listen->get());
    EXPECT_TRUE (processor.monitor.bypass->get());
    EXPECT_TRUE (bar.getListenSwitch()->getToggleState());
    EXPECT_EQ (host.begins[listen], 1);
    EXPECT_EQ (host.ends[listen], 1);
}
} // namespace
