// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/expander/gui/ExpanderEditor.h"

#include "kit/gui/Notices.h"
#include "kit/gui/Palette.h"
#include "plugins/expander/processor/ExpanderProcessor.h"

#include <cmath>

namespace
{
// Each row gives the parameter id for the attachment, the caption, an index into the constructor's
// tint list, and the tooltip.
struct KnobRow
{
    const char* parameterId;
    const char* caption;
    int tintRole;
    const char* tooltip;
};

// Rows pair with the knobs and knobLabels arrays by index, so their order must follow that of the
// arrays.
const KnobRow knobRows[ExpanderEditor::numKnobs] = {
    { "threshold", "THRESHOLD", 1,
      "Below this level the signal is turned down. You can also drag the threshold line on the graph." },
    { "ratio", "RATIO", 1,
      "How firmly the signal below the threshold is turned down. At 2:1, every 1 dB the input falls below the threshold, the output falls 2 dB." },
    { "range", "RANGE", 1,
      "The most the expander may ever turn down. The dashed line marked Max on the Transfer graph is this floor." },
    { "knee", "KNEE", 1,
      "How gently the expander eases in around the threshold. 0 dB switches on abruptly, a larger knee is smoother." },
    { "attack", "ATTACK", 0, "Opening speed: how fast the signal comes back once it rises above the threshold." },
    { "hold", "HOLD", 0, "How long the expander waits before it starts to close, after the level falls below the threshold." },
    { "release", "RELEASE", 0, "Closing speed: how fast the signal is turned down once the hold has run out." },
    { "detectorLowCutHz", "FREQUENCY", 4, "Where the detector low cut starts: sounds below it are ignored by the detector." },
    { "link", "STEREO LINK", 4, "Stereo only. 100% = one gain for both channels, 0% = independent channels." },
};

// This text is appended to "Input" or "Output" for the two meters' tooltips.
const char* const meterTooltipTail =
    " level in dBFS. The number is the highest peak so far: green below -18, yellow from -18, red from -6 (with an up arrow). "
    "The ticks mark -18 and -6. Click to reset.";

// The history graph spans 0 to -84 dB with grid lines every 12 dB. Its threshold line can go no
// lower than -80 dB.
kv::HistoryGraph::Options historyOptions()
{
    kv::HistoryGraph::Options options;
    options.top = 0.0f;
    options.bottom = -84.0f;
    options.gridStep = 12.0f;
    options.lowestThreshold = -80.0f;
    options.showQuietZone = true;
    options.thresholdCaption = "THRESHOLD";
    options.thresholdLegend = "Threshold";
    options.quietZoneCaption = "QUIET ZONE: turned down here";
    return options;
}

// The history graph is built on the same "threshold" parameter that the first knob row attaches
// to.
juce::RangedAudioParameter& thresholdParameter (ExpanderProcessor& p)
{
    auto* parameter = p.parameters.getParameter ("threshold");
    jassert (parameter != nullptr);
    return *parameter;
}

// A linear peak converts to dBFS. Any peak at or below 1e-6 (-120 dB), zero included, reads -120;
// a peak of 0.5 gives about -6.02.
float levelOfPeak (float peak)
{
    return peak > 1e-6f ? 20.0f * std::log10 (peak) : -120.0f;
}
} // namespace

