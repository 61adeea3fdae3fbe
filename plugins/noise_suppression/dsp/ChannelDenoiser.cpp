// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/noise_suppression/dsp/ChannelDenoiser.h"

#include "kit/dsp/SignalGuard.h"

#include <algorithm>
#include <cmath>

namespace
{
// Frames go into the suppressor multiplied by this and the drive, and come back divided by both.
constexpr float fullScale = 32768.0f;
constexpr float lowCutFadeStep = 0.0020833334f; // 1/480: a switch fades in 10 ms
constexpr float sensitivityStep = 1.0292006f;   // 0.25 dB per frame
constexpr float minimumDrive = 0.001f;
// This is the per-sample one-pole coefficient for the dry gain. Its time constant is about 667
// samples, roughly 14 ms at 48 kHz.
constexpr float dryGainSmoothing = 0.0015f;

/** The suppressor's drive for a sensitivity gain: at least minimumDrive, and
    a NaN gain takes that floor too, so the drive is always finite. */
float driveFor (float sensitivityGain) noexcept
{
    return sensitivityGain > minimumDrive ? sensitivityGain : minimumDrive;
}

// A high-pass designed at a fixed 48 kHz, because the whole chain runs at 48 kHz whatever the host
// rate. Its numerator is symmetric, so b2 equals b0.
BiquadStage highPass (double hz, double q)
{
    constexpr double pi = 3.14159265358979323846;
    const double w = 2.0 * pi * hz / 48000.0;
    const double c = std::cos (w), s = std::sin (w);
    const double alpha = s / (2.0 * q);
    const double a0 = 1.0 + alpha;
    BiquadStage stage;
    stage.b0 = (float) ((1.0 + c) / 2.0 / a0);
    stage.b1 = (float) (-(1.0 + c) / a0);
    stage.b2 = stage.b0;
    stage.a1 = (float) (-2.0 * c / a0);
    stage.a2 = (float) ((1.0 - alpha) / a0);
    return stage;
}

// Only the coefficients are copied. The s1/s2 memory is kept, so a redesign does not clear the
// filter's state.
void setCoefficients (BiquadStage& target, const BiquadStage& source) noexcept
{
    target.b0 = source.b0;
    target.b1 = source.b1;
    target.b2 = source.b2;
    target.a1 = source.a1;
    target.a2 = source.a2;
}
} // namespace

// The state starts null. The deleter keeps the API pointer, so the state is destroyed through the
// same API that made it.
ChannelDenoiser::ChannelDenoiser (const SuppressorApi& api)
    : suppressor (api), state (nullptr, StateDeleter { &api })
{
}

ChannelDenoiser::~ChannelDenoiser() = default;

void ChannelDenoiser::prepare (double sampleRate)
{
    // A rate the plug-ins cannot serve (kv::servableRate) runs as 48 kHz. The
    // rate sizes the rate conversion's tables, so it must never be unbounded.
    hostRate = (int64_t) std::llrint (kv::servableRate (sampleRate));
    // At exactly 48 kHz the chain runs directly on host samples.
    resampling = hostRate != 48000;
    if (state == nullptr)
        state.reset (suppressor.create());
    dryDelay.assign ((size_t) dryDelaySamples, 0.0f);
    filterDirty = true;
    latency = dryDelaySamples;
    if (resampling)
    {
        designResampler();
        // With resampling, the dry delay is rescaled to host samples and the conversion delay is
        // added. At 96 kHz that is 2880 plus outDelay.
        latency = (int) (outDelay + std::llrint ((double) hostRate / 48000.0 * dryDelaySamples));
    }
    reset();
}

void ChannelDenoiser::reset()
{
    if (state != nullptr)
    {
        // The old state is destroyed before the new one is created.
        state.reset();
        state.reset (suppressor.create());
    }
    suppressorBroken = false;

    inFrame.fill (0.0f);
    outFrame.fill (0.0f);
    std::fill (dryDelay.begin(), dryDelay.end(), 0.0f);
    framePos = 0;
    dryPos = 0;

    stage1.s1 = stage1.s2 = stage2.s1 = stage2.s2 = 0.0f;
    // The fade and the dry gain start at their targets, so processing after a reset begins without
    // a ramp.
    lowCutMix = settings.lowCutOn ? 1.0f : 0.0f;
    dryGainNow = settings.dryGain;

    frameCount = 0;
    voiceRing.fill (0.0f);

    inputGain = driveFor (settings.sensitivityGain);
    // Filling the history means the two-frame-late outputGain starts equal to the input drive.
    gainHistory.fill (inputGain);
    outputGain = inputGain;

    std::fill (inRing.begin(), inRing.end(), 0.0f);
    std::fill (outRing.begin(), outRing.end(), 0.0f);
    inCount = outCount = 0;
}

