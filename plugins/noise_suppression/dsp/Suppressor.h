// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

/** The neural suppressor as the channel denoiser sees it: RNNoise's C API,
    reached through a table so that tests can put a stand-in in its place.
    Frames are 480 samples at 48 kHz in 16-bit scale; the output of a frame
    belongs to the input of two frames earlier. */
struct SuppressorApi
{
    /** A new state, or null when none can be made. Allocates. */
    void* (*create)();
    /** Starts a state afresh without allocating; false when it cannot. */
    bool (*restart) (void* state);
    /** Denoises one frame; returns its voice probability (0 to 1). */
    float (*processFrame) (void* state, float* out, const float* in);
    void (*destroy) (void* state);
};

/** RNNoise with its built-in model. */
const SuppressorApi& rnnoiseSuppressor() noexcept;

inline constexpr int suppressorFrameSize = 480;
