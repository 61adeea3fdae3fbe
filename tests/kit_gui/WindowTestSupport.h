// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kvtest
{
/** A bare virtual display has no window manager, so the atoms a window
    manager would have created are missing and JUCE's window set-up fails.
    Creates them, and keeps the connection open so the server keeps them.
    Fails the current test when there is no display. */
void provideWindowManagerAtoms();

/** Moves the mouse to the position of the window's top component, presses
    and releases the left button, through the window's peer. */
void clickAt (juce::Component& window, juce::Point<int> position);

/** The same at the centre of a component of the window. */
void click (juce::Component& window, juce::Component& target);
} // namespace kvtest