namespace
{
size_t powerOfTwoAtLeast (int64_t n)
{
    size_t size = 1;
    while ((int64_t) size < n)
        size <<= 1;
    return size;
}
} // namespace

void ChannelDenoiser::designResampler()
{
    const double rate = (double) hostRate;
    // The anti-alias cutoff is 47% of the lower of the two rates. At 44.1 kHz it is about 20.7
    // kHz.
    const double cutoffHz = std::min (rate, 48000.0) * 0.5 * 0.94;
    const double gUp = cutoffHz / rate, gDown = cutoffHz / 48000.0;
    // The half-length grows as the normalised cutoff shrinks, never below 16 taps.
    const int hUp = std::max (16, (int) std::ceil (7.52 / gUp));
    const int hDown = std::max (16, (int) std::ceil (7.52 / gDown));
    designSincTable (upTable, gUp, hUp);
    designSincTable (downTable, gDown, hDown);

    // The power-of-two sizes let index & mask wrap the rings. The sizes leave margin beyond the
    // filter lengths.
    inRing.assign (powerOfTwoAtLeast (4 * hUp + 16), 0.0f);
    outRing.assign (powerOfTwoAtLeast (4 * hDown + 64), 0.0f);
    inMask = (int64_t) inRing.size() - 1;
    outMask = (int64_t) outRing.size() - 1;
    // This is how many host samples pass before output interpolation begins. It covers the down
    // filter's half-length in host samples plus the up filter's half-length.
    outDelay = (int64_t) std::ceil ((hDown + 2) * (rate / 48000.0) + hUp) + 1;
}

void ChannelDenoiser::setSettings (const DenoiserSettings& s) noexcept
{
    // NaN compares unequal to everything, so a NaN frequency counts as a change.
    if (! (s.lowCutHz == settings.lowCutHz) || s.slopeDbPerOct != settings.slopeDbPerOct)
        filterDirty = true;
    settings = s;
}

void ChannelDenoiser::designLowCut() noexcept
{
    // fmax/fmin turn a NaN frequency into the lower limit.
    const double hz = std::fmin (std::fmax ((double) settings.lowCutHz, 10.0), 200.0);
    // Below 24 dB/oct, one second-order Butterworth stage is used and stage2 gets the default
    // pass-through coefficients (b0 = 1). At 24, two stages use the fourth-order Butterworth Q
    // pair.
    if (settings.slopeDbPerOct < 24)
    {
        setCoefficients (stage1, highPass (hz, 0.7071067811865476));
        setCoefficients (stage2, BiquadStage {});
    }
    else
    {
        setCoefficients (stage1, highPass (hz, 0.541196100146197));
        setCoefficients (stage2, highPass (hz, 1.3065629648763766));
    }
}

void ChannelDenoiser::process (float* samples, int count) noexcept
{
    if (filterDirty)
    {
        // The design runs here rather than in setSettings, once per change and before the block's
        // samples.
        designLowCut();
        filterDirty = false;
    }
    dryGainTarget = settings.dryGain > 0.0f ? settings.dryGain : 0.0f; // a NaN gain counts as 0
    if (count < 1 || dryDelay.empty()) // not prepared yet
        return;

    if (resampling)
        processAtHostRate (samples, count);
    else
        for (int i = 0; i < count; ++i)
            samples[i] = processSample (samples[i]);
}

