// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kv
{
/** The about screen: a dimmed layer over the whole editor with a panel that
    shows the family word, the plug-in's name and version, a scrollable
    read-only text (the open-source notices, and the version line once shown
    through the status badges), a "Close" button and the family-wide
    colour-blind switch. Clicking the layer outside the children hides it.
    [message thread] */
class AboutOverlay : public juce::Component
{
public:
    AboutOverlay (const juce::String& displayName, const juce::String& version, const juce::String& notices);

    /** Replaces the text with the details text and moves the view to the top. */
    void setDetails();

    /** The details text: the version line, a rule of 70 hyphens and the notices. */
    static juce::String detailsText (const juce::String& version, const juce::String& notices);

    /** Re-applies the palette to the children and shows the colour form in
        force on the switch (without notification); repaints. */
    void refreshColours();

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;

    juce::TextEditor& getTextView() noexcept { return textView; }
    juce::TextButton& getCloseButton() noexcept { return closeButton; }
    juce::ToggleButton& getColourBlindToggle() noexcept { return colourBlindToggle; }

    /** The panel's bounds inside the overlay for a given size of the overlay. */
    static juce::Rectangle<int> panelBounds (juce::Rectangle<int> local);

private:
    juce::String displayName, version, notices;
    juce::TextEditor textView;
    juce::TextButton closeButton { "Close" };
    juce::ToggleButton colourBlindToggle { "Color-blind friendly colors" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutOverlay)
};
} // namespace kv
