// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kv
{
/** The magnitude response of the detector's low cut (second-order
    Butterworth high-pass) from 10 Hz to 1 kHz and +3 to -30 dB, with a dot at
    the cutoff and the cutoff in the corner, or "off" and a dimmed curve.
    Fed by the editor's timer. [message thread] */
class LowCutCurveView : public juce::Component, public juce::SettableTooltipClient
{
public:
    LowCutCurveView() = default;
    ~LowCutCurveView() override = default;

    /** Stores the switch and the frequency; repaints only when either changed. */
    void setLowCut (bool on, float frequencyHz);

    bool isLowCutEnabled() const noexcept { return enabled; }
    float getCutoffHz() const noexcept { return cutoffHz; }

    /** The plot area for a size (bounds less the margins and the label strip). */
    static juce::Rectangle<float> plotArea (juce::Rectangle<float> bounds);
    /** Power response in dB of the high-pass at a frequency. */
    static float responseDb (float frequencyHz, float cutoffHz);

    void paint (juce::Graphics&) override;

private:
    bool enabled = false;
    float cutoffHz = 100.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LowCutCurveView)
};
} // namespace kv
