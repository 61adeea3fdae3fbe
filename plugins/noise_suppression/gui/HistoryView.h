// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace kv
{
/** The strip under the spectrum: the last 180 ticks (six seconds at 30 Hz)
    of voice probability as a filled shape and of gain reduction as a line,
    with the smoothed current reduction as a number. The editor pushes one
    point per tick and repaints it. [message thread] */
class HistoryView : public juce::Component, public juce::SettableTooltipClient
{
public:
    static constexpr int numPoints = 180;

    HistoryView() = default;

    /** Adds the newest point: a voice probability (clamped to 0..1) and a
        reduction in dB (0 or negative). Does not repaint. */
    void push (float voiceProbability, float reductionDb);

    int getWriteIndex() const noexcept { return writeIndex; }
    float getShownReduction() const noexcept { return shownReduction; }
    float voiceAt (int slot) const noexcept { return voice[(size_t) slot]; }
    float reductionAt (int slot) const noexcept { return reduction[(size_t) slot]; }

    /** The number as shown: the shown reduction rounded, with " dB". */
    static juce::String reductionText (float db);

    /** Areas of a strip of this size: the two caption rows, the number and
        the graph. */
    struct Layout
    {
        juce::Rectangle<float> voiceCaption, reductionCaption, number, graph;
    };
    static Layout layoutFor (juce::Rectangle<float> bounds);

    void paint (juce::Graphics&) override;

private:
    std::array<float, numPoints> voice {};
    std::array<float, numPoints> reduction {};
    int writeIndex = 0;
    float shownReduction = 0.0f;

    juce::Path voiceShape, reductionLine;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HistoryView)
};
} // namespace kv
