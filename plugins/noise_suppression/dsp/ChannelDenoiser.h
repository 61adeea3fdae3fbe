// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "plugins/noise_suppression/dsp/PolyphaseResampler.h"
#include "plugins/noise_suppression/dsp/Suppressor.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

/** One block's settings for a channel, derived by the processor. */
struct DenoiserSettings
{
    float dryGain = 0.0f;         // linear gain of the delayed low-cut signal (0 to about 0.316)
    bool lowCutOn = false;
    float lowCutHz = 60.0f;       // corner frequency
    int slopeDbPerOct = 12;       // 12 or 24
    float depth = 1.0f;           // 0 to 1: how much of the filtered signal replaces the input
    float sensitivityGain = 1.0f; // linear drive into the suppressor (1 to about 7.94)
};

/** A transposed direct form II biquad, coefficients normalised by a0. */
struct BiquadStage
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float s1 = 0.0f, s2 = 0.0f;

    float process (float x) noexcept
    {
        const float y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }
};

/** One channel of the noise suppressor. All signal work runs at 48 kHz:
    optional low cut (faded, blended by a depth), a 1440-sample dry path,
    480-sample frames through the suppressor driven by the sensitivity gain
    (and divided by the same gain on the way out), plus the delayed dry signal
    at a smoothed gain. The output is the suppressor's output aligned with the
    dry path, 1440 samples after the input. A NaN, an infinity or a sample
    beyond +60 dBFS counts as silence (kv::safeSample).

    Everything but prepare() runs on the audio thread and allocates nothing. */
class ChannelDenoiser
{
public:
    static constexpr int frameSize = suppressorFrameSize;
    static constexpr int dryDelaySamples = 3 * frameSize;
    static constexpr int voiceRingSize = 16;

    explicit ChannelDenoiser (const SuppressorApi& suppressor = rnnoiseSuppressor());
    ~ChannelDenoiser();

    ChannelDenoiser (const ChannelDenoiser&) = delete;
    ChannelDenoiser& operator= (const ChannelDenoiser&) = delete;

    /** Chooses the rate (one kv::servableRate does not keep: 48 kHz),
        creates the suppressor, sizes the delay and resets.
        Allocates. [audio thread, prepareToPlay] */
    void prepare (double sampleRate);

    /** Clears all signal state and starts a fresh suppressor. [audio thread, prepareToPlay] */
    void reset();

    /** Takes the block's settings. [audio thread] */
    void setSettings (const DenoiserSettings& newSettings) noexcept;

    /** Processes count samples in place at the host rate. [audio thread] */
    void process (float* samples, int count) noexcept;

    /** One 48 kHz sample through the chain. [audio thread] */
    float processSample (float x) noexcept;

    /** Host samples from input to output. */
    int latency = dryDelaySamples;
    /** Frames through the suppressor since the last reset. */
    uint32_t frameCount = 0;
    /** The last 16 voice probabilities, at index frame mod 16. */
    std::array<float, voiceRingSize> voiceRing {};

    bool hasSuppressor() const noexcept { return state != nullptr && ! suppressorBroken; }
    const DenoiserSettings& getSettings() const noexcept { return settings; }
    const BiquadStage& getStage (int index) const noexcept { return index == 0 ? stage1 : stage2; }
    float getLowCutMix() const noexcept { return lowCutMix; }
    /** 48 kHz samples produced by the rate conversion since the last reset. */
    int64_t getSamplesAt48k() const noexcept { return outCount; }

private:
    struct StateDeleter
    {
        const SuppressorApi* api;
        void operator() (void* s) const noexcept { api->destroy (s); }
    };

    void designLowCut() noexcept;
    void runFrame() noexcept;
    void processAtHostRate (float* samples, int count) noexcept;

    const SuppressorApi& suppressor;
    std::unique_ptr<void, StateDeleter> state;
    bool suppressorBroken = false; // could not be restarted: silent until the next reset
    DenoiserSettings settings;
    bool filterDirty = true;
    BiquadStage stage1, stage2;
    float lowCutMix = 0.0f;
    std::array<float, frameSize> inFrame {}, outFrame {};
    int framePos = 0;
    std::vector<float> dryDelay;
    int dryPos = 0;
    float dryGainNow = 0.0f, dryGainTarget = 0.0f;
    float inputGain = 1.0f;
    std::array<float, 4> gainHistory { 1.0f, 1.0f, 1.0f, 1.0f };
    float outputGain = 1.0f;
    bool resampling = false;
    int64_t hostRate = 48000;

    // Rate conversion around the 48 kHz chain (used only while resampling).
    void designResampler();
    SincTable upTable, downTable;
    std::vector<float> inRing, outRing;
    int64_t inMask = 0, outMask = 0;
    int64_t inCount = 0, outCount = 0;
    int64_t outDelay = 0;
};
