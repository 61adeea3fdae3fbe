// SPDX-License-Identifier: GPL-3.0-or-later
// Clicks on the monitor bar through a real window and JUCE's mouse handling
// (runs under a virtual X display).
#include "KitTestSupport.h"
#include "support/MonitorProcessorStub.h"
#include "WindowTestSupport.h"

#include "kit/gui/MonitorBar.h"

namespace
{
// The host recorder listens to the stub processor and counts gesture begins, ends and value
// changes for each parameter index. The bar builds its switches inside a plain editor component.
class MonitorBarClickTest : public ::testing::Test
{
protected:
    // The listener is attached before any click. The switches are created before layout, and the
    // editor is put on the desktop so real mouse events can reach it. The peer check ends the test
    // early when no display window could be made.
    void SetUp() override
    {
        processor.addListener (&host);
        bar.createSwitches();
        editor.setBounds (0, 0, 300, 40);
        auto area = editor.getLocalBounds();
        bar.layOut (area);
        editor.addToDesktop (0);
        editor.setVisible (true);
        ASSERT_NE (editor.getPeer(), nullptr);
    }

    // Members are destroyed in reverse order, so the host goes before the processor. Removing the
    // listener here stops the processor from keeping a pointer to a destroyed recorder.
    void TearDown() override { processor.removeListener (&host); }

    /** Moves the mouse onto the switch, presses and releases the left button. */
    void click (juce::Component& target) { kvtest::click (editor, target); }

    // The recorder's counters are keyed by this index.
    int indexOf (const juce::AudioProcessorParameter* parameter) const { return parameter->getParameterIndex(); }

    kvtest::MonitorProcessorStub processor;
    kvtest::HostRecorder host;
    juce::Component editor;
    // The bar is declared after the processor and the editor because it takes references to both,
    // and members are built in declaration order.
    kv::MonitorBar bar { editor, processor.monitor.bypass, processor.monitor.listen, "Hear only what is being removed." };
};

TEST_F (MonitorBarClickTest, EachClickIsOneCompleteGesture)
{
    const int bypass = indexOf (processor.monitor.bypass);

    // One click must give exactly one begin, one end and one change inside the gesture.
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
    // The listen switch must turn on while bypass is on, leaving bypass unchanged.
    processor.monitor.bypass->setValueNotifyingHost (1.0f);

    click (*bar.getListenSwitch());
    EXPECT_TRUE (processor.monitor.listen->get());
    EXPECT_TRUE (processor.monitor.bypass->get());
    EXPECT_TRUE (bar.getListenSwitch()->getToggleState());
    EXPECT_EQ (host.begins[listen], 1);
    EXPECT_EQ (host.ends[listen], 1);
}
} // namespace
