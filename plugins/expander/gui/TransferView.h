// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "plugins/expander/dsp/GainComputer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

class ExpanderProcessor;

namespace xpd
{
/** The expander's static curve (input against output, -84..0 dB on both
    axes) with the unity diagonal, the range floor, the knee band and the
    threshold, a trail of the last 500 ms and a dot for the signal now.
    Fed by the editor's timer; paints only. [message thread] */
class TransferView : public juce::Component, public juce::SettableTooltipClient
{
public:
    static constexpr int trailSize = 64;
    static constexpr double trailMs = 500.0;

    struct TrailPoint
    {
        float inputDb = 0.0f;
        float outputDb = 0.0f;
        double timeMs = 0.0;
    };

    explicit TransferView (ExpanderProcessor& processor);
    /** For tests: any source of curve settings. */
    explicit TransferView (std::function<TransferParams()> curveSource);

    /** Moves the dot; stores a trail point when the input is above -100 dB. */
    void pushPoint (float inputDb, float outputDb, double timeMs);

    int getTrailCount() const noexcept { return trailCount; }
    /** The i-th stored point from the oldest. */
    const TrailPoint& getTrailPoint (int i) const noexcept;

    /** The plot for a size, and the mappings of dB to plot pixels (not clamped). */
    static juce::Rectangle<float> plotArea (juce::Rectangle<float> bounds);
    static float xOf (juce::Rectangle<float> plot, float db);
    static float yOf (juce::Rectangle<float> plot, float db);

    /** Where the "Max .. dB" label of the range goes: under "OUT dB" in the
        plot's top-left corner, above the unity diagonal, where neither the
        curve nor the range floor (both at or below the diagonal) can be. */
    static juce::Rectangle<float> rangeLabelArea (juce::Rectangle<float> plot);

    /** The curve's points: output dB for every 0.5 dB of input from -84 to 0. */
    static std::vector<juce::Point<float>> curvePoints (const TransferParams&);

    /** The clock the trail ages against; the message thread's hi-res counter by default. */
    std::function<double()> clock;

    void paint (juce::Graphics&) override;

    float lastInputDb = -120.0f;
    float lastOutputDb = -120.0f;

private:
    void paintGrid (juce::Graphics&, juce::Rectangle<float> b, juce::Rectangle<float> plot) const;
    void paintTrailAndDot (juce::Graphics&, juce::Rectangle<float> plot) const;

    std::function<TransferParams()> curveSource;
    std::array<TrailPoint, trailSize> trail {};
    int writeIndex = 0;
    int trailCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransferView)
};

/** A vertical bar hanging from the top: how many dB the expander turns the
    signal down, on a scale that follows the range. Fed 30 times a second.
    [message thread] */
class ReductionMeter : public juce::Component, public juce::SettableTooltipClient
{
public:
    ReductionMeter() = default;

    /** One call's ballistics: rises 70 % of the way, falls at most 1.5 dB. */
    void setReduction (float db);
    /** Scale = ceil (range / 6) * 6, limited to 6..60. */
    void setScaleFromRange (float rangeDb);

    float getShownDb() const noexcept { return shownDb; }
    float getScaleDb() const noexcept { return scaleDb; }
    /** The tick step of the scale: 3, 6 or 12 dB. */
    static int tickStep (float scaleDb) noexcept;
    /** The bar for a size. */
    static juce::Rectangle<float> barArea (juce::Rectangle<float> bounds);

    void paint (juce::Graphics&) override;

private:
    float shownDb = 0.0f;
    float scaleDb = 12.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReductionMeter)
};
} // namespace xpd
