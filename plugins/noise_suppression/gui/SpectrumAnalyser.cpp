// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/noise_suppression/gui/SpectrumAnalyser.h"

#include "plugins/noise_suppression/processor/AnalysisTap.h"

#include <algorithm>
#include <cmath>

namespace
{
/** Magnitude of a full-scale tone centred on a bin under the unnormalised
    2048-point Hann window: dividing by it turns magnitudes into amplitudes. */
constexpr float toneMagnitude = 512.0f;
// How far a displayed level sinks per computeBands call when nothing louder arrives.
constexpr float fallPerTickDb = 1.5f;
// Share of the gap a rising level closes per tick: -60 heading for -20 becomes -32.
constexpr float riseFraction = 0.7f;
// Share of the gap the smoothed reduction closes per analysed tick.
constexpr float reductionSmoothing = 0.35f;
// Bands whose untilted input is at or below this keep their previous reduction.
constexpr float silentInputDb = -100.0f;
} // namespace

SpectrumAnalyser::SpectrumAnalyser()
{
    inputDb.fill (floorDb);
    outputDb.fill (floorDb);
    buildBandTable (48000.0);
}

void SpectrumAnalyser::setSampleRate (double newSampleRate)
{
    // Written as a negated comparison so that NaN also falls back to 48 kHz.
    if (! (newSampleRate > 0.0))
        newSampleRate = 48000.0;
    // Compared against the rate of the current table, so after the constructor's 48 kHz a first
    // call with 48000 does nothing.
    if (std::abs (newSampleRate - sampleRate) < 0.5)
        return;
    buildBandTable (newSampleRate);
}

void SpectrumAnalyser::buildBandTable (double rate)
{
    sampleRate = rate;
    const double binHz = rate / fftSize;
    const double octaves = std::log2 (1000.0);
    // Example at 48 kHz: 240 bands over log2(1000), about 9.97 octaves, each reaching 0.0209
    // octave either side of its centre; with bins of 23.44 Hz, band 0 (20 Hz) gets lo 1 and hi 0,
    // an empty range, while band 239 (20 kHz) covers bins 842 to 865.
    const double half = octaves * 0.5 / (numBands - 1);

    for (int i = 0; i < numBands; ++i)
    {
        const auto b = (size_t) i;
        const double f = 20.0 * std::exp2 (i * octaves / (numBands - 1));
        bandHz[b] = (float) f;
        // Capped at 1023 so the interpolation in bandPower reads at most bin 1024, the Nyquist
        // bin, even when a band lies above half the rate.
        bandBin[b] = (float) std::min (f / binHz, 1023.0);
        bandLo[b] = (int) std::ceil (std::exp2 (-half) * f / binHz);
        bandHi[b] = (int) std::min (std::floor (std::exp2 (half) * f / binHz), 1024.0);
    }
}

void SpectrumAnalyser::reset()
{
    inputRing.fill (0.0f);
    outputRing.fill (0.0f);
    writePos = 0;
    inputDb.fill (floorDb);
    outputDb.fill (floorDb);
    reductionDb.fill (0.0f);
    inputSumSq = outputSumSq = 0.0;
    levelCount = 0;
    pendingSamples = 0;
}

void SpectrumAnalyser::drainTap (AnalysisTap& tap, int& lastGeneration)
{
    const int generation = tap.generation.load();

    // On a new generation everything ready in the fifo is discarded along with the history, so the
    // analysis restarts from empty rings.
    if (generation != lastGeneration)
    {
        lastGeneration = generation;
        reset();
        tap.fifo.finishedRead (tap.fifo.getNumReady());
    }

    const int ready = tap.fifo.getNumReady();
    if (ready <= 0)
        return;

    int start1, size1, start2, size2;
    // The ready region can wrap past the end of the tap's rings and then arrives as two blocks;
    // both rings share the indices, so input and output stay paired.
    tap.fifo.prepareToRead (ready, start1, size1, start2, size2);
    if (size1 > 0)
        pushSamples (tap.inputRing.data() + start1, tap.outputRing.data() + start1, size1);
    if (size2 > 0)
        pushSamples (tap.inputRing.data() + start2, tap.outputRing.data() + start2, size2);
    tap.fifo.finishedRead (size1 + size2);
}

void SpectrumAnalyser::pushSamples (const float* input, const float* output, int count)
{
    for (int k = 0; k < count; ++k)
    {
        const auto pos = (size_t) writePos;
        inputRing[pos] = input[k];
        outputRing[pos] = output[k];
        // fftSize is a power of two, so the mask wraps the index; writePos always points at the
        // oldest sample.
        writePos = (writePos + 1) & (fftSize - 1);
        inputSumSq += (double) input[k] * (double) input[k];
        outputSumSq += (double) output[k] * (double) output[k];
    }

    levelCount += std::max (count, 0);
    pendingSamples += std::max (count, 0);
}

