// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/expander/processor/ExpanderProcessor.h"

#include "plugins/expander/processor/ExpanderParameters.h"
#include "kit/dsp/PluginState.h"
#include "kit/dsp/SignalGuard.h"
#include "plugins/expander/gui/ExpanderEditor.h"

#include <cmath>

ExpanderProcessor::ExpanderProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "STATE", createExpanderLayout()),
      userPresets (parameters, "expander", "1.0.0")
{
    // A successful user preset save or apply makes the host's program read as custom.
    userPresets.onPresetApplied = [this] { programIndex.store (customProgram); };

    // Each parameter is read through its raw atomic value. readBlockSettings does this once per
    // block, and getTransferParams peeks at the values for the editor.
    threshold.attach (parameters.getRawParameterValue ("threshold"));
    ratio.attach (parameters.getRawParameterValue ("ratio"));
    range.attach (parameters.getRawParameterValue ("range"));
    attack.attach (parameters.getRawParameterValue ("attack"));
    hold.attach (parameters.getRawParameterValue ("hold"));
    release.attach (parameters.getRawParameterValue ("release"));
    knee.attach (parameters.getRawParameterValue ("knee"));
    detectorLowCut.attach (parameters.getRawParameterValue ("detectorLowCut"));
    detectorLowCutHz.attach (parameters.getRawParameterValue ("detectorLowCutHz"));
    link.attach (parameters.getRawParameterValue ("link"));

    monitor.addTo (*this);
    setLatencySamples (0);
}

ExpanderProcessor::~ExpanderProcessor() = default;

//==============================================================================
void ExpanderProcessor::prepareToPlay (double hostRate, int)
{
    // A rate the plug-in cannot serve is run as 48 kHz: nothing is sized by
    // it, and the meters show the editor the rate that runs.
    const double sampleRate = kv::servableRate (hostRate);
    engine.prepare (sampleRate);

    // The ramps take 20 ms. Example: 48000 × 0.02 gives 960 steps.
    const int rampSteps = (int) std::floor (sampleRate * 0.02);
    for (auto* ramp : { &thresholdRamp, &ratioRamp, &kneeRamp, &rangeRamp, &linkRamp })
    {
        ramp->reset (rampSteps);
        // Jumps each ramp to its target, so no ramp carries across a prepare. firstBlock then
        // snaps them to fresh targets.
        ramp->setCurrentAndTargetValue (ramp->getTargetValue());
    }
    firstBlock = true;

    // The crossfader starts from the monitor's bypass state, so a plug-in prepared while bypassed
    // does not fade in.
    crossfader.prepare (sampleRate, 2, 0, maxSubBlock, monitor.bypassOn());
    listenMixer.prepare (sampleRate);
    meterFifo.prepare (sampleRate);
}

void ExpanderProcessor::readBlockSettings() noexcept
{
    // The one place the block reads its parameters; a value that is not a
    // finite number keeps the parameter's last finite value.
    const float newRelease = release.read();
    const float newAttack = attack.read();
    const float newHold = hold.read();
    const bool newLowCutOn = detectorLowCut.read() > 0.5f;
    const float newLowCutHz = detectorLowCutHz.read();

    // Compared before the assignment below, so the engine's update functions run only when their
    // inputs change.
    const bool timesChanged = newRelease != engine.releaseMs || newAttack != engine.attackMs;
    const bool holdChanged = newHold != engine.holdMs;
    const bool lowCutChanged = newLowCutOn != engine.lowCutOn || newLowCutHz != engine.lowCutHz;

    engine.releaseMs = newRelease;
    engine.attackMs = newAttack;
    engine.holdMs = newHold;
    engine.lowCutOn = newLowCutOn;
    engine.lowCutHz = newLowCutHz;
    engine.transfer.valid = 1;

    if (timesChanged)
        engine.updateTimes();
    if (holdChanged)
        engine.updateHold();
    if (lowCutChanged)
        engine.updateLowCut();

    // Link is a percentage scaled to 0–1. Example: 100 % gives 1.0. The order here must match the
    // ramps array in processBlock.
    targets = { threshold.read(), ratio.read(), knee.read(), range.read(), link.read() * 0.01f };
    bypassSwitch = monitor.bypassOn();
    listenSwitch = monitor.listenOn();
}

void ExpanderProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    const int n = std::min (numChannels, 2);
    // Only the first two channels are processed, so any further channels are silenced. This is
    // skipped when the buffer is already marked cleared.
    if (! buffer.hasBeenCleared())
        for (int c = n; c < numChannels; ++c)
            buffer.clear (c, 0, numSamples);
    // Returns before reading settings, so an empty block changes no state.
    if (n == 0 || numSamples == 0)
        return;

    readBlockSettings();

    Ramp* ramps[] = { &thresholdRamp, &ratioRamp, &kneeRamp, &rangeRamp, &linkRamp };
    for (size_t i = 0; i < targets.size(); ++i)
    {
        // The first block after prepare starts at the targets instead of ramping from stale
        // values.
        if (firstBlock)
            ramps[i]->setCurrentAndTargetValue (targets[i]);
        else
            ramps[i]->setTargetValue (targets[i]);
    }
    firstBlock = false;

    // Meter values are produced only while the editor is open.
    const bool metering = meterFifo.editorOpen.load (std::memory_order_relaxed);

    // The host's bypass and the plug-in's own switch both fade through the crossfader.
    const bool bypassed = bypassSwitch || hostBypass;
    crossfader.bypassRamp.setTargetValue (bypassed ? 1.0f : 0.0f);
    // Listening fades out while bypassed.
    listenMixer.ramp.setTargetValue (listenSwitch && ! bypassed ? 1.0f : 0.0f);
    // Stays true while the listen ramp is still fading out, so the mix reaches silence instead of
    // stopping abruptly.
    const bool listening = listenMixer.ramp.isSmoothing() || listenMixer.ramp.getCurrentValue() != 0.0f;

    // Work runs in chunks of at most maxSubBlock samples. listenSignal is indexed from 0 within
    // each chunk.
    for (int start = 0; start < numSamples; start += maxSubBlock)
    {
        const int length = std::min (maxSubBlock, numSamples - start);
        // Non-finite or huge input is silence before the dry path, the
        // detectors or the meters see it.
        for (int c = 0; c < n; ++c)
            kv::makeSafe (buffer.getWritePointer (c, start), length);
        // The dry signal is captured after makeSafe and before processing. The bypass crossfade
        // mixes back this cleaned input.
        crossfader.captureDry (buffer, start, length, n);
        processSubBlock (buffer, start, length, n, listening, metering);
        crossfader.crossfade (buffer, start, length, n);
        if (listening)
        {
            const float* listen[] = { listenSignal[0].data(), listenSignal[1].data() };
            listenMixer.process (buffer, start, length, n, listen);
        }
    }
}

void ExpanderProcessor::processSubBlock (juce::AudioBuffer<float>& buffer, int start, int length, int n,
                                         bool listening, bool metering) noexcept
{
    // For mono the second pointer is null and is only used when n > 1.
    float* channels[2] = { buffer.getWritePointer (0, start), n > 1 ? buffer.getWritePointer (1, start) : nullptr };

    for (int i = 0; i < length; ++i)
    {
        // The ramps advance once per sample, so parameter changes glide over the ramp time.
        engine.transfer.threshold = thresholdRamp.getNextValue();
        engine.transfer.ratio = ratioRamp.getNextValue();
        engine.transfer.knee = kneeRamp.getNextValue();
        engine.transfer.range = rangeRamp.getNextValue();
        engine.link = linkRamp.getNextValue();

        // In mono the second input is 0.
        float x[2] = { channels[0][i], n > 1 ? channels[1][i] : 0.0f };
        float r[2] = { 0.0f, 0.0f };
        engine.process (x, r, n);

        float y[2] = { 0.0f, 0.0f };
        for (int c = 0; c < n; ++c)
        {
            // Each channel's output is its input times the gain for that channel's reduction r
            // from the engine.
            y[c] = x[c] * reductionToGain (r[c]);
            channels[c][i] = y[c];
            if (listening)
                listenSignal[(size_t) c][(size_t) i] = engine.lastFiltered (c);
        }

        if (metering)
        {
            // In stereo the meter gets the larger absolute value of the two channels and the mean
            // of their squares, in double. Example: x = (0.5, -0.5) gives 0.5 and 0.25.
            if (n > 1)
                meterFifo.add (std::max (std::fabs (x[0]), std::fabs (x[1])), std::max (std::fabs (y[0]), std::fabs (y[1])),
                               ((double) x[0] * x[0] + (double) x[1] * x[1]) * 0.5,
                               ((double) y[0] * y[0] + (double) y[1] * y[1]) * 0.5, std::max (r[0], r[1]));
            else
                meterFifo.add (std::fabs (x[0]), std::fabs (y[0]), (double) x[0] * x[0], (double) y[0] * y[0], r[0]);
        }
    }
}

void ExpanderProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // The flag is raised around a normal processBlock. Host bypass therefore fades through the
    // crossfader instead of cutting.
    hostBypass = true;
    processBlock (buffer, midi);
    hostBypass = false;
}

//==============================================================================
juce::AudioProcessorEditor* ExpanderProcessor::createEditor()
{
    return new ExpanderEditor (*this);
}

