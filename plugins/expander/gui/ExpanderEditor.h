// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "kit/gui/HeaderView.h"
#include "kit/gui/KorvaLookAndFeel.h"
#include "kit/gui/LevelMeter.h"
#include "kit/gui/MonitorBar.h"
#include "kit/gui/StatusBadges.h"
#include "kit/gui/TipPanel.h"
#include "plugins/expander/gui/HistoryGraph.h"
#include "plugins/expander/gui/LowCutCurveView.h"
#include "plugins/expander/gui/PresetBox.h"
#include "plugins/expander/gui/TransferView.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>

class ExpanderProcessor;

/** The expander's window: the kit's header row, the preset row, the live
    views (meters, six-second history, reduction and transfer) and the LEVEL,
    TIMING and DETECTOR sections with nine knobs and the low-cut toggle. A
    60 Hz timer drains the processor's meter FIFO; every second tick feeds
    meters, header, badges and a few control states. [message thread] */
class ExpanderEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    static constexpr int defaultWidth = 1120, defaultHeight = 700;
    static constexpr int minWidth = 1000, minHeight = 620;
    static constexpr int maxWidth = 1800, maxHeight = 1100;

    explicit ExpanderEditor (ExpanderProcessor&);
    ~ExpanderEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    /** One 60 Hz tick; public so that tests can drive the editor without a message loop. */
    void timerCallback() override;

    /** The clock of the tick in milliseconds (the hi-res counter; tests set their own). */
    std::function<double()> clock;

    /** Read access for tests and the host tool's checks. */
    kv::HistoryGraph& getHistoryGraph() noexcept { return historyGraph; }
    xpd::TransferView& getTransferView() noexcept { return transferView; }
    xpd::ReductionMeter& getReductionMeter() noexcept { return reductionMeter; }
    kv::LevelMeter& getInputMeter() noexcept { return inputMeter; }
    kv::LevelMeter& getOutputMeter() noexcept { return outputMeter; }
    kv::PresetBox& getPresetBox() noexcept { return presetBox; }
    juce::Label& getPresetDescription() noexcept { return presetDescription; }
    kv::LowCutCurveView& getLowCutCurve() noexcept { return lowCutCurve; }
    kv::HeaderView& getHeader() noexcept { return header; }
    kv::StatusBadges& getBadges() noexcept { return badges; }
    juce::Slider& getKnob (int index) noexcept { return *knobs[(size_t) index]; }
    juce::Label& getKnobLabel (int index) noexcept { return *knobLabels[(size_t) index]; }
    juce::ToggleButton& getLowCutToggle() noexcept { return lowCutToggle; }
    juce::Rectangle<int> getLevelArea() const noexcept { return levelArea; }
    juce::Rectangle<int> getTimingArea() const noexcept { return timingArea; }
    juce::Rectangle<int> getDetectorArea() const noexcept { return detectorArea; }
    float getDotInputDb() const noexcept { return dotInputDb; }
    float getDotOutputDb() const noexcept { return dotOutputDb; }

    static constexpr int numKnobs = 9;

private:
    void setUpKnob (juce::Slider& knob, juce::Label& label, const juce::String& caption, juce::Colour fill);
    static int knobColumnWidth (const juce::Label& label, int minimum);
    static void placeKnob (int knobSize, juce::Rectangle<int> column, juce::Slider& knob, juce::Label& label, int widestTextBox);
    void refreshViews();
    void updatePresetDescription();
    void absorbFrames (int start, int count);
    void discardWaitingFrames();
    bool isBypassed() const;
    void layOutControls (juce::Rectangle<int> strip);

    ExpanderProcessor& expander;
    kv::KorvaLookAndFeel lookAndFeel;
    juce::TooltipWindow tooltipWindow { this, 600 };
    kv::HeaderView header { "DOWNWARD EXPANDER", "1.0.0" };
    kv::HistoryGraph historyGraph;
    xpd::TransferView transferView;
    xpd::ReductionMeter reductionMeter;
    kv::LevelMeter inputMeter;
    kv::LevelMeter outputMeter;
    kv::PresetBox presetBox;
    juce::Label presetDescription;
    kv::TipPanel levelTip, timingTip, detectorTip;

    juce::Slider thresholdKnob, ratioKnob, rangeKnob, kneeKnob, attackKnob, holdKnob, releaseKnob, lowCutFrequencyKnob, linkKnob;
    juce::Label thresholdLabel, ratioLabel, rangeLabel, kneeLabel, attackLabel, holdLabel, releaseLabel, lowCutFrequencyLabel,
        linkLabel;
    juce::ToggleButton lowCutToggle { "Low cut" };
    kv::LowCutCurveView lowCutCurve;

    juce::Rectangle<int> levelArea, timingArea, detectorArea;
    int lastPrepareCount = 0;

    kv::StatusBadges badges;
    kv::MonitorBar monitorBar;

    int tickCount = 0;
    double inputSquareSum = 0.0, outputSquareSum = 0.0;
    float inputPeakMax = 0.0f, outputPeakMax = 0.0f, reductionMax = 0.0f;
    int frameCount = 0;
    double lastFrameTime = 0.0;
    float dotInputDb = -120.0f, dotOutputDb = -120.0f;

    const std::array<juce::Slider*, numKnobs> knobs;
    const std::array<juce::Label*, numKnobs> knobLabels;

    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, numKnobs> sliderAttachments;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> lowCutAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExpanderEditor)
};
