// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <vector>

/** What the processor shows its editor: mono mixes of the input (delayed by
    the plug-in latency, so it lines up with the output) and of the processed
    output in a lock-free FIFO, two peaks, and the current sample rate and
    latency. One writer (the audio thread), one reader (the message thread). */
class AnalysisTap
{
public:
    static constexpr int fifoSize = 32768;

    /** Sizes the delay line and scratch buffers, clears the peaks, publishes
        rate and latency and bumps the generation. Leaves the FIFO alone: the
        reader discards what is pending when it sees the new generation.
        Allocates. [audio thread, prepareToPlay] */
    void prepare (double newSampleRate, int newLatency, int maxChunk);

    /** Mixes the chunk's input to mono and runs it through the latency delay
        into the input scratch. Runs whether or not an editor is open.
        [audio thread] */
    void captureInput (const juce::AudioBuffer<float>& buffer, int start, int count, int channels) noexcept;

    /** Raise the input or output peak from the chunk. [audio thread] */
    void captureInputPeak (const juce::AudioBuffer<float>& buffer, int start, int count, int channels) noexcept;
    void captureOutputPeak (const juce::AudioBuffer<float>& buffer, int start, int count, int channels) noexcept;

    /** Mixes the processed chunk to mono and writes it, paired with the
        delayed input mix, into the FIFO; what does not fit is dropped for
        both. [audio thread] */
    void pushOutput (const juce::AudioBuffer<float>& buffer, int start, int count, int channels) noexcept;

    juce::AbstractFifo fifo { fifoSize };
    /** Slot k of both rings belongs to the same moment. Read only in the
        regions fifo.prepareToRead hands out. [message thread reads] */
    std::array<float, fifoSize> inputRing {}, outputRing {};

    std::atomic<bool> editorOpen { false };
    std::atomic<float> inputPeak { 0.0f }, outputPeak { 0.0f };
    std::atomic<double> sampleRate { 0.0 };
    std::atomic<int> latency { 0 };
    std::atomic<int> generation { 0 };

private:
    static void raisePeak (std::atomic<float>& peak, const juce::AudioBuffer<float>& buffer, int start, int count,
                           int channels) noexcept;
    int usable (int count) const noexcept;

    std::vector<float> inputDelay;
    int delayPos = 0;
    std::vector<float> scratchIn, scratchOut;
};

/** The voice probability of every suppressor frame of the first channel,
    from the audio thread to the editor. */
struct VoiceActivityFifo
{
    static constexpr int size = 1024;

    juce::AbstractFifo fifo { size };
    std::array<float, size> values {};
};
