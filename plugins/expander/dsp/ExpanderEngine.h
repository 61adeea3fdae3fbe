// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "plugins/expander/dsp/ExpanderDetector.h"
#include "plugins/expander/dsp/GainComputer.h"
#include "plugins/expander/dsp/GainSmoother.h"

/** The expander's per-sample work for up to two channels: detectors, static
    gain law, stereo link, hold and attack/release. Plain object, no JUCE;
    the processor writes the settings and calls it from its audio thread. */
class ExpanderEngine
{
public:
    static constexpr int maxChannels = 2;

    /** Sizes the detector windows (20 ms), clears every memory and arms the
        warm-up. A rate kv::servableRate does not keep counts as 48 kHz.
        Allocates. [audio thread, prepareToPlay] */
    void prepare (double sampleRate);

    /** Push release/attack, hold and low-cut settings to both channels. [audio thread] */
    void updateTimes() noexcept;
    void updateHold() noexcept;
    void updateLowCut() noexcept;

    /** One sample frame through the detectors of the first n channels; writes
        their levels in dBFS. [audio thread] */
    void detect (const float* x, float* levels, int n) noexcept;

    /** One sample frame: detection, link, warm-up, hold and follower. Writes
        the reduction in dB of each of the first n channels. [audio thread] */
    void process (const float* x, float* reductions, int n) noexcept;

    /** The detector input of channel c after its optional high-pass, for the
        last processed sample. [audio thread] */
    float lastFiltered (int c) const noexcept { return detectors[c].lastFiltered; }

    // Settings, written by the owner.
    TransferParams transfer { 1, -45.0f, 2.0f, 6.0f, 12.0f };
    float releaseMs = 200.0f;
    float attackMs = 2.0f;
    float holdMs = 50.0f;
    float link = 1.0f;        // 0 .. 1
    bool lowCutOn = true;
    float lowCutHz = 80.0f;

    ExpanderDetector detectors[maxChannels];
    GainSmoother smoothers[maxChannels];
    int windowSamples = 1;
    int warmUpRemaining = 0;
    bool resetPending = true;
    bool linked = false;
};

/** Target reductions of the first n channels from their levels, with each
    channel's own reduction blended toward the louder channel's by the link. [audio thread] */
void linkStereo (const ExpanderEngine& engine, const float* levels, float* targets, int n) noexcept;
