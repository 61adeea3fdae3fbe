// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "kit/gui/HeaderView.h"
#include "kit/gui/KorvaLookAndFeel.h"
#include "kit/gui/LevelMeter.h"
#include "kit/gui/MonitorBar.h"
#include "kit/gui/StatusBadges.h"
#include "kit/gui/TipPanel.h"
#include "plugins/noise_suppression/gui/HistoryView.h"
#include "plugins/noise_suppression/gui/SpectrumAnalyser.h"
#include "plugins/noise_suppression/gui/SpectrumView.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class NoiseSuppressorProcessor;

/** Korvale Tavro's window: the kit's header row (header, status badges,
    Bypass/Listen), the live spectrum between the input and output meters,
    six seconds of voice and reduction history, and the "SUPPRESSION" and
    "LOW CUT" controls bound to the processor's parameters. A 30 Hz timer
    moves the processor's analysis data into the analyser, views, meters and
    header, runs the kit's tick and mirrors the bypass state. The processor
    feeds its tap only while this editor exists. [message thread] */
class KorvaleEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    static constexpr int defaultWidth = 1000, defaultHeight = 640;
    static constexpr int minWidth = 900, minHeight = 560;
    static constexpr int maxWidth = 1700, maxHeight = 1050;
    static constexpr int timerHz = 30;

    explicit KorvaleEditor (NoiseSuppressorProcessor&);
    /** Stops the timer and tells the processor to stop feeding the tap. */
    ~KorvaleEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** One 30 Hz tick; public so that tests can step the editor. */
    void timerCallback() override;

    // For tests and the host tool's checks: the editor's parts.
    kv::SpectrumView& getSpectrumView() noexcept { return spectrum; }
    kv::HistoryView& getHistoryView() noexcept { return history; }
    kv::LevelMeter& getInputMeter() noexcept { return inputMeter; }
    kv::LevelMeter& getOutputMeter() noexcept { return outputMeter; }
    kv::HeaderView& getHeader() noexcept { return header; }
    kv::StatusBadges& getBadges() noexcept { return badges; }
    juce::Slider& getDryBlendKnob() noexcept { return dryBlendKnob; }
    juce::Slider& getSensitivityKnob() noexcept { return sensitivityKnob; }
    juce::Slider& getFrequencyKnob() noexcept { return frequencyKnob; }
    juce::Slider& getDepthKnob() noexcept { return depthKnob; }
    juce::ComboBox& getSlopeBox() noexcept { return slopeBox; }
    juce::ToggleButton& getLowCutEnable() noexcept { return lowCutEnable; }
    juce::Rectangle<int> getSuppressionArea() const noexcept { return suppressionArea; }
    juce::Rectangle<int> getLowCutArea() const noexcept { return lowCutArea; }
    const SpectrumAnalyser& getAnalyser() const noexcept { return analyser; }
    int getLastTapGeneration() const noexcept { return lastTapGeneration; }

    /** A gain as dB for the meters' peaks: -120 at or below 1e-6, else not
        below -100. [any thread] */
    static float gainToDb (float gain) noexcept;

private:
    void styleKnob (juce::Slider& knob, juce::Label& label, const juce::String& caption);
    void styleCaption (juce::Label& label, const juce::String& caption);
    void discardStaleAnalysis();
    /** The largest voice probability waiting in the FIFO (0 when none); consumes all. */
    float drainVoiceActivity();
    void layOutSuppression (juce::Rectangle<int> area);
    void layOutLowCut (juce::Rectangle<int> area);

    NoiseSuppressorProcessor& processor;
    kv::KorvaLookAndFeel lookAndFeel;
    SpectrumAnalyser analyser;
    kv::HeaderView header { "NOISE SUPPRESSION", "1.0.4" };
    kv::SpectrumView spectrum;
    kv::HistoryView history;
    kv::LevelMeter inputMeter, outputMeter;
    juce::Slider dryBlendKnob, sensitivityKnob, frequencyKnob, depthKnob;
    juce::Label dryBlendLabel, sensitivityLabel, frequencyLabel, depthLabel, slopeLabel;
    juce::ToggleButton lowCutEnable { "Low Cut" };
    juce::ComboBox slopeBox { {} };
    int lastTapGeneration = 0;
    int silentTicks = 0;
    kv::StatusBadges badges;
    kv::MonitorBar monitorBar;
    juce::TooltipWindow tooltipWindow { this, 600 };
    kv::TipPanel suppressionTip, lowCutTip;
    juce::Rectangle<int> suppressionArea, lowCutArea;

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    std::unique_ptr<SliderAttachment> dryBlendAttachment, sensitivityAttachment, frequencyAttachment, depthAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> lowCutOnAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> slopeAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KorvaleEditor)
};
