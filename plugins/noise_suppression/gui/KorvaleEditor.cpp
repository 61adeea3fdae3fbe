// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/noise_suppression/gui/KorvaleEditor.h"

#include "kit/gui/Notices.h"
#include "kit/gui/Palette.h"
#include "plugins/noise_suppression/gui/RowGradient.h"
#include "plugins/noise_suppression/processor/NoiseSuppressorProcessor.h"

#include <cmath>

namespace
{
namespace tips
{
// Tooltip texts applied in the constructor. The two section texts go to the TipPanels laid over
// each control area.
const char* const dryBlend = "Mixes some of the original, untreated sound back in. 0% is fully processed; higher keeps "
                             "more of the natural room and a little of the noise.";
const char* const sensitivity = "How readily the plugin decides something is noise. Higher removes more noise but "
                                "risks touching the voice.";
const char* const frequency = "The frequency below which the low cut turns the sound down.";
const char* const depth = "How much the low cut turns down. 100% is the full filter, 0% does nothing.";
const char* const slope = "How steeply the low cut falls away below its frequency. 24 dB/oct is steeper than 12 dB/oct.";
const char* const lowCutOn = "Turns the low cut on or off. You can also double-click its dot on the spectrum.";
const char* const spectrum = "Live spectrum. The pale line is your input, the bright line is the output, the hatched "
                             "area is what was removed, and the curve with the dot is the low cut. Drag the dot to "
                             "move the low cut.";
const char* const history = "The last 6 seconds. The filled shape shows when a voice is detected, the line shows how "
                            "much the plugin is turning the signal down.";
const char* const inputMeter = "Input level in dBFS. The number is the highest peak so far: green below -18, yellow "
                               "from -18, red from -6 (with an up arrow). The ticks mark -18 and -6. Click to reset.";
const char* const outputMeter = "Output level in dBFS. The number is the highest peak so far: green below -18, yellow "
                                "from -18, red from -6 (with an up arrow). The ticks mark -18 and -6. Click to reset.";
const char* const suppressionSection = "How much of the original comes through, and how aggressively the noise is removed.";
const char* const lowCutSection = "A high-pass filter on the voice, to take out low rumble. Drag the dot on the "
                                  "spectrum for a quick set.";
const char* const listen = "Hear only what is being removed.";
} // namespace tips

juce::Font captionFont()
{
    return juce::Font (11.0f, juce::Font::bold).withExtraKerningFactor (0.15f);
}

/** The inner area of a control section: its padding and title strip removed. */
juce::Rectangle<int> sectionInner (juce::Rectangle<int> area)
{
    // The 12 px and 8 px insets match where drawTitle in paint places each section title, and the
    // 20 px strip leaves room below it.
    auto inner = area.reduced (12, 8);
    inner.removeFromTop (20);
    return inner;
}

/** A caption on top of a column and the control centred below it. */
void placeInColumn (juce::Rectangle<int> column, juce::Label& label, juce::Component& control, int controlHeight)
{
    label.setBounds (column.removeFromTop (14));
    // A negative controlHeight lets the control take the column's full remaining height; the width
    // is always 120 px, centred.
    control.setBounds (column.withSizeKeepingCentre (120, controlHeight < 0 ? column.getHeight() : controlHeight));
}
} // namespace

