// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/noise_suppression/processor/AnalysisTap.h"

#include <algorithm>
#include <cmath>

namespace
{
/** Mono mix of count samples from start into dest, the reciprocal of the
    channel count taken first. */
void mixToMono (const juce::AudioBuffer<float>& buffer, int start, int count, int channels, float* dest) noexcept
{
    // Channels past the buffer's own are ignored. If no channel is left, the destination is
    // zero-filled so that no samples from an earlier chunk remain in it.
    const int n = std::min (channels, buffer.getNumChannels());
    if (n <= 0)
    {
        std::fill (dest, dest + count, 0.0f);
        return;
    }
    // Each channel gets an equal weight. With 2 channels the scale is 0.5, so samples of 0.8 and
    // 0.4 mix to 0.6.
    const float scale = 1.0f / (float) n;
    for (int k = 0; k < count; ++k)
    {
        float sum = 0.0f;
        for (int c = 0; c < n; ++c)
            sum += buffer.getReadPointer (c)[start + k];
        dest[k] = scale * sum;
    }
}
} // namespace

void AnalysisTap::prepare (double newSampleRate, int newLatency, int maxChunk)
{
    // The delay line holds exactly newLatency samples. A latency of 0 or less leaves it empty, and
    // captureInput then passes the mono mix through undelayed.
    inputDelay.assign ((size_t) std::max (newLatency, 0), 0.0f);
    delayPos = 0;
    // Both scratch buffers get at least one slot, so data() points at storage even for a zero
    // maxChunk. Their size is also the cap that usable applies.
    scratchIn.assign ((size_t) std::max (maxChunk, 1), 0.0f);
    scratchOut.assign ((size_t) std::max (maxChunk, 1), 0.0f);

    // The peaks and the published values are all written before the generation is bumped. A reader
    // that sees the new generation then finds the new rate and latency already stored.
    inputPeak.exchange (0.0f);
    outputPeak.exchange (0.0f);
    latency.exchange (newLatency);
    sampleRate.exchange (newSampleRate);
    generation.fetch_add (1);
}

int AnalysisTap::usable (int count) const noexcept
{
    // Chunks never exceed the prepared maximum; a longer one is cut here
    // rather than overrunning the scratch buffers.
    return std::clamp (count, 0, (int) scratchIn.size());
}

void AnalysisTap::captureInput (const juce::AudioBuffer<float>& buffer, int start, int count, int channels) noexcept
{
    count = usable (count);
    if (count == 0)
        return;
    mixToMono (buffer, start, count, channels, scratchIn.data());
    if (inputDelay.empty())
        return;
    const int length = (int) inputDelay.size();
    // Each step swaps the incoming mix sample into the ring and hands out the sample stored there
    // one full lap earlier. With a length of 3, the inputs a, b, c, d come out as 0, 0, 0, a.
    for (int k = 0; k < count; ++k)
    {
        const float mix = scratchIn[(size_t) k];
        scratchIn[(size_t) k] = inputDelay[(size_t) delayPos];
        inputDelay[(size_t) delayPos] = mix;
        if (++delayPos == length)
            delayPos = 0;
    }
}

// The chunk's peak is the largest absolute minimum or maximum over the first channels. A buffer
// marked as cleared, or an empty chunk, contributes 0.
void AnalysisTap::raisePeak (std::atomic<float>& peak, const juce::AudioBuffer<float>& buffer, int start, int count,
                             int channels) noexcept
{
    float m = 0.0f;
    if (! buffer.hasBeenCleared() && count > 0)
    {
        const int n = std::min (channels, buffer.getNumChannels());
        for (int c = 0; c < n; ++c)
        {
            const auto range = juce::FloatVectorOperations::findMinAndMax (buffer.getReadPointer (c, start), count);
            m = std::max (m, std::max (std::abs (range.getStart()), std::abs (range.getEnd())));
        }
    }
    // The stored peak is only ever raised. If another store has already put a value of at least m
    // there, the loop stops without writing.
    float stored = peak.load();
    while (stored < m && ! peak.compare_exchange_weak (stored, m))
    {
    }
}

void AnalysisTap::captureInputPeak (const juce::AudioBuffer<float>& buffer, int start, int count, int channels) noexcept
{
    raisePeak (inputPeak, buffer, start, count, channels);
}

void AnalysisTap::captureOutputPeak (const juce::AudioBuffer<float>& buffer, int start, int count, int channels) noexcept
{
    raisePeak (outputPeak, buffer, start, count, channels);
}

// This reads the delayed input that captureInput left in scratchIn, so captureInput must run first
// for the same chunk with the same count. Otherwise the pairs in the two rings do not belong to
// the same moment.
void AnalysisTap::pushOutput (const juce::AudioBuffer<float>& buffer, int start, int count, int channels) noexcept
{
    count = usable (count);
    if (count == 0)
        return;
    mixToMono (buffer, start, count, channels, scratchOut.data());

    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    // When the FIFO has less free space than count, size1 + size2 is smaller than count. The rest
    // is dropped from both rings alike. For example, with 100 slots free and a chunk of 300, only
    // the first 100 pairs are written.
    fifo.prepareToWrite (count, start1, size1, start2, size2);
    std::copy_n (scratchIn.data(), size1, inputRing.data() + start1);
    std::copy_n (scratchOut.data(), size1, outputRing.data() + start1);
    std::copy_n (scratchIn.data() + size1, size2, inputRing.data() + start2);
    std::copy_n (scratchOut.data() + size1, size2, outputRing.data() + start2);
    fifo.finishedWrite (size1 + size2);
}