ExpanderEditor::ExpanderEditor (ExpanderProcessor& p)
    : juce::AudioProcessorEditor (p),
      clock ([] { return juce::Time::getMillisecondCounterHiRes(); }),
      expander (p),
      historyGraph (thresholdParameter (p), historyOptions()),
      transferView (p),
      inputMeter ("IN", kv::colours::tint3),
      outputMeter ("OUT", kv::colours::tint0),
      presetBox (
          p, p.userPresets, 5, [] (int index) { return juce::String (factoryProgram (index).name); },
          [&p] (int index) { p.setCurrentProgram (index); }),
      levelTip ("Where the expander starts turning the signal down and how firmly."),
      timingTip ("How quickly the expander opens, waits and closes."),
      detectorTip ("What the expander listens to. These controls change only the detector, never what you hear directly."),
      badges (*this, "expander", "Expander", "1.0.0", kv::notices::expander(), [this] { resized(); }),
      monitorBar (*this, p.monitor.bypass, p.monitor.listen, "Hear what the detector hears."),
      knobs { &thresholdKnob, &ratioKnob, &rangeKnob, &kneeKnob, &attackKnob, &holdKnob, &releaseKnob, &lowCutFrequencyKnob, &linkKnob },
      knobLabels { &thresholdLabel, &ratioLabel, &rangeLabel, &kneeLabel, &attackLabel, &holdLabel, &releaseLabel,
                   &lowCutFrequencyLabel, &linkLabel }
{
    // Children added afterwards use this look and feel through their parent. The destructor
    // detaches it before the member is destroyed.
    setLookAndFeel (&lookAndFeel);

    for (auto* view : std::initializer_list<juce::Component*> { &header, &historyGraph, &transferView, &reductionMeter,
                                                                &inputMeter, &outputMeter })
        addAndMakeVisible (view);

    // On a palette change the look and feel rereads its colours and the graph rebuilds on its next
    // use. The description colour is set again because it was set explicitly.
    badges.onColoursChanged = [this] {
        lookAndFeel.refreshColours();
        historyGraph.needsRebuild = true;
        presetDescription.setColour (juce::Label::textColourId, kv::colours::textDim);
        repaint();
    };
    badges.addToParent();
    monitorBar.createSwitches();

    historyGraph.setTooltip ("The last 6 seconds. The ghost shape is your input, the bright line is the output, and the hatched "
                             "area between them is what the expander turned down. The tinted zone is the quiet zone below the "
                             "threshold. Drag the threshold line to set the threshold.");
    transferView.setTooltip ("Input level (bottom) against output level (side). The dashed diagonal means no change; the solid "
                             "curve is what the plugin does. The dot is your signal right now.");
    reductionMeter.setTooltip ("How much the expander is turning the signal down right now, in dB.");
    inputMeter.setTooltip (juce::String ("Input") + meterTooltipTail);
    outputMeter.setTooltip (juce::String ("Output") + meterTooltipTail);
    presetBox.setTooltip ("Choose a preset, or save your own settings as a preset.");
    addAndMakeVisible (presetBox);
    // The description is filled from the preset box's current state before the first tick's
    // refresh.
    updatePresetDescription();

    presetDescription.setFont (juce::Font (12.5f, juce::Font::plain));
    presetDescription.setColour (juce::Label::textColourId, kv::colours::textDim);
    presetDescription.setMinimumHorizontalScale (1.0f);
    addAndMakeVisible (presetDescription);

    for (auto* tip : { &levelTip, &timingTip, &detectorTip })
        addAndMakeVisible (tip);

    const juce::Colour* const tints[] = { &kv::colours::tint0, &kv::colours::tint1, &kv::colours::tint2, &kv::colours::tint3,
                                          &kv::colours::tint4 };
    // tintRole indexes this list: 1 for the level knobs, 0 for timing and 4 for detector.
    for (size_t i = 0; i < knobs.size(); ++i)
        setUpKnob (*knobs[i], *knobLabels[i], knobRows[i].caption, *tints[knobRows[i].tintRole]);
    for (size_t i = 0; i < knobs.size(); ++i)
        knobs[i]->setTooltip (knobRows[i].tooltip);
    // Attachments are made after styling. From then on, each slider's range and value come from
    // its parameter.
    for (size_t i = 0; i < knobs.size(); ++i)
        sliderAttachments[i] = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
            expander.parameters, knobRows[i].parameterId, *knobs[i]);
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        // getDefaultValue is normalised, so convertFrom0to1 maps it back into the slider's range
        // for the alt-double-click reset.
        auto* parameter = expander.parameters.getParameter (knobRows[i].parameterId);
        knobs[i]->setDoubleClickReturnValue (true, parameter->convertFrom0to1 (parameter->getDefaultValue()),
                                             juce::ModifierKeys::altModifier);
    }

    kv::setTintedColour (lowCutToggle, juce::ToggleButton::tickColourId, kv::colours::tint4);
    lowCutToggle.setTooltip ("Stops low rumble from triggering the plugin. It changes only what the detector listens to, never "
                             "what you hear.");
    addAndMakeVisible (lowCutToggle);
    // The toggle is bound to the "detectorLowCut" parameter. refreshViews reads its state to dim
    // the frequency knob.
    lowCutAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (expander.parameters,
                                                                                               "detectorLowCut", lowCutToggle);

    lowCutCurve.setTooltip ("The detector's low cut: sounds below the marked frequency are fainter to the detector. Dimmed while "
                            "the low cut is off.");
    addAndMakeVisible (lowCutCurve);

    // Frames queued before the editor existed are dropped. Recording the prepare count here keeps
    // the first tick from resetting the history.
    discardWaitingFrames();
    lastPrepareCount = expander.meterFifo.prepareCount.load();
    header.setStatus (expander.meterFifo.sampleRate.load(), 0);

    // The stored size is read before the limits are set: setting them on an
    // editor of no size yet resizes it to the minimum, and that layout would
    // overwrite the stored size.
    const int storedWidth = expander.editorSize.width.load();
    const int storedHeight = expander.editorSize.height.load();
    setResizable (true, true);
    setResizeLimits (minWidth, minHeight, maxWidth, maxHeight);
    // A stored size is clamped to the limits; with none stored, the default size is used.
    if (storedWidth > 0 && storedHeight > 0)
        setSize (juce::jlimit (minWidth, maxWidth, storedWidth), juce::jlimit (minHeight, maxHeight, storedHeight));
    else
        setSize (defaultWidth, defaultHeight);

    // The flag rises only once every view exists, just before ticks start, and the destructor
    // lowers it after the timer stops.
    expander.meterFifo.editorOpen.exchange (true);
    startTimerHz (60);
}