// spectrum is built from analyser, which is declared earlier in the class, so it is constructed
// first. badges gets a callback that reruns the layout.
KorvaleEditor::KorvaleEditor (NoiseSuppressorProcessor& p)
    : juce::AudioProcessorEditor (p),
      processor (p),
      spectrum (analyser, p.parameters),
      inputMeter ("IN", kv::colours::tint3),
      outputMeter ("OUT", kv::colours::tint0),
      badges (*this, "noise-suppression", "Tavro", "1.0.4", kv::notices::noiseSuppression(), [this] { resized(); }),
      monitorBar (*this, p.monitor.bypass, p.monitor.listen, tips::listen),
      suppressionTip (tips::suppressionSection),
      lowCutTip (tips::lowCutSection)
{
    // The destructor resets this before lookAndFeel, a member, is destroyed, so no component keeps
    // a pointer to it.
    setLookAndFeel (&lookAndFeel);
    badges.onColoursChanged = [this]
    {
        lookAndFeel.refreshColours();
        repaint();
    };

    // These views are added before the control sections' tip panels, knobs and labels. Because
    // later additions sit in front, the controls stay above their TipPanels and receive the mouse.
    for (auto* c : std::initializer_list<juce::Component*> { &header, &spectrum, &history, &inputMeter, &outputMeter })
        addAndMakeVisible (c);

    badges.addToParent();
    monitorBar.createSwitches();

    spectrum.setTooltip (tips::spectrum);
    history.setTooltip (tips::history);
    inputMeter.setTooltip (tips::inputMeter);
    outputMeter.setTooltip (tips::outputMeter);
    addAndMakeVisible (suppressionTip);
    addAndMakeVisible (lowCutTip);

    styleKnob (dryBlendKnob, dryBlendLabel, "DRY BLEND");
    styleKnob (sensitivityKnob, sensitivityLabel, "SENSITIVITY");
    // The knob tints follow the section title colours drawn in paint: tint0 and tint1 for
    // suppression, tint4 for low cut.
    kv::setTintedColour (sensitivityKnob, juce::Slider::rotarySliderFillColourId, kv::colours::tint1);
    styleKnob (frequencyKnob, frequencyLabel, "FREQUENCY");
    styleKnob (depthKnob, depthLabel, "DEPTH");
    kv::setTintedColour (dryBlendKnob, juce::Slider::rotarySliderFillColourId, kv::colours::tint0);
    kv::setTintedColour (frequencyKnob, juce::Slider::rotarySliderFillColourId, kv::colours::tint4);
    kv::setTintedColour (depthKnob, juce::Slider::rotarySliderFillColourId, kv::colours::tint4);

    dryBlendKnob.setTooltip (tips::dryBlend);
    sensitivityKnob.setTooltip (tips::sensitivity);
    frequencyKnob.setTooltip (tips::frequency);
    depthKnob.setTooltip (tips::depth);
    slopeBox.setTooltip (tips::slope);
    lowCutEnable.setTooltip (tips::lowCutOn);

    lowCutEnable.setButtonText ("Enable");
    kv::setTintedColour (lowCutEnable, juce::ToggleButton::tickColourId, kv::colours::tint4);
    addAndMakeVisible (lowCutEnable);
    // The IDs start at 1 because 0 means nothing is selected. The attachment selects by item
    // index, so the item order has to follow the parameter's choices.
    slopeBox.addItem ("12 dB/oct", 1);
    slopeBox.addItem ("24 dB/oct", 2);
    addAndMakeVisible (slopeBox);
    styleCaption (slopeLabel, "SLOPE");

    auto& tree = p.parameters;
    // The attachments set each slider's range and value from its parameter. The double-click
    // return values are therefore in the parameter's own units.
    dryBlendAttachment = std::make_unique<SliderAttachment> (tree, "dryBlend", dryBlendKnob);
    sensitivityAttachment = std::make_unique<SliderAttachment> (tree, "sensitivity", sensitivityKnob);
    sensitivityKnob.setDoubleClickReturnValue (true, 0.0);
    frequencyAttachment = std::make_unique<SliderAttachment> (tree, "lowCutHz", frequencyKnob);
    depthAttachment = std::make_unique<SliderAttachment> (tree, "lowCutDepth", depthKnob);
    lowCutOnAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (tree, "lowCutOn", lowCutEnable);
    slopeAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (tree, "lowCutSlope", slopeBox);
    dryBlendKnob.setDoubleClickReturnValue (true, 25.0);
    frequencyKnob.setDoubleClickReturnValue (true, 60.0);
    depthKnob.setDoubleClickReturnValue (true, 100.0);

    // Runs before the tap is switched on, so the first tick sees only data produced while this
    // editor exists.
    discardStaleAnalysis();

    setResizable (true, true);
    setResizeLimits (minWidth, minHeight, maxWidth, maxHeight);
    setSize (defaultWidth, defaultHeight);

    // Turned on only after the stale data is dropped and before the timer starts.
    processor.analysisTap.editorOpen.exchange (true);
    startTimerHz (timerHz);
}

KorvaleEditor::~KorvaleEditor()
{
    // The timer stops first so that no tick runs while the editor is being torn down. Only then is
    // the processor told to stop feeding the tap.
    stopTimer();
    processor.analysisTap.editorOpen.exchange (false);
    setLookAndFeel (nullptr);
}

void KorvaleEditor::styleCaption (juce::Label& label, const juce::String& caption)
{
    label.setText (caption, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    label.setFont (captionFont());
    addAndMakeVisible (label);
}

void KorvaleEditor::styleKnob (juce::Slider& knob, juce::Label& label, const juce::String& caption)
{
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 84, 18);
    addAndMakeVisible (knob);
    styleCaption (label, caption);
}

void KorvaleEditor::discardStaleAnalysis()
{
    auto& tap = processor.analysisTap;
    // Marking everything ready as read discards it without copying.
    tap.fifo.finishedRead (tap.fifo.getNumReady());
    lastTapGeneration = tap.generation.load();
    auto& voice = processor.voiceActivity.fifo;
    voice.finishedRead (voice.getNumReady());
    analyser.setSampleRate (tap.sampleRate.load());
}