void SpectrumAnalyser::takeLevelSums (double& inputSum, double& outputSum, int& count)
{
    inputSum = inputSumSq;
    outputSum = outputSumSq;
    count = levelCount;
    inputSumSq = outputSumSq = 0.0;
    levelCount = 0;
}

void SpectrumAnalyser::computeBands()
{
    // With nothing new, only the displayed levels sink; the reductions hold.
    if (pendingSamples < 1)
    {
        for (auto* levels : { &inputDb, &outputDb })
            for (auto& d : *levels)
                d = std::max (d - fallPerTickDb, floorDb);
        return;
    }

    // One analysis per tick however many samples came in, always on the newest 2048, which include
    // older ones when fewer arrived.
    pendingSamples = 0;
    analyseFrame (inputRing, inputSpectrum);
    analyseFrame (outputRing, outputSpectrum);
    bandPower (inputSpectrum, inputPower);
    bandPower (outputSpectrum, outputPower);

    // Levels keep the -120 dB floor here too: a silent band would otherwise
    // sink far below it and then jump back up on the next idle tick.
    const auto follow = [] (float& d, float e)
    {
        // Falling is limited to 1.5 dB per tick but never goes below the new value: -20 heading
        // for -60 becomes -21.5.
        if (e > d)
            d += (e - d) * riseFraction;
        else
            d = std::max ({ d - fallPerTickDb, e, floorDb });
    };

    for (size_t i = 0; i < (size_t) numBands; ++i)
    {
        // Zero at 1 kHz, +3 dB at 2 kHz, about -16.9 dB at 20 Hz and +13 dB at 20 kHz.
        const float tilt = 3.0f * std::log2 (bandHz[i] / 1000.0f);
        // The tiny offset keeps log10 finite for an all-zero band.
        const float in = 10.0f * std::log10 (inputPower[i] + 1e-20f);
        const float out = 10.0f * std::log10 (outputPower[i] + 1e-20f);

        follow (inputDb[i], in + tilt);
        follow (outputDb[i], out + tilt);

        if (in > silentInputDb)
        {
            // The tilt would cancel in the difference, so the untilted levels are used.
            const float r = out - in;
            const float clamped = r < minReductionDb ? minReductionDb : std::min (maxReductionDb, r);
            // Starting from 0 with a clamped -30 dB, one tick gives -10.5.
            reductionDb[i] += (clamped - reductionDb[i]) * reductionSmoothing;
        }
    }
}

void SpectrumAnalyser::analyseFrame (const std::array<float, fftSize>& ring, std::array<float, fftSize>& spectrum)
{
    // Starting at writePos unrolls the ring oldest first, so the frame is in time order.
    for (int j = 0; j < fftSize; ++j)
        fftBuffer[(size_t) j] = ring[(size_t) ((writePos + j) & (fftSize - 1))];
    // The transform works in a buffer of twice fftSize; only the first half carries samples, and
    // the rest is cleared of the last run.
    std::fill (fftBuffer.begin() + fftSize, fftBuffer.end(), 0.0f);

    window.multiplyWithWindowingTable (fftBuffer.data(), (size_t) fftSize);
    fft.performFrequencyOnlyForwardTransform (fftBuffer.data(), false);
    std::copy (fftBuffer.begin(), fftBuffer.begin() + fftSize, spectrum.begin());
}

void SpectrumAnalyser::bandPower (const std::array<float, fftSize>& spectrum, Bands& power) const
{
    const auto amplitudeSquared = [&spectrum] (int k)
    {
        const float v = spectrum[(size_t) k] / toneMagnitude;
        return v * v;
    };

    for (size_t i = 0; i < (size_t) numBands; ++i)
    {
        const int lo = bandLo[i], hi = bandHi[i];

        // A band that spans whole bins averages the squared amplitudes of those bins.
        if (hi >= lo)
        {
            double sum = 0.0;
            for (int k = lo; k <= hi; ++k)
                sum += amplitudeSquared (k);
            power[i] = (float) (sum / (hi - lo + 1));
        }
        else
        {
            // A narrower band interpolates between the two bins around its centre: band 0 at 48
            // kHz, centre 0.853, takes 0.147 of bin 0 and 0.853 of bin 1.
            const float p = bandBin[i];
            const int k = (int) p;
            const float t = p - (float) k;
            power[i] = (1.0f - t) * amplitudeSquared (k) + t * amplitudeSquared (k + 1);
        }
    }
}
