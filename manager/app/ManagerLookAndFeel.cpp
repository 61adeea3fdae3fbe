// SPDX-License-Identifier: GPL-3.0-or-later
#include "manager/app/ManagerLookAndFeel.h"

namespace korvale::manager
{
namespace colours
{
const juce::Colour background (0xff0a0d12);
const juce::Colour panel (0xff121821);
const juce::Colour outline (0xff1f2833);
const juce::Colour text (0xffd9e2ec);
const juce::Colour textDim (0xff6b7a8c);
const juce::Colour accent (0xff3fe0c5);
const juce::Colour warning (0xffffc35c);
const juce::Colour error (0xffff5c8a);
} // namespace colours

ManagerLookAndFeel::ManagerLookAndFeel()
{
    // The nine colours follow the order of LookAndFeel_V4's ColourScheme, which the inline names
    // give; setColourScheme then derives the widgets' default colours from them.
    setColourScheme ({ colours::background, // windowBackground
                       colours::panel,      // widgetBackground
                       colours::panel,      // menuBackground
                       colours::outline,    // outline
                       colours::text,       // defaultText
                       colours::outline,    // defaultFill
                       colours::text,       // highlightedText
                       colours::accent,     // highlightedFill
                       colours::text });    // menuText

    // These per-widget colours are set after the scheme, so they replace what the scheme derived
    // for those IDs.
    setColour (juce::TextButton::buttonColourId, colours::outline);
    setColour (juce::TextButton::textColourOffId, colours::text);
    setColour (juce::TextButton::textColourOnId, colours::text);
    // Text editors use the panel fill, and take the accent for their outline when focused and for
    // the caret.
    setColour (juce::TextEditor::backgroundColourId, colours::panel);
    setColour (juce::TextEditor::outlineColourId, colours::outline);
    setColour (juce::TextEditor::focusedOutlineColourId, colours::accent);
    setColour (juce::TextEditor::textColourId, colours::text);
    setColour (juce::CaretComponent::caretColourId, colours::accent);
    // Labels default to the main text colour, which MainComponent's styleLabel overrides per
    // label.
    setColour (juce::Label::textColourId, colours::text);
    // Alert windows drawn with this look get the panel background and outline.
    setColour (juce::AlertWindow::backgroundColourId, colours::panel);
    setColour (juce::AlertWindow::textColourId, colours::text);
    setColour (juce::AlertWindow::outlineColourId, colours::outline);
    setColour (juce::ScrollBar::thumbColourId, colours::outline);
}
} // namespace korvale::manager