ExpanderEditor::~ExpanderEditor()
{
    // The timer stops first, so no tick reads the FIFO while the editor is being torn down.
    stopTimer();
    expander.meterFifo.editorOpen.exchange (false);
    // The look and feel is detached while the lookAndFeel member still exists; members are
    // destroyed only after this body.
    setLookAndFeel (nullptr);
}

//==============================================================================
void ExpanderEditor::setUpKnob (juce::Slider& knob, juce::Label& label, const juce::String& caption, juce::Colour fill)
{
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 84, 18);
    kv::setTintedColour (knob, juce::Slider::rotarySliderFillColourId, fill);
    knob.setColour (juce::Slider::textBoxOutlineColourId, kv::colours::text.withAlpha (0.9f));
    addAndMakeVisible (knob);

    label.setText (caption, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    label.setFont (juce::Font (10.5f, juce::Font::bold).withExtraKerningFactor (0.1f));
    label.setMinimumHorizontalScale (0.8f);
    addAndMakeVisible (label);
}

void ExpanderEditor::updatePresetDescription()
{
    // A user preset shows fixed text. Otherwise the shown factory program is described, and a
    // negative index falls back to customProgram.
    const auto text = presetBox.showsUserPreset
                          ? juce::String ("Your saved preset.")
                          : juce::String (factoryProgram (presetBox.shownProgram < 0 ? customProgram : presetBox.shownProgram).description);
    presetDescription.setText (text, juce::dontSendNotification);
}

