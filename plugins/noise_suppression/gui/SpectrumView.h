// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

class SpectrumAnalyser;

namespace kv
{
/** The large graph of the noise-suppression editor: input and output
    spectra over 20 Hz to 20 kHz (log axis), the hatched area of what was
    removed, the per-band reduction on a gain scale, and the low cut's
    response with a handle. Dragging the handle sets the low-cut frequency
    (sideways) and depth (up and down) inside host gestures; pressing it
    switches the low cut on, double-clicking toggles it. Reads the editor's
    analyser when it paints; no timer of its own. [message thread] */
class SpectrumView : public juce::Component, public juce::SettableTooltipClient
{
public:
    /** The low-cut settings as the parameters hold them now. */
    struct LowCut
    {
        bool on = false;
        float hz = 60.0f;
        int slope = 12;
        float depth = 1.0f; // 0..1
    };

    /** Looks up "lowCutOn", "lowCutHz", "lowCutSlope" and "lowCutDepth". */
    SpectrumView (const SpectrumAnalyser& analyser, juce::AudioProcessorValueTreeState& parameters);
    /** Closes the gestures of a drag still in progress. */
    ~SpectrumView() override;

    /** While bypassed the output line and the removed area are dimmed. */
    void setBypassed (bool shouldBeBypassed) noexcept { bypassed = shouldBeBypassed; }
    bool isBypassed() const noexcept { return bypassed; }
    bool isHovering() const noexcept { return hovering; }
    bool isDragging() const noexcept { return dragging; }

    LowCut currentLowCut() const;

    // Geometry in local coordinates, from the current size.
    juce::Rectangle<float> plotArea() const;
    float frequencyToX (float hz) const;
    float xToFrequency (float x) const;
    float levelToY (float dbfs) const;
    float reductionToY (float db) const;
    juce::Point<float> handlePosition() const;
    bool isOverHandle (juce::Point<float> position) const;

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

    static constexpr float handleReach = 12.0f;

private:
    static float parameterValue (const juce::RangedAudioParameter* parameter, float fallback);
    static void setParameterValue (juce::RangedAudioParameter* parameter, float value);
    /** One complete host gesture that sets the low cut on or off. */
    void switchLowCut (bool on);

    void buildSpectrumPaths (juce::Rectangle<float> plot);
    void paintGrid (juce::Graphics&, juce::Rectangle<float> plot) const;
    void paintSpectrum (juce::Graphics&, juce::Rectangle<float> plot, float dim);
    /** The repeating tile of the removed area: the fill with the hatching
        lines over it. */
    const juce::Image& hatchTile (juce::Colour fill, juce::Colour lines);
    void paintLowCut (juce::Graphics&, juce::Rectangle<float> plot, const LowCut&);
    void paintHandle (juce::Graphics&, const LowCut&) const;
    void paintLegend (juce::Graphics&, juce::Rectangle<float> plot) const;

    bool bypassed = false;
    const SpectrumAnalyser& analyser;
    juce::RangedAudioParameter* onParameter;
    juce::RangedAudioParameter* hzParameter;
    juce::RangedAudioParameter* slopeParameter;
    juce::RangedAudioParameter* depthParameter;
    bool hovering = false;
    bool dragging = false;
    float dragStartDepth = 1.0f;
    float dragStartY = 0.0f;

    // Reused between paints so that a repaint does not allocate.
    juce::Path inputArea, inputLine, outputLine, removedArea, reductionLine, curve, curveFill;
    static constexpr int hatchPeriod = 7;
    juce::Image hatchImage;
    juce::Colour hatchFill, hatchLines;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumView)
};
} // namespace kv
