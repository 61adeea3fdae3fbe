// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

enum class HoldStage : std::int32_t
{
    idle = 0,
    holding = 1,
    released = 2
};

/** One channel's reduction smoothing: a hold stage that delays every rise of
    the reduction by the hold length (with a 2 dB hysteresis after a hold has
    run out), then an attack/release follower. All values in dB. A memory
    that is not a finite number (or beyond 1e6 dB) is not kept: the next
    target replaces it. */
class GainSmoother
{
public:
    /** Stores the sample rate and settles everything at 0 dB. [audio thread, prepareToPlay] */
    void prepare (double sampleRate) noexcept;

    /** The follower's time constants in ms (0.005 ms at least). [audio thread] */
    void setTimes (float releaseMs, float attackMs) noexcept;
    /** The hold time in ms; a running countdown is shortened to fit. [audio thread] */
    void setHold (float holdMs) noexcept;

    /** The hold stage: the held reduction for a target reduction. [audio thread] */
    float hold (float target) noexcept;
    /** The follower: the smoothed reduction for a held reduction. [audio thread] */
    float follow (float held) noexcept;
    /** Jumps straight to a target (warm-up after a prepare). [audio thread] */
    float jumpTo (float target) noexcept;

    int getHoldLength() const noexcept { return holdLength; }

    // Hold half.
    float held = 0.0f;
    float tracked = 0.0f;
    HoldStage stage = HoldStage::idle;
    // Follower half.
    float reduction = 0.0f;

private:
    static constexpr float hysteresisDb = 2.0f;
    /** Far beyond any reduction the gain law gives (at most the range). */
    static constexpr float maxReductionDb = 1.0e6f;

    double holdSampleRate = 0.0;
    float holdMs = 50.0f;
    float trackerFactor = 0.0f;
    int holdLength = 0;
    int countdown = 0;

    double followSampleRate = 0.0;
    float releaseMs = 200.0f;
    float attackMs = 2.0f;
    float releaseFactor = 0.0f;
    float attackFactor = 0.0f;
};
