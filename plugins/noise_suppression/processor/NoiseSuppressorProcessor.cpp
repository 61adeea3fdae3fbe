// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/noise_suppression/processor/NoiseSuppressorProcessor.h"

#include "kit/dsp/PluginState.h"
#include "kit/dsp/SignalGuard.h"

#include "plugins/noise_suppression/gui/KorvaleEditor.h"
#include "plugins/noise_suppression/processor/NoiseSuppressorParameters.h"

#include <algorithm>
#include <cmath>

NoiseSuppressorProcessor::NoiseSuppressorProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "STATE", createParameterLayout())
{
    // Each wrapper keeps the parameter's raw value. processBlock reads all six once per block
    // through them.
    dryBlend.attach (parameters.getRawParameterValue ("dryBlend"));
    lowCutOn.attach (parameters.getRawParameterValue ("lowCutOn"));
    lowCutHz.attach (parameters.getRawParameterValue ("lowCutHz"));
    lowCutSlope.attach (parameters.getRawParameterValue ("lowCutSlope"));
    lowCutDepth.attach (parameters.getRawParameterValue ("lowCutDepth"));
    sensitivity.attach (parameters.getRawParameterValue ("sensitivity"));

    // The kit's "bypass" and "listen" are added after the plug-in's own parameters, so they come
    // last in host order.
    monitor.addTo (*this);

    // The latency is reported before any prepareToPlay, from the denoiser's fixed dry delay. The
    // tap publishes the same value so the editor has it from the start.
    setLatencySamples (ChannelDenoiser::dryDelaySamples);
    analysisTap.latency.store (ChannelDenoiser::dryDelaySamples);
}

NoiseSuppressorProcessor::~NoiseSuppressorProcessor() = default;

//==============================================================================
void NoiseSuppressorProcessor::prepareToPlay (double hostRate, int)
{
    // A rate the plug-in cannot serve is run as 48 kHz: nothing is sized by
    // it, and the tap shows the editor the rate that runs.
    const double sampleRate = kv::servableRate (hostRate);
    for (auto& d : denoisers)
        d.prepare (sampleRate);

    // Both channels were prepared at the same rate, so channel 0's latency stands for both. The
    // crossfader, the tap and the host are all given this figure.
    const int latency = denoisers[0].latency;
    setLatencySamples (latency);

    crossfader.prepare (sampleRate, processedChannels, latency, maxChunk, monitor.bypassOn());
    listenMixer.prepare (sampleRate);
    analysisTap.prepare (sampleRate, latency, maxChunk);
    // The hand-over count is reset together with the freshly prepared denoisers.
    voiceReadCount = 0;
    prepared = true;
}

double NoiseSuppressorProcessor::getTailLengthSeconds() const
{
    const double rate = getSampleRate();
    // The tail is the latency in seconds. For example, 1440 samples at 48 kHz is 0.03 s, which is
    // also the figure used before any rate is known.
    return rate > 0.0 ? getLatencySamples() / rate : 0.03;
}

void NoiseSuppressorProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    // The one place the block reads its parameters; a value that is not a
    // finite number keeps the parameter's last finite value.
    const auto settings = makeDenoiserSettings ({ dryBlend.read(), lowCutOn.read(), lowCutHz.read(),
                                                  lowCutSlope.read(), lowCutDepth.read(), sensitivity.read() });
    const bool bypassSwitch = monitor.bypassOn();
    const bool listenSwitch = monitor.listenOn();

    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    const int p = std::min (numChannels, processedChannels);
    // Channels beyond the processed pair are silenced. A buffer already marked as cleared is left
    // as it is.
    if (! buffer.hasBeenCleared())
        for (int c = processedChannels; c < numChannels; ++c)
            buffer.clear (c, 0, numSamples);
    if (p == 0)
        return;
    if (! prepared)
    {
        // The VST3 client always prepares first; anything else gets silence
        // rather than unsized buffers.
        buffer.clear();
        return;
    }

    for (int c = 0; c < p; ++c)
        denoisers[(size_t) c].setSettings (settings);

    // Acquire ordering, so that what the message thread stored before setting the flag is visible
    // to this block.
    const bool editorOpen = analysisTap.editorOpen.load (std::memory_order_acquire);

    // Host bypass and the bypass parameter drive the same ramp. While bypassed, the listen ramp is
    // also sent to 0.
    const bool bypassed = bypassSwitch || hostBypass;
    crossfader.bypassRamp.setTargetValue (bypassed ? 1.0f : 0.0f);
    listenMixer.ramp.setTargetValue (listenSwitch && ! bypassed ? 1.0f : 0.0f);
    // Decided once per block. The listen path keeps running while its ramp is still fading out and
    // stops only once the ramp rests at 0.
    const bool listenActive = listenMixer.ramp.isSmoothing() || listenMixer.ramp.getCurrentValue() != 0.0f;

    // Chunks never exceed maxChunk, which is the size the tap's scratch buffers and listenSignal
    // were given. For example, a 2500-sample block runs as 1024, 1024 and 452.
    for (int start = 0; start < numSamples; start += maxChunk)
    {
        const int n = std::min (numSamples - start, maxChunk);

        // Non-finite or huge input is silence before any path (dry delay,
        // denoisers, listen mix, analysis) sees it.
        for (int c = 0; c < p; ++c)
            kv::makeSafe (buffer.getWritePointer (c, start), n);

        if (editorOpen)
            analysisTap.captureInputPeak (buffer, start, n, p);
        // captureInput runs even with the editor closed, so the delay line stays in step with the
        // audio. captureDry runs before the denoisers overwrite the buffer in place.
        analysisTap.captureInput (buffer, start, n, p);
        crossfader.captureDry (buffer, start, n, p);

        for (int c = 0; c < p; ++c)
            denoisers[(size_t) c].process (buffer.getWritePointer (c, start), n);

        // The peak and the FIFO take the denoiser output before the crossfade and listen mix are
        // applied. The editor therefore sees the processed signal, not the monitored one.
        if (editorOpen)
        {
            analysisTap.captureOutputPeak (buffer, start, n, p);
            analysisTap.pushOutput (buffer, start, n, p);
        }

        if (listenActive)
        {
            // The listen signal must be formed while the buffer still holds the pure denoiser
            // output, because crossfade then rewrites the buffer.
            formListenSignal (buffer, start, n, p);
            crossfader.crossfade (buffer, start, n, p);
            const float* listen[] = { listenSignal[0].data(), listenSignal[1].data() };
            listenMixer.process (buffer, start, n, p, listen);
        }
        else
            crossfader.crossfade (buffer, start, n, p);

        // Runs once per chunk, so frames that channel 0 produced in this chunk are handed over
        // before the next chunk.
        handOverVoiceProbabilities (editorOpen);
    }
}