float KorvaleEditor::gainToDb (float gain) noexcept
{
    // For example, 0.5 gives about -6 dB. Any gain above 1e-6 but below 1e-5 is held at -100, so
    // the value jumps from -100 to -120 at the threshold.
    return gain <= 1e-6f ? -120.0f : juce::jmax (-100.0f, 20.0f * std::log10 (gain));
}

float KorvaleEditor::drainVoiceActivity()
{
    auto& voice = processor.voiceActivity;
    const int ready = voice.fifo.getNumReady();
    float largest = 0.0f;
    if (ready <= 0)
        return largest;

    int start1, size1, start2, size2;
    // The FIFO can wrap, so the ready values may come as two spans, and both are scanned.
    voice.fifo.prepareToRead (ready, start1, size1, start2, size2);
    for (int i = 0; i < size1; ++i)
        largest = juce::jmax (largest, voice.values[(size_t) (start1 + i)]);
    for (int i = 0; i < size2; ++i)
        largest = juce::jmax (largest, voice.values[(size_t) (start2 + i)]);
    voice.fifo.finishedRead (size1 + size2);
    return largest;
}

//==============================================================================
void KorvaleEditor::timerCallback()
{
    auto& tap = processor.analysisTap;
    analyser.drainTap (tap, lastTapGeneration);
    const float voice = drainVoiceActivity();

    double inputSum = 0.0, outputSum = 0.0;
    int n = 0;
    // The sums are treated as power sums over n samples, so 10·log10 of their mean gives dB. For
    // example, a mean of 0.01 gives -20 dB.
    analyser.takeLevelSums (inputSum, outputSum, n);

    float inputDb = -120.0f, outputDb = -120.0f, reductionDb = 0.0f;
    if (n > 0)
    {
        const double mi = inputSum / n, mo = outputSum / n;
        // The 1e-20 term keeps the log finite on silence, where a mean of 0 gives -200 dB.
        inputDb = (float) (10.0 * std::log10 (mi + 1e-20));
        outputDb = (float) (10.0 * std::log10 (mo + 1e-20));
        // Reduction is the output-to-input power ratio, clamped to -60..0. Below an input mean of
        // 1e-10 it stays 0, so silence shows no reduction. Means of 0.01 in and 0.001 out give -10
        // dB.
        if (mi > 1e-10)
            reductionDb = (float) juce::jlimit (-60.0, 0.0, 10.0 * std::log10 ((mo + 1e-20) / mi));
        silentTicks = 0;
    }
    else
    {
        ++silentTicks;
    }

    // One or two empty ticks leave the meters and history as they were. From the third empty tick
    // on (about 100 ms at 30 Hz), they record -120 dB and 0 reduction.
    const bool fresh = n > 0 || silentTicks >= 3;
    if (fresh)
    {
        // exchange reads the processor's peak and resets it to 0, so each update shows the peak
        // since the last one.
        inputMeter.setLevel (inputDb, gainToDb (tap.inputPeak.exchange (0.0f)));
        outputMeter.setLevel (outputDb, gainToDb (tap.outputPeak.exchange (0.0f)));
    }

    // The sample rate is reread every tick so that the analyser and header follow rate changes,
    // even when no new samples arrived.
    const double sampleRate = tap.sampleRate.load();
    analyser.setSampleRate (sampleRate);
    analyser.computeBands();
    header.setStatus (sampleRate, tap.latency.load());

    if (fresh)
    {
        header.animate (outputDb);
        history.push (juce::jlimit (0.0f, 1.0f, voice), reductionDb);
    }

    badges.tick();

    // The parameter's normalised value is 0 to 1, and 0.5 or more counts as bypassed. A null
    // bypass parameter means not bypassed.
    const bool bypassed = processor.monitor.bypass != nullptr && static_cast<const juce::AudioProcessorParameter*> (processor.monitor.bypass)->getValue() >= 0.5f;
    outputMeter.setDimmed (bypassed);
    // The spectrum repaints here only when the bypass state changes.
    if (bypassed != spectrum.isBypassed())
    {
        spectrum.setBypassed (bypassed);
        spectrum.repaint();
    }

    // The low-cut controls are only faded at 45%; they stay usable while the filter is off.
    const float alpha = lowCutEnable.getToggleState() ? 1.0f : 0.45f;
    for (auto* c : std::initializer_list<juce::Component*> { &frequencyKnob, &depthKnob, &slopeBox })
        c->setAlpha (alpha);

    for (auto* c : std::initializer_list<juce::Component*> { &header, &spectrum, &history, &inputMeter, &outputMeter })
        c->repaint();
}