void ChannelDenoiser::processAtHostRate (float* samples, int count) noexcept
{
    // Positions come from the integer counters, never from accumulated
    // fractions, so the two rates cannot drift apart.
    const int64_t rate = hostRate;
    const int64_t hUp = upTable.halfTaps;
    for (int i = 0; i < count; ++i)
    {
        inRing[(size_t) (inCount & inMask)] = kv::safeSample (samples[i]);

        // A 48 kHz sample outCount sits at host position floor(rate × outCount / 48000). It is
        // made once hUp samples past that position have arrived. At 96 kHz, outCount 10 needs
        // inCount of at least 20 + hUp.
        while (inCount >= rate * outCount / 48000 + hUp)
        {
            const int64_t q = rate * outCount;
            const int64_t e = q / 48000;
            // frac lies in [0, 1).
            const double frac = double (q - e * 48000) / 48000.0;
            const float y = interpolatePolyphase (upTable, inRing.data(), e, frac, inMask);
            outRing[(size_t) (outCount & outMask)] = processSample (y);
            ++outCount;
        }

        float out = 0.0f;
        // The output lags the input by outDelay host samples, and is silent until then.
        const int64_t m = inCount - outDelay;
        if (m >= 0)
        {
            const int64_t q = m * 48000;
            // Host sample m sits at m × 48000 / rate in 48 kHz samples. That splits into an
            // integer index and a fraction.
            out = interpolatePolyphase (downTable, outRing.data(), q / rate, double (q % rate) / double (rate), outMask);
        }
        samples[i] = out;
        ++inCount;
    }
}

float ChannelDenoiser::processSample (float x) noexcept
{
    // A non-finite sample would poison the filters and the suppressor for
    // good, a huge one overflow them: both are taken as silence.
    x = kv::safeSample (x);

    const float h = stage2.process (stage1.process (x));

    const float fadeTarget = settings.lowCutOn ? 1.0f : 0.0f;
    if (lowCutMix < fadeTarget)
        lowCutMix = std::min (lowCutMix + lowCutFadeStep, fadeTarget);
    else if (lowCutMix > fadeTarget)
        lowCutMix = std::max (lowCutMix - lowCutFadeStep, fadeTarget);

    // With lowCutMix × depth at 1 this is the filtered signal h, and at 0 the raw input. At 0.5 it
    // is halfway between them.
    const float xl = x - lowCutMix * settings.depth * (x - h);

    // Reading before writing gives a delay of exactly dryDelaySamples.
    const float d = dryDelay[(size_t) dryPos];
    dryDelay[(size_t) dryPos] = xl;
    if (++dryPos == dryDelaySamples)
        dryPos = 0;

    inFrame[(size_t) framePos] = xl * fullScale * inputGain;
    // outFrame still holds the previous frame's output. Dividing by outputGain removes the drive
    // that output was made with.
    const float u = outFrame[(size_t) framePos] / (outputGain * fullScale);

    // The frame runs only after its last sample has been stored and the old output's last sample
    // read.
    if (++framePos == frameSize)
        runFrame();

    dryGainNow += (dryGainTarget - dryGainNow) * dryGainSmoothing;
    return dryGainNow * d + u;
}

void ChannelDenoiser::runFrame() noexcept
{
    framePos = 0;
    // Records the drive this frame was scaled by.
    gainHistory[frameCount % 4] = inputGain;

    float v = 0.0f;
    if (state != nullptr && ! suppressorBroken)
    {
        v = suppressor.processFrame (state.get(), outFrame.data(), inFrame.data());
        const bool finite = std::all_of (outFrame.begin(), outFrame.end(), [] (float s) { return std::isfinite (s); });
        if (! finite || ! std::isfinite (v))
        {
            // The suppressor's state has gone bad: start it afresh (in place,
            // no allocation) and let this frame be silent.
            outFrame.fill (0.0f);
            v = 0.0f;
            // If the restart fails, the channel gives no suppressor output until the next reset.
            suppressorBroken = ! suppressor.restart (state.get());
        }
    }

    // This uses the drive recorded two frames earlier. With unsigned wrap-around, frames 0 and 1
    // read slots 2 and 3, which reset filled.
    outputGain = gainHistory[(frameCount - 2u) % 4];
    voiceRing[frameCount % voiceRingSize] = v;
    ++frameCount;

    // The drive moves toward the target by 0.25 dB per frame and stops exactly at it.
    const float g = driveFor (settings.sensitivityGain);
    if (inputGain < g)
        inputGain = std::min (inputGain * sensitivityStep, g);
    else if (inputGain > g)
        inputGain = std::max (inputGain / sensitivityStep, g);
}
