// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace korvale::manager
{
/** The Manager's eight fixed colours. */
namespace colours
{
extern const juce::Colour background;
extern const juce::Colour panel;
extern const juce::Colour outline;
extern const juce::Colour text;
extern const juce::Colour textDim;
extern const juce::Colour accent;
extern const juce::Colour warning;
extern const juce::Colour error;
} // namespace colours

/** JUCE's V4 look with the Manager's colours; draws nothing of its own.
    Set on the main component only, so the window frame and dialogs without
    an associated component keep JUCE's default look. [message thread] */
class ManagerLookAndFeel : public juce::LookAndFeel_V4
{
public:
    ManagerLookAndFeel();
};
} // namespace korvale::manager
