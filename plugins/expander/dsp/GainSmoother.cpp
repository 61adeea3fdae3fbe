// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/expander/dsp/GainSmoother.h"

#include <algorithm>
#include <cmath>

static float timeConstantFactor (float ms, double sampleRate) noexcept
{
    // This is the one-pole coefficient exp(-1 / samples). 2 ms at 48 kHz is 96 samples, giving
    // about 0.9896. The 0.005 ms floor keeps the divisor above zero.
    return (float) std::exp (-1.0 / ((double) std::max (0.005f, ms) * 0.001 * sampleRate));
}

void GainSmoother::prepare (double sampleRate) noexcept
{
    holdSampleRate = sampleRate;
    // The tracker's time constant is 50 ms. The factor stays 0 until a positive rate is known.
    trackerFactor = sampleRate > 0.0 ? (float) std::exp (-1.0 / (0.05 * sampleRate)) : 0.0f;
    held = tracked = 0.0f;
    countdown = 0;
    stage = HoldStage::idle;
    // The stored hold time is applied again at the new rate. At this point the countdown is
    // already 0, so it stays 0.
    setHold (holdMs);

    followSampleRate = sampleRate;
    setTimes (releaseMs, attackMs);
    reduction = 0.0f;
}

void GainSmoother::setTimes (float release, float attack) noexcept
{
    releaseMs = release;
    attackMs = attack;
    if (followSampleRate > 0.0)
    {
        releaseFactor = timeConstantFactor (releaseMs, followSampleRate);
        attackFactor = timeConstantFactor (attackMs, followSampleRate);
    }
}

void GainSmoother::setHold (float ms) noexcept
{
    holdMs = ms;
    // The hold is counted in samples and rounded. 50 ms at 48 kHz is 2400 samples; a negative time
    // counts as 0.
    holdLength = holdSampleRate > 0.0 ? (int) ((double) std::max (ms, 0.0f) * 0.001 * holdSampleRate + 0.5) : 0;
    countdown = std::min (countdown, holdLength);
}

float GainSmoother::hold (float x) noexcept
{
    // With no hold, the target passes straight through and the stage is chosen by the same 2 dB
    // rule jumpTo uses.
    if (holdLength == 0)
    {
        held = tracked = x;
        stage = x < hysteresisDb ? HoldStage::idle : HoldStage::released;
        return x;
    }

    switch (stage)
    {
        // The comparisons are written so that a held or tracked value that is
        // not a number gives way to the target at once.
        case HoldStage::idle:
            // A target that is not above the held value, meaning a falling reduction, passes at
            // once. Only rises are delayed.
            if (! (x > held))
            {
                held = x;
                return x;
            }
            stage = HoldStage::holding;
            // A rise starts the countdown and falls through, so this sample is already counted.
            countdown = holdLength;
            [[fallthrough]];

        case HoldStage::holding:
            if (! (x > held))
            {
                stage = HoldStage::idle;
                held = x;
                return x;
            }
            // While the count runs the old value is returned, so a rise that persists appears
            // holdLength samples late.
            if (countdown > 0)
            {
                --countdown;
                return held;
            }
            stage = HoldStage::released;
            tracked = x;
            held = x;
            return x;

        case HoldStage::released:
            held = x;
            // Once released, later rises pass without a new hold. This lasts while the target
            // stays no more than 2 dB below the slowly tracked value: tracked at 20 and a target
            // of 17 goes idle, and the next rise is held again.
            if (! (x >= tracked - hysteresisDb && tracked >= -maxReductionDb))
                stage = HoldStage::idle;
            else
                tracked = (tracked - x) * trackerFactor + x;
            return x;
    }
    return x;
}

float GainSmoother::follow (float x) noexcept
{
    // A growing reduction means closing, so it uses the release factor. A shrinking one uses the
    // attack factor.
    const float factor = x > reduction ? releaseFactor : attackFactor;
    reduction = (reduction - x) * factor + x;
    // Tiny leftovers snap to exactly 0 once the target is 0, so reductionToGain returns exactly 1.
    if (reduction < 1.0e-6f && x <= 0.0f)
        reduction = 0.0f;
    else if (! (std::fabs (reduction) <= maxReductionDb))
        reduction = std::fabs (x) <= maxReductionDb ? x : 0.0f; // a memory gone bad takes the target (NaN too)
    return reduction;
}

float GainSmoother::jumpTo (float t) noexcept
{
    // The stage follows the same rule as hold does without a hold length.
    held = tracked = t;
    countdown = 0;
    stage = t < hysteresisDb ? HoldStage::idle : HoldStage::released;
    reduction = t;
    return t;
}
