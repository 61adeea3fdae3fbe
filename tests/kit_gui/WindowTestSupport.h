// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kvtest
{
// A program that links WindowTestSupport.cpp is a window test program: before
// its first test (a GoogleTest environment) it connects to the X display and
// creates the atoms a window manager would have made (a bare virtual display
// has none, and JUCE's window set-up fails without them), keeping the
// connection open so that the server keeps them. Without a display it stops
// at once, printing "no X display: run under xvfb-run" and exiting with 1:
// no test runs (one that did would end in a crash inside JUCE's windows).

/** Moves the mouse to the position of the window's top component, presses
    and releases the left button, through the window's peer. */
void clickAt (juce::Component& window, juce::Point<int> position);

/** The same at the centre of a component of the window. */
void click (juce::Component& window, juce::Component& target);
} // namespace kvtest