void NoiseSuppressorProcessor::formListenSignal (const juce::AudioBuffer<float>& buffer, int start, int count,
                                                 int channels) noexcept
{
    for (int c = 0; c < channels; ++c)
    {
        const float* dry = crossfader.getDryBlock (c);
        const float* processed = buffer.getReadPointer (c, start);
        float* listen = listenSignal[(size_t) c].data();
        for (int k = 0; k < count; ++k)
            listen[k] = dry[k] - processed[k];
    }
}

void NoiseSuppressorProcessor::handOverVoiceProbabilities (bool editorOpen) noexcept
{
    const auto& channel0 = denoisers[0];
    const uint32_t produced = channel0.frameCount;
    uint32_t read = voiceReadCount;
    // The counters are unsigned, so the difference stays correct when frameCount wraps around. If
    // more frames are pending than the ring holds, the oldest have been overwritten, so reading
    // restarts one ring's length behind produced.
    if (produced - read > (uint32_t) ChannelDenoiser::voiceRingSize)
        read = produced - (uint32_t) ChannelDenoiser::voiceRingSize;

    for (; read != produced; ++read)
    {
        // With the editor closed, the loop still advances read, so those frames count as consumed
        // rather than piling up.
        if (! editorOpen)
            continue;
        int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
        voiceActivity.fifo.prepareToWrite (1, start1, size1, start2, size2);
        // If the FIFO is full, this probability is dropped.
        if (size1 > 0)
        {
            voiceActivity.values[(size_t) start1] = channel0.voiceRing[read % ChannelDenoiser::voiceRingSize];
            voiceActivity.fifo.finishedWrite (1);
        }
    }
    voiceReadCount = read;
}

void NoiseSuppressorProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // The flag is set only for this call, so processBlock treats a host bypass exactly like the
    // bypass parameter.
    hostBypass = true;
    processBlock (buffer, midi);
    hostBypass = false;
}

//==============================================================================
juce::AudioProcessorEditor* NoiseSuppressorProcessor::createEditor()
{
    return new KorvaleEditor (*this);
}

bool NoiseSuppressorProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return kv::isMonoOrStereoInOut (layouts);
}

//==============================================================================
void NoiseSuppressorProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    // The bypass state is stored as a property on a copy of the tree, so the live parameter state
    // is left unchanged.
    auto state = parameters.copyState();
    state.setProperty ("bypass", monitor.bypass->get(), nullptr);
    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destination);
}

void NoiseSuppressorProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // The flag is cleared first, so a blob rejected below reports that it was not taken.
    stateTaken = false;
    auto xml = kv::readStateXml (data, sizeInBytes);
    if (xml == nullptr || xml->getTagName() != parameters.state.getType().toString())
        return;

    stateTaken = true;

    const auto restored = kv::parameterStateFromXml (*xml, parameters);
    // The parameters are replaced and snapped to legal values first. Only then are bypass and
    // listen set, and both changes are sent to the host. Listen is always switched off on a
    // restore.
    parameters.replaceState (restored);
    kv::snapParametersToLegalValues (*this);
    monitor.bypass->setValueNotifyingHost ((bool) restored.getProperty ("bypass", false) ? 1.0f : 0.0f);
    monitor.listen->setValueNotifyingHost (0.0f);
}