//==============================================================================
void ExpanderEditor::paint (juce::Graphics& g)
{
    g.fillAll (kv::colours::background);

    // The band covers the top 220 px at most, and its gradient fades out at 220 px.
    const auto band = getLocalBounds().withHeight (juce::jmin (220, getHeight()));
    g.setGradientFill (juce::ColourGradient (kv::colours::tint1.withAlpha (0.06f), 0.0f, 0.0f, juce::Colours::transparentBlack, 0.0f,
                                             220.0f, false));
    g.fillRect (band);

    struct Section
    {
        juce::Rectangle<int> area;
        const char* title;
        // A reference, so each paint uses the palette entry's current colour.
        const juce::Colour& colour;
    };
    const Section sections[] = { { levelArea, "LEVEL", kv::colours::tint1 },
                                 { timingArea, "TIMING", kv::colours::tint0 },
                                 { detectorArea, "DETECTOR", kv::colours::tint4 } };
    g.setFont (juce::Font (10.5f, juce::Font::bold).withExtraKerningFactor (0.25f));
    for (const auto& section : sections)
    {
        const auto a = section.area.toFloat();
        g.setColour (kv::colours::panel);
        g.fillRoundedRectangle (a, 8.0f);
        g.setColour (kv::colours::outline);
        // The half-pixel inset keeps the 1 px outline crisp. jmax keeps the size from going
        // negative in a tiny area.
        g.drawRoundedRectangle (a.getX() + 0.5f, a.getY() + 0.5f, juce::jmax (0.0f, a.getWidth() - 1.0f),
                                juce::jmax (0.0f, a.getHeight() - 1.0f), 8.0f, 1.0f);
        g.setColour (section.colour);
        // The title sits 12 px in and 8 px down, and its height is at most 14 px.
        g.drawText (section.title,
                    juce::Rectangle<int> (section.area.getX() + 12, section.area.getY() + 8, juce::jmax (0, section.area.getWidth() - 24),
                                          juce::jmin (14, juce::jmax (0, section.area.getHeight() - 16))),
                    juce::Justification::centredLeft, true);
    }
}

//==============================================================================
void ExpanderEditor::discardWaitingFrames()
{
    auto& fifo = expander.meterFifo.fifo;
    // Marking every ready frame as read discards them without looking at them.
    fifo.finishedRead (fifo.getNumReady());
}

bool ExpanderEditor::isBypassed() const
{
    const auto* bypass = expander.monitor.bypass;
    // The normalised value counts as bypassed from 0.5 up. A missing bypass parameter means not
    // bypassed.
    return bypass != nullptr && static_cast<const juce::AudioProcessorParameter*> (bypass)->getValue() >= 0.5f;
}

void ExpanderEditor::absorbFrames (int start, int count)
{
    for (int i = 0; i < count; ++i)
    {
        // start comes from the FIFO's read blocks, so start + i indexes the frame array directly.
        const auto& frame = expander.meterFifo.frames[(size_t) (start + i)];
        historyGraph.pushFrame (frame);
        // Mean squares are summed for the average in refreshViews; peaks and reduction keep only
        // their maximum.
        inputSquareSum += (double) frame.meanSquareIn;
        outputSquareSum += (double) frame.meanSquareOut;
        inputPeakMax = juce::jmax (inputPeakMax, frame.peakIn);
        outputPeakMax = juce::jmax (outputPeakMax, frame.peakOut);
        reductionMax = juce::jmax (reductionMax, frame.maxReductionDb);
        ++frameCount;
    }
}

