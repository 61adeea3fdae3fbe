// SPDX-License-Identifier: GPL-3.0-or-later
#include "kit/gui/AboutOverlay.h"

#include "kit/gui/Palette.h"
#include "kit/gui/Settings.h"

namespace kv
{
namespace
{
constexpr float textAlpha = 0.85f;
constexpr int provisionalTextWidth = 600, provisionalTextHeight = 300;

const char* const colourBlindTooltip =
    "Switches every Korvale plugin to a red-green safe palette (blue, orange and magenta instead of green, "
    "yellow and red). The tick marks, hatching and arrow stay on in both.";
} // namespace

AboutOverlay::AboutOverlay (const juce::String& name, const juce::String& versionText, const juce::String& noticesText)
    : displayName (name), version (versionText), notices (noticesText)
{
    // The view wraps at its width and shows only a vertical scrollbar, so long notice lines wrap
    // rather than scroll sideways.
    textView.setMultiLine (true, true);
    textView.setReadOnly (true);
    textView.setScrollbarsShown (true);
    textView.setCaretVisible (false);
    textView.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 12.0f, juce::Font::plain));
    // Laid out at no width, the long notices wrap after every character,
    // which costs a quarter of a second at each editor opening; a provisional
    // width keeps that to a few milliseconds until resized() places the view.
    textView.setSize (provisionalTextWidth, provisionalTextHeight);
    // At first the view shows the notices alone, without notification. setDetails later swaps in
    // the version line and rule above them.
    textView.setText (notices, false);

    colourBlindToggle.setTooltip (colourBlindTooltip);

    addAndMakeVisible (textView);
    addAndMakeVisible (closeButton);
    addAndMakeVisible (colourBlindToggle);

    // Close only hides the overlay, so it stays a child of the editor and can be shown again with
    // the same text and scroll state.
    closeButton.onClick = [this] { setVisible (false); };
    // The lambda only hands the new toggle state to Settings. Re-applying the palette to this
    // overlay through refreshColours is not done here.
    colourBlindToggle.onClick = [this] { Settings::setColourBlind (colourBlindToggle.getToggleState()); };

    refreshColours();
}

juce::String AboutOverlay::detailsText (const juce::String& versionText, const juce::String& noticesText)
{
    // For example, version "1.2.0" gives "Version:     1.2.0", a blank line, 70 hyphens, a blank
    // line, then the notices unchanged.
    return "Version:     " + versionText + "\n\n" + juce::String::repeatedString ("-", 70) + "\n\n" + noticesText;
}

void AboutOverlay::setDetails()
{
    // Emptied first so that the view drops back to its very top (moving the
    // caret alone stops where the first line shows, short of the top margin).
    textView.clear();
    textView.setText (detailsText (version, notices), false);
    textView.setCaretPosition (0);
}

void AboutOverlay::refreshColours()
{
    const auto bodyText = colours::text.withAlpha (textAlpha);
    textView.setColour (juce::TextEditor::backgroundColourId, colours::background);
    textView.setColour (juce::TextEditor::textColourId, bodyText);
    textView.setColour (juce::TextEditor::outlineColourId, colours::outline);
    textView.setColour (juce::TextEditor::focusedOutlineColourId, colours::outline);
    // setColour on textColourId does not recolour text already inserted. This call recolours the
    // whole existing text and also sets the colour for new text, so a palette switch reaches the
    // notices.
    textView.applyColourToAllText (bodyText, true);

    setTintedColour (colourBlindToggle, juce::ToggleButton::tickColourId, colours::tint0);
    // dontSendNotification keeps onClick from firing, so showing the current form never writes the
    // setting back.
    colourBlindToggle.setToggleState (paletteIsColourBlind, juce::dontSendNotification);

    repaint();
}

juce::Rectangle<int> AboutOverlay::panelBounds (juce::Rectangle<int> local)
{
    // The margins are 40 px left and right and 30 px top and bottom, clamped at zero. An 800x600
    // overlay at the origin gives (40, 30, 720, 540); a 60 px wide one gives width 0.
    return { local.getX() + 40, local.getY() + 30, juce::jmax (local.getWidth() - 80, 0),
             juce::jmax (local.getHeight() - 60, 0) };
}

void AboutOverlay::paint (juce::Graphics& g)
{
    const auto local = getLocalBounds();
    // The whole overlay is washed at 88% background, so the editor stays faintly visible behind
    // the panel.
    g.fillAll (colours::background.withAlpha (0.88f));

    const auto panel = panelBounds (local);
    g.setColour (colours::panel);
    g.fillRoundedRectangle (panel.toFloat(), 10.0f);
    g.setColour (colours::outline);
    g.drawRoundedRectangle (panel.toFloat(), 10.0f, 1.0f);

    // The origin is the panel's left edge plus 20 and its top plus 14, the same as in resized();
    // change both together.
    const int x = local.getX() + 60;
    const int y = local.getY() + 44;
    const int titleWidth = juce::jmax (panel.getWidth() - 40, 0);
    // The title band is at most 50 px. The gradient word takes up to 28 px of it and the name and
    // version line the rest, 22 px at full size.
    const int titleHeight = juce::jmin (juce::jmax (panel.getHeight() - 28, 0), 50);
    const int wordHeight = juce::jmin (titleHeight, 28);

    g.setGradientFill (juce::ColourGradient::horizontal (colours::tint0, (float) x, colours::tint1,
                                                         (float) local.getX() + 200.0f));
    g.setFont (juce::Font (24.0f, juce::Font::bold));
    g.drawText ("Korvale", x, y, titleWidth, wordHeight, juce::Justification::centredLeft, true);

    g.setColour (colours::textDim);
    g.setFont (juce::Font (12.0f, juce::Font::bold));
    g.drawText (displayName + "  " + version + "   |   Halvercoast", x, y + wordHeight, titleWidth,
                titleHeight - wordHeight, juce::Justification::centredLeft, true);
}

void AboutOverlay::resized()
{
    const auto local = getLocalBounds();
    const int x = local.getX() + 60;
    const int y = local.getY() + 44;
    // cw and ch are the panel's size less 40 and 28, as in paint. For 800x600 that is panel
    // 720x540, so cw is 680 and ch is 512.
    const int cw = juce::jmax (juce::jmax (local.getWidth() - 80, 0) - 40, 0);
    const int ch = juce::jmax (juce::jmax (local.getHeight() - 60, 0) - 28, 0);

    // A 58 px header sits on top, a 30 px button row at the bottom and the text in between. With
    // ch 512, rest is 454 and text is 424, so rowY = 44 + 58 + 424 = 526.
    const int headerBand = juce::jmin (ch, 58);
    const int rest = ch - headerBand;
    const int rowHeight = juce::jmin (rest, 30);
    const int textHeight = rest - rowHeight;
    const int rowY = y + headerBand + textHeight;

    const int closeWidth = juce::jmin (cw, 90);
    closeButton.setBounds (x + cw - closeWidth, rowY, closeWidth, rowHeight);
    // The switch takes the left of the row, at most 260 px and never more than what the close
    // button leaves.
    colourBlindToggle.setBounds (x, rowY, juce::jmin (cw - closeWidth, 260), rowHeight);

    // A 10 px gap is kept above the button row. jmin keeps the height from going negative when the
    // text area is small.
    textView.setBounds (x, y + headerBand, cw, textHeight - juce::jmin (textHeight, 10));
}

void AboutOverlay::mouseDown (const juce::MouseEvent&)
{
    // Any click the children do not take reaches here, including clicks on the panel itself, not
    // only on the dimmed layer.
    setVisible (false);
}
} // namespace kv