bool ExpanderProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return kv::isMonoOrStereoInOut (layouts);
}

TransferParams ExpanderProcessor::getTransferParams() const noexcept
{
    return { 1, threshold.peek(), ratio.peek(), knee.peek(), range.peek() };
}

//==============================================================================
bool ExpanderProcessor::programMatches (int index) const
{
    // Only indices 0 to 4 are checked. Anything else never matches.
    if (index < 0 || index > 4)
        return false;
    const auto& row = factoryProgram (index);
    for (const char* id : expander_ids::all)
    {
        float value = 0.0f;
        programValue (row, id, value);
        auto* parameter = parameters.getParameter (id);
        auto* raw = parameters.getRawParameterValue (id);
        // Ids that the tree does not have are skipped.
        if (parameter == nullptr || raw == nullptr)
            continue;
        // The program value goes through the parameter's normalise round trip. It is then compared
        // with the same relative tolerance as holdsTarget.
        const float snapped = parameter->convertFrom0to1 (parameter->convertTo0to1 (value));
        if (std::fabs (raw->load() - snapped) > std::max (std::fabs (snapped), 1.0f) * 0.0001f)
            return false;
    }
    return true;
}

int ExpanderProcessor::getCurrentProgram()
{
    const int index = programIndex.load();
    // The stored index is reported only while the parameters still match it. Otherwise the result
    // is customProgram.
    return programMatches (index) ? index : customProgram;
}

void ExpanderProcessor::setCurrentProgram (int index)
{
    // Out-of-range indices are clamped. Choosing customProgram only records the index and changes
    // no parameter.
    index = juce::jlimit (0, customProgram, index);
    programIndex.store (index);
    if (index == customProgram)
        return;

    // Cleared first, so a user preset no longer reads as current once a factory program is chosen.
    userPresets.clearCurrentPreset();
    const auto& row = factoryProgram (index);
    for (const char* id : expander_ids::all)
    {
        float value = 0.0f;
        programValue (row, id, value);
        if (auto* parameter = parameters.getParameter (id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
}

const juce::String ExpanderProcessor::getProgramName (int index)
{
    if (index < 0 || index >= numFactoryPrograms)
        return {};
    return factoryProgram (index).name;
}

//==============================================================================
void ExpanderProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    auto state = parameters.copyState();
    // getCurrentProgram is stored, so an edited factory program is saved as custom.
    state.setProperty ("program", getCurrentProgram(), nullptr);
    state.setProperty ("bypass", static_cast<juce::AudioProcessorParameter*> (monitor.bypass)->getValue() >= 0.5f ? 1 : 0, nullptr);
    userPresets.writeState (state);
    writeEditorSize (state);
    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destination);
}

void ExpanderProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Reset first, so a state that fails to read leaves stateTaken false.
    stateTaken = false;
    auto xml = kv::readStateXml (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (parameters.state.getType()))
        return;

    stateTaken = true;

    parameters.replaceState (kv::parameterStateFromXml (*xml, parameters));
    const auto state = parameters.copyState();
    // A missing program property becomes customProgram, and any other value is clamped into range.
    programIndex.store (juce::jlimit (0, customProgram, (int) state.getProperty ("program", customProgram)));
    // Runs after replaceState, so restored values land on legal steps.
    kv::snapParametersToLegalValues (*this);
    // Only records the restored preset name. Its file is checked later on the message thread.
    userPresets.readState (state);
    monitor.bypass->setValueNotifyingHost ((int) state.getProperty ("bypass", 0) != 0 ? 1.0f : 0.0f);
    // Listen is always off after a restore.
    monitor.listen->setValueNotifyingHost (0.0f);
    readEditorSize (state);
}

void ExpanderProcessor::writeEditorSize (juce::ValueTree& state) const
{
    const int w = editorSize.width.load();
    const int h = editorSize.height.load();
    // Both sizes are written only when both are positive. Otherwise both are removed, so no stale
    // size stays in the state.
    if (w > 0 && h > 0)
    {
        state.setProperty ("editorWidth", w, nullptr);
        state.setProperty ("editorHeight", h, nullptr);
    }
    else
    {
        state.removeProperty ("editorWidth", nullptr);
        state.removeProperty ("editorHeight", nullptr);
    }
}

void ExpanderProcessor::readEditorSize (const juce::ValueTree& state)
{
    const int w = state.getProperty ("editorWidth", 0);
    const int h = state.getProperty ("editorHeight", 0);
    // Sizes from 1 to 19999 in both directions are accepted. Anything else keeps the current
    // editor size.
    if (w > 0 && w < 20000 && h > 0 && h < 20000)
    {
        editorSize.width.store (w);
        editorSize.height.store (h);
    }
}
