// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowTestSupport.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

namespace kvtest
{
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

void clickAt (juce::Component& window, juce::Point<int> position)
{
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    const auto send = [&] (juce::ModifierKeys mods)
    {
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position.toFloat(), mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
    };
    send ({});
    send (juce::ModifierKeys::leftButtonModifier);
    send ({});
}

void click (juce::Component& window, juce::Component& target)
{
    clickAt (window, window.getLocalPoint (&target, target.getLocalBounds().getCentre()));
}
} // namespace kvtest
