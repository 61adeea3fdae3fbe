// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/expander/dsp/ExpanderEngine.h"

#include "kit/dsp/SignalGuard.h"

#include <algorithm>

// The rate first passes kv::servableRate, so the window, the detector filters and the smoother
// constants below all use that rate and not the raw argument.
void ExpanderEngine::prepare (double sampleRate)
{
    // The detector windows are sized by the rate: never by an unbounded one.
    sampleRate = kv::servableRate (sampleRate);
    // The window is 20 ms rounded to the nearest sample, with at least one sample. At 48 kHz,
    // 48000 * 20 * 0.001 + 0.5 = 960.5, which truncates to 960.
    windowSamples = std::max (1, (int) (sampleRate * 20.0 * 0.001 + 0.5));
    const auto window = (std::uint64_t) windowSamples;
    // Both channel slots are prepared whatever the channel count, because process may later run
    // one or two channels.
    for (int c = 0; c < maxChannels; ++c)
    {
        detectors[c].prepare (sampleRate, window);
        smoothers[c].prepare (sampleRate);
    }
    // These calls re-push the owner's current times, hold and low-cut. The smoothers' own prepare
    // uses only the values they stored last, and the detectors' prepare clears their memories.
    updateTimes();
    updateHold();
    updateLowCut();
    // Armed here, the reset happens on the next process call. It starts a warm-up of one window,
    // during which the smoothers jump straight to their targets.
    resetPending = true;
    linked = false;
    warmUpRemaining = 0;
}

void ExpanderEngine::updateTimes() noexcept
{
    for (auto& s : smoothers)
        s.setTimes (releaseMs, attackMs);
}

void ExpanderEngine::updateHold() noexcept
{
    for (auto& s : smoothers)
        s.setHold (holdMs);
}

void ExpanderEngine::updateLowCut() noexcept
{
    for (auto& d : detectors)
        d.setLowCut (lowCutOn, (double) lowCutHz);
}

void ExpanderEngine::detect (const float* x, float* levels, int n) noexcept
{
    for (int c = 0; c < n; ++c)
        levels[c] = detectors[c].process (x[c]);
}

void linkStereo (const ExpanderEngine& engine, const float* levels, float* targets, int n) noexcept
{
    const auto& p = engine.transfer;
    // With one channel only channel 0 gets a target, and the link setting plays no part.
    if (n < 2)
    {
        targets[0] = GainComputer (p, levels[0]);
        return;
    }
    // The louder channel's level gives the smaller reduction. With link 0.5, an own target of 10
    // dB and a louder one of 2 dB, the blend is 0.5 * 10 + 0.5 * 2 = 6 dB.
    const float louder = GainComputer (p, levels[1] > levels[0] ? levels[1] : levels[0]);
    const float e = std::clamp (engine.link, 0.0f, 1.0f);
    targets[0] = (1.0f - e) * GainComputer (p, levels[0]) + e * louder;
    targets[1] = (1.0f - e) * GainComputer (p, levels[1]) + e * louder;
}

void ExpanderEngine::process (const float* x, float* reductions, int n) noexcept
{
    n = std::clamp (n, 0, maxChannels);
    if (n == 0)
        return;

    float levels[maxChannels] {};
    float targets[maxChannels] {};
    detect (x, levels, n);
    linkStereo (*this, levels, targets, n);

    // The warm-up counts the current frame, so exactly windowSamples frames jump.
    if (resetPending)
    {
        resetPending = false;
        warmUpRemaining = windowSamples;
    }
    const bool warmingUp = warmUpRemaining > 0;
    if (warmingUp)
        --warmUpRemaining;

    auto run = [warmingUp] (GainSmoother& s, float target) noexcept
    {
        return warmingUp ? s.jumpTo (target) : s.follow (s.hold (target));
    };

    // At full link in stereo, smoother 0 alone drives both outputs.
    if (n == 2 && link >= 1.0f)
    {
        // When link is entered, the deeper of the two reductions becomes the shared state.
        if (! linked)
        {
            if (smoothers[1].reduction > smoothers[0].reduction)
                smoothers[0] = smoothers[1];
            linked = true;
        }
        reductions[0] = reductions[1] = run (smoothers[0], targets[0]);
        // This copy keeps channel 1 equal to the shared state, so both channels start from it when
        // link drops below 1.
        smoothers[1] = smoothers[0];
        return;
    }

    // Clearing the flag makes the next entry into full link choose the deeper smoother again.
    linked = false;
    for (int c = 0; c < n; ++c)
        reductions[c] = run (smoothers[c], targets[c]);
}
