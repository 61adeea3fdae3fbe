// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>

/** One 5 ms metering window. */
struct MeterFrame
{
    float peakIn = 0.0f;         // linear
    float peakOut = 0.0f;        // linear, before the bypass crossfade and listen mix
    float meanSquareIn = 0.0f;
    float meanSquareOut = 0.0f;
    float maxReductionDb = 0.0f;
};

/** The audio thread's metering feed to the editor: a single-producer,
    single-consumer lock-free FIFO of frames plus a few atomics. */
class MeterFifo
{
public:
    static constexpr int capacity = 4096;

    /** Sets the window length for a sample rate, clears the pending window
        and announces the new preparation. [audio thread, prepareToPlay] */
    void prepare (double sampleRate) noexcept;

    /** Adds one sample's measurements; pushes a frame when the window is full
        (drops it when the FIFO is full). [audio thread] */
    void add (float peakIn, float peakOut, double powerIn, double powerOut, float reductionDb) noexcept;

    /** Takes up to maxFrames complete frames, oldest first; returns how many. [message thread] */
    int read (MeterFrame* destination, int maxFrames) noexcept;

    juce::AbstractFifo fifo { capacity };
    std::array<MeterFrame, capacity> frames {};
    std::atomic<bool> editorOpen { false };
    std::atomic<double> sampleRate { 0.0 };
    std::atomic<int> prepareCount { 0 };
    int windowSamples = 240;

private:
    int count = 0;
    MeterFrame building;
    double sumIn = 0.0;
    double sumOut = 0.0;
};
