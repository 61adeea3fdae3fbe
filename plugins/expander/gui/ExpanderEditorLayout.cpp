// SPDX-License-Identifier: GPL-3.0-or-later
// The expander editor's layout: rows from the top, the control strip at the
// bottom, and knob columns sized from their captions.
#include "plugins/expander/gui/ExpanderEditor.h"

#include "kit/gui/Palette.h"
#include "plugins/expander/processor/ExpanderProcessor.h"

#include <algorithm>

namespace
{
/** Cuts min (n, what is there) pixels off a side. */
juce::Rectangle<int> takeTop (juce::Rectangle<int>& r, int n) { return r.removeFromTop (juce::jmin (n, r.getHeight())); }
juce::Rectangle<int> takeBottom (juce::Rectangle<int>& r, int n) { return r.removeFromBottom (juce::jmin (n, r.getHeight())); }
// Unlike its three neighbours, takeLeft also clamps a negative request to zero, so a negative
// width gives an empty slice instead of a bad rectangle.
juce::Rectangle<int> takeLeft (juce::Rectangle<int>& r, int n) { return r.removeFromLeft (juce::jmin (juce::jmax (n, 0), r.getWidth())); }
juce::Rectangle<int> takeRight (juce::Rectangle<int>& r, int n) { return r.removeFromRight (juce::jmin (n, r.getWidth())); }
} // namespace

// Adds 12 px of padding to the caption's measured width and never goes below the minimum. For
// example, a 40 px caption with minimum 58 gives 58, and a 70 px caption gives 82.
int ExpanderEditor::knobColumnWidth (const juce::Label& label, int minimum)
{
    return juce::jmax (minimum, kv::textWidth (label.getFont(), label.getText()) + 12);
}

void ExpanderEditor::placeKnob (int knobSize, juce::Rectangle<int> column, juce::Slider& knob, juce::Label& label, int widestTextBox)
{
    // The size travels as a property on the slider; the bounds set below do not use it.
    knob.getProperties().set ("knobSize", knobSize);
    label.setBounds (takeTop (column, 14));
    // The text box is the column width less 4, at least 52 and at most widestTextBox. For example,
    // a 90 px column with 84 gives 84, and a 40 px column gives 52.
    knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, juce::jmin (juce::jmax (column.getWidth() - 4, 52), widestTextBox), 18);
    const int width = juce::jmin (column.getWidth(), 120);
    // The knob is capped at 120 px wide and centred in its column. For example, a 160 px column
    // gives a 120 px knob 20 px in from the left.
    knob.setBounds (column.getX() + (column.getWidth() - width) / 2, column.getY(), width, column.getHeight());
}

void ExpanderEditor::resized()
{
    // A zero-sized layout pass is not written back, so the size stored in the processor keeps the
    // last real one.
    if (getWidth() > 0 && getHeight() > 0)
    {
        expander.editorSize.width.exchange (getWidth());
        expander.editorSize.height.exchange (getHeight());
    }

    auto area = getLocalBounds().reduced (14);

    auto headerRow = takeTop (area, 60);
    badges.layOut (headerRow);
    monitorBar.layOut (headerRow);
    header.setBounds (headerRow);
    takeTop (area, 6);

    auto presetRow = takeTop (area, 30);
    presetBox.setBounds (takeLeft (presetRow, 280));
    takeLeft (presetRow, 12);
    presetDescription.setBounds (presetRow);
    takeTop (area, 8);

    // The strip is cut from the bottom before the meters are placed, so the meters and graphs get
    // only the height between the preset row and the strip.
    const auto strip = takeBottom (area, 156);
    takeBottom (area, 10);

    inputMeter.setBounds (takeLeft (area, 44));
    takeLeft (area, 8);
    outputMeter.setBounds (takeRight (area, 44));
    takeRight (area, 8);
    // A quarter of the remaining width, held between 220 and 320. For example, 1000 px gives 250,
    // 600 px gives 220 and 1600 px gives 320.
    const int transferWidth = juce::jlimit (220, 320, area.getWidth() / 4);
    transferView.setBounds (takeRight (area, transferWidth));
    takeRight (area, 8);
    reductionMeter.setBounds (takeRight (area, 64));
    takeRight (area, 8);
    historyGraph.setBounds (area);

    layOutControls (strip);
}

void ExpanderEditor::layOutControls (juce::Rectangle<int> strip)
{
    std::array<int, numKnobs> m {};
    int sum = 0;
    for (size_t i = 0; i < m.size(); ++i)
    {
        m[i] = knobColumnWidth (*knobLabels[i], 58);
        sum += m[i];
    }
    // 142 is the fixed width outside the knob columns: 10 px of inset for each of the three
    // sections, two 8 px gaps and the 96 px low-cut column. Any surplus is shared out evenly, and
    // the remainder of the division stays with the detector section. When the strip is too narrow,
    // the columns keep their caption widths.
    const int spare = juce::jmax (0, (strip.getWidth() - sum - 142) / numKnobs);
    for (auto& width : m)
        width += spare;

    levelArea = takeLeft (strip, m[0] + m[1] + m[2] + m[3] + 10);
    takeLeft (strip, 8);
    timingArea = takeLeft (strip, m[4] + m[5] + m[6] + 10);
    takeLeft (strip, 8);
    // The detector section takes whatever is left, including the rounding remainder from the spare
    // width.
    detectorArea = strip;
    levelTip.setBounds (levelArea);
    timingTip.setBounds (timingArea);
    detectorTip.setBounds (detectorArea);

    // All knobs share one size, taken from the narrowest column and held between 54 and 96.
    const int knobSize = juce::jlimit (54, 96, *std::min_element (m.begin(), m.end()));
    // Insets 5 px on each side and 8 px top and bottom, then drops a further 18 px from the top.
    // For example, the 156 px strip leaves 122 px, and after the 14 px label each knob is 108 px
    // tall.
    const auto knobRow = [] (juce::Rectangle<int> section) {
        auto inner = juce::Rectangle<int> (section.getX() + 5, section.getY() + 8, juce::jmax (0, section.getWidth() - 10),
                                           juce::jmax (0, section.getHeight() - 16));
        takeTop (inner, 18);
        return inner;
    };

    auto level = knobRow (levelArea);
    for (size_t i = 0; i < 4; ++i)
        placeKnob (knobSize, takeLeft (level, m[i]), *knobs[i], *knobLabels[i], 84);
    auto timing = knobRow (timingArea);
    for (size_t i = 4; i < 7; ++i)
        placeKnob (knobSize, takeLeft (timing, m[i]), *knobs[i], *knobLabels[i], 84);

    auto detector = knobRow (detectorArea);
    // The low-cut column stacks a 28 px toggle, a 6 px gap and a curve up to 84 px tall, inset 2
    // px on each side.
    auto lowCutColumn = takeLeft (detector, 96);
    lowCutToggle.setBounds (takeTop (lowCutColumn, 28));
    takeTop (lowCutColumn, 6);
    lowCutCurve.setBounds (lowCutColumn.getX() + 2, lowCutColumn.getY(), juce::jmax (0, lowCutColumn.getWidth() - 4),
                           juce::jmin (84, lowCutColumn.getHeight()));
    placeKnob (knobSize, takeLeft (detector, m[7]), lowCutFrequencyKnob, lowCutFrequencyLabel, 84);
    placeKnob (knobSize, takeLeft (detector, m[8]), linkKnob, linkLabel, 84);
}
