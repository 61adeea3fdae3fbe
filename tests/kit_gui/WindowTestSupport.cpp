// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowTestSupport.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

namespace kvtest
{
namespace
{
/** Connects to the display and creates the window manager's atoms, once for
    the whole program, before its first test; stops the program when there
    is no display. */
class DisplayWithWindowManagerAtoms : public ::testing::Environment
{
public:
    void SetUp() override
    {
        if (display != nullptr)
            return;

        display = XOpenDisplay (nullptr);

        if (display == nullptr)
        {
            // Ends here, before anything of JUCE's is made (nothing for
            // exit's clean-up to trip over).
            const char* name = std::getenv ("DISPLAY");
            std::fflush (stdout);
            std::fprintf (stderr, "no X display (DISPLAY%s%s): run under xvfb-run\n", name != nullptr ? "=" : " unset",
                          name != nullptr ? name : "");
            std::fflush (stderr);
            std::_Exit (1);
        }

        for (const char* atom : { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "WM_STATE", "WM_CHANGE_STATE",
                                  "_NET_WM_PING", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_WINDOW_TYPE",
                                  "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO", "_MOTIF_WM_HINTS",
                                  "_NET_WM_ALLOWED_ACTIONS", "_NET_FRAME_EXTENTS" })
            XInternAtom (display, atom, False);
    }

private:
    // Left open: the server drops the atoms with the last connection.
    Display* display = nullptr;
};

// Registered before main (GoogleTest's main runs the environments).
[[maybe_unused]] ::testing::Environment* const displayCheck =
    ::testing::AddGlobalTestEnvironment (new DisplayWithWindowManagerAtoms);
} // namespace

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