//==============================================================================
void KorvaleEditor::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds();
    g.setColour (kv::colours::background);
    // The top band, at most 220 px or the whole height of a shorter window, gets the row gradient
    // instead of the plain background.
    g.fillRect (bounds.withTrimmedTop (juce::jmin (220, bounds.getHeight())));
    kv::fillRowGradient (g, bounds.withHeight (juce::jmin (220, bounds.getHeight())), kv::colours::tint1.withAlpha (0.06f),
                         0.0f, juce::Colours::transparentBlack, 220.0f, kv::colours::background);

    for (const auto& area : { suppressionArea, lowCutArea })
    {
        g.setColour (kv::colours::panel);
        g.fillRoundedRectangle (area.toFloat(), 8.0f);
        g.setColour (kv::colours::outline);
        // The half-pixel offset and one pixel less of width and height put the 1 px outline on
        // pixel centres inside the area.
        g.drawRoundedRectangle ((float) area.getX() + 0.5f, (float) area.getY() + 0.5f,
                                (float) juce::jmax (0, area.getWidth() - 1), (float) juce::jmax (0, area.getHeight() - 1),
                                8.0f, 1.0f);
    }

    g.setFont (juce::Font (10.5f, juce::Font::bold).withExtraKerningFactor (0.25f));
    const auto drawTitle = [&g] (const char* title, juce::Colour colour, juce::Rectangle<int> area)
    {
        g.setColour (colour);
        // The title starts 12 px in and 8 px down, and its height is capped at 14 px and never
        // negative.
        g.drawText (title,
                    juce::Rectangle<int> (area.getX() + 12, area.getY() + 8, juce::jmax (0, area.getWidth() - 24),
                                          juce::jmin (14, juce::jmax (0, area.getHeight() - 16))),
                    juce::Justification::centredLeft, true);
    };
    drawTitle ("SUPPRESSION", kv::colours::tint0, suppressionArea);
    drawTitle ("LOW CUT", kv::colours::tint4, lowCutArea);
}

void KorvaleEditor::resized()
{
    // At the default 1000 × 640, the 14 px margin leaves 972 × 612. Header and gap take 66 px,
    // controls 140, history 64 and two 10 px gaps, leaving 322 px for the spectrum row. Two 44 px
    // meters and their 8 px gaps leave the spectrum 868 px wide.
    auto area = getLocalBounds().reduced (14);

    auto headerRow = area.removeFromTop (60);
    badges.layOut (headerRow);
    monitorBar.layOut (headerRow);
    header.setBounds (headerRow);
    area.removeFromTop (6);

    auto controls = area.removeFromBottom (140);
    area.removeFromBottom (10);
    history.setBounds (area.removeFromBottom (64));
    area.removeFromBottom (10);

    inputMeter.setBounds (area.removeFromLeft (44));
    area.removeFromLeft (8);
    outputMeter.setBounds (area.removeFromRight (44));
    area.removeFromRight (8);
    spectrum.setBounds (area);

    // The suppression section is always 320 px wide; the low-cut section takes the rest after a 12
    // px gap, 640 px at the default size.
    suppressionArea = controls.removeFromLeft (320);
    controls.removeFromLeft (12);
    lowCutArea = controls;
    suppressionTip.setBounds (suppressionArea);
    lowCutTip.setBounds (lowCutArea);

    layOutSuppression (suppressionArea);
    layOutLowCut (lowCutArea);
}

void KorvaleEditor::layOutSuppression (juce::Rectangle<int> area)
{
    auto inner = sectionInner (area);
    const auto left = inner.removeFromLeft (inner.getWidth() / 2);
    placeInColumn (left, dryBlendLabel, dryBlendKnob, -1);
    placeInColumn (inner, sensitivityLabel, sensitivityKnob, -1);
}

void KorvaleEditor::layOutLowCut (juce::Rectangle<int> area)
{
    auto inner = sectionInner (area);
    lowCutEnable.setBounds (inner.removeFromLeft (120).withSizeKeepingCentre (110, 28));
    // Integer division leaves any remainder in the last column. With a 640 px section the inner
    // width is 616, 120 goes to the switch, the thirds are 165 and depth gets 166.
    const int third = inner.getWidth() / 3;
    const auto column1 = inner.removeFromLeft (third);
    const auto column2 = inner.removeFromLeft (third);
    placeInColumn (column1, frequencyLabel, frequencyKnob, -1);
    placeInColumn (column2, slopeLabel, slopeBox, 26);
    placeInColumn (inner, depthLabel, depthKnob, -1);
}