void ExpanderEditor::timerCallback()
{
    const double now = clock();
    auto& meterFifo = expander.meterFifo;

    const int prepareCount = meterFifo.prepareCount.load();
    // The processor was prepared again since the last tick, so waiting frames are dropped and the
    // history starts over.
    if (prepareCount != lastPrepareCount)
    {
        lastPrepareCount = prepareCount;
        discardWaitingFrames();
        historyGraph.reset();
    }

    historyGraph.bypassed = isBypassed();

    // A read that wraps the ring comes back as two blocks, and both are absorbed in order.
    const int ready = meterFifo.fifo.getNumReady();
    if (ready > 0)
    {
        int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
        meterFifo.fifo.prepareToRead (ready, start1, size1, start2, size2);
        absorbFrames (start1, size1);
        absorbFrames (start2, size2);
        meterFifo.fifo.finishedRead (size1 + size2);

        // The newest frame is the last of the second block when it has any, otherwise the last of
        // the first block.
        const auto& latest = meterFifo.frames[(size_t) (size2 > 0 ? start2 + size2 - 1 : start1 + size1 - 1)];
        lastFrameTime = now;
        const float targetIn = levelOfPeak (latest.peakIn), targetOut = levelOfPeak (latest.peakOut);
        // A dot below -100 dB (at start or after going stale) jumps to the target instead of
        // easing up from -120.
        if (dotInputDb < -100.0f)
        {
            dotInputDb = targetIn;
            dotOutputDb = targetOut;
        }
        // Each tick, rises close 80% of the gap and falls 35%. From -40 toward -20 the dot goes to
        // -24; from -40 toward -60 it goes to -47.
        const auto ease = [] (float& d, float t) { d += (t - d) * (t > d ? 0.8f : 0.35f); };
        ease (dotInputDb, targetIn);
        ease (dotOutputDb, targetOut);
    }

    // With no frame for 150 ms, about nine ticks, the dot and the transfer view's last point drop
    // to -120 and no point is pushed.
    if (now - lastFrameTime > 150.0)
    {
        dotInputDb = dotOutputDb = -120.0f;
        transferView.lastInputDb = transferView.lastOutputDb = -120.0f;
    }
    else
    {
        transferView.pushPoint (dotInputDb, dotOutputDb, now);
    }

    historyGraph.advance (now);
    transferView.repaint();

    // The slower views update on every second tick, about 30 Hz.
    if (++tickCount % 2 == 0)
        refreshViews();
}

void ExpanderEditor::refreshViews()
{
    float inputLevel = -120.0f, outputLevel = -120.0f;
    if (frameCount > 0)
    {
        // The average mean square over the frames since the last refresh is converted to dB. An
        // average of 0.01 gives -20 dB, and the 1e-20 floor makes silence about -200 dB.
        inputLevel = (float) (10.0 * std::log10 (inputSquareSum / frameCount + 1e-20));
        outputLevel = (float) (10.0 * std::log10 (outputSquareSum / frameCount + 1e-20));
    }
    inputMeter.setLevel (inputLevel, levelOfPeak (inputPeakMax));
    outputMeter.setLevel (outputLevel, levelOfPeak (outputPeakMax));

    // The reduction meter's scale follows the range knob, the deepest reduction the law allows.
    reductionMeter.setScaleFromRange ((float) rangeKnob.getValue());
    reductionMeter.setReduction (reductionMax);

    // Clearing the sums makes each refresh cover only the frames that arrived since the previous
    // one.
    inputSquareSum = outputSquareSum = 0.0;
    inputPeakMax = outputPeakMax = reductionMax = 0.0f;
    frameCount = 0;

    outputMeter.setDimmed (isBypassed());
    header.setStatus (expander.meterFifo.sampleRate.load(), 0);
    header.animate (outputLevel);
    badges.tick();

    // The description is rebuilt only when the preset box's refresh returns true.
    if (presetBox.refresh())
        updatePresetDescription();

    const bool lowCutOn = lowCutToggle.getToggleState();
    // The frequency knob dims while the low cut is off; it stays usable.
    lowCutFrequencyKnob.setAlpha (lowCutOn ? 1.0f : 0.45f);
    lowCutCurve.setLowCut (lowCutOn, (float) lowCutFrequencyKnob.getValue());

    bool stereo = false;
    // Link is enabled only when the main input bus has two or more channels; linkStereo ignores
    // link for one channel.
    if (auto* bus = expander.getBus (true, 0))
        stereo = bus->getNumberOfChannels() >= 2;
    linkKnob.setEnabled (stereo);
    linkKnob.setAlpha (stereo ? 1.0f : 0.4f);
    linkLabel.setAlpha (stereo ? 1.0f : 0.4f);

    header.repaint();
    reductionMeter.repaint();
    inputMeter.repaint();
    outputMeter.repaint();
}
