// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kv
{
/** A vertical dBFS meter: the highest peak as a number at the top (click to
    clear), a zone-coloured bar with a held-peak line, and a label at the
    bottom. Fed by the editor's timer about 30 times a second; every
    ballistic is counted in these ticks. [message thread] */
class LevelMeter : public juce::Component, public juce::SettableTooltipClient
{
public:
    static constexpr float floorDb = -120.0f;
    static constexpr int holdTicksAfterPeak = 45;
    static constexpr float fallPerTickDb = 1.5f;

    LevelMeter (const juce::String& label, juce::Colour colour);

    /** One tick: the bar rises 70 % of the way to a higher level and falls at
        most 1.5 dB; the held peak stays 45 ticks, then falls 1.5 dB a tick. */
    void setLevel (float levelDb, float peakDb);

    /** While dimmed the meter draws its level, peak and label at alpha 0.45. */
    void setDimmed (bool shouldBeDimmed);
    bool isDimmed() const noexcept { return dimmed; }

    float getLevel() const noexcept { return level; }
    float getHeldPeak() const noexcept { return heldPeak; }
    float getMaxPeak() const noexcept { return maxPeak; }
    int getHoldTicks() const noexcept { return holdTicks; }

    /** The text of the peak number: "-inf" up to -99 dB, else one decimal. */
    static juce::String peakText (float maxPeakDb);

    void paint (juce::Graphics&) override;
    /** Clears the held peak and the peak number. */
    void mouseDown (const juce::MouseEvent&) override;

private:
    juce::String label;
    juce::Colour colour;
    int tintRole = -1;
    float level = floorDb;
    float heldPeak = floorDb;
    float maxPeak = floorDb;
    int holdTicks = 0;
    bool dimmed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeter)
};
} // namespace kv
