// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

class AnalysisTap;

/** The analysis engine of the noise-suppression editor. Keeps the last 2048
    input and output samples the processor published, turns them into
    Hann-windowed 2048-point spectra, condenses those into 240 logarithmic
    bands from 20 Hz to 20 kHz, and keeps per band a displayed input and
    output level (tilted +3 dB per octave around 1 kHz, rising fast and
    falling 1.5 dB per tick) and a smoothed reduction (output minus input,
    -60 to +6 dB). Also sums the squared samples for the level meters.
    Allocates only in its constructor. [message thread] */
class SpectrumAnalyser
{
public:
    static constexpr int fftOrder = 11;
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int numBands = 240;
    static constexpr float floorDb = -120.0f;
    static constexpr float maxReductionDb = 6.0f;
    static constexpr float minReductionDb = -60.0f;

    using Bands = std::array<float, numBands>;

    /** Band table for 48 kHz, levels at -120 dB, reductions at 0. */
    SpectrumAnalyser();

    /** Rebuilds the band table for the rate (0 or less counts as 48 kHz);
        changes of less than 0.5 Hz are ignored. */
    void setSampleRate (double newSampleRate);
    double getSampleRate() const noexcept { return sampleRate; }

    /** Forgets all signal history; the band table stays. */
    void reset();

    /** Moves every pair pending in the tap into the analyser. When the tap's
        generation is not lastGeneration (the processor was prepared again),
        resets first, drops what is pending and remembers the generation. */
    void drainTap (AnalysisTap& tap, int& lastGeneration);

    /** Appends sample pairs to the rings and the level sums. */
    void pushSamples (const float* input, const float* output, int count);

    /** One display tick: analyses the newest 2048 samples when new ones came
        in, else lets the displayed levels sink by 1.5 dB. */
    void computeBands();

    /** The sums of squares and the sample count since the last call; clears
        them. */
    void takeLevelSums (double& inputSum, double& outputSum, int& count);

    /** Read-only results, index 0 = 20 Hz. */
    const Bands& getBandHz() const noexcept { return bandHz; }
    const Bands& getInputDb() const noexcept { return inputDb; }
    const Bands& getOutputDb() const noexcept { return outputDb; }
    const Bands& getReductionDb() const noexcept { return reductionDb; }

    /** The band table: centre in FFT bins, first and last FFT bin. */
    float getBandBin (int band) const noexcept { return bandBin[(size_t) band]; }
    int getBandLo (int band) const noexcept { return bandLo[(size_t) band]; }
    int getBandHi (int band) const noexcept { return bandHi[(size_t) band]; }

private:
    void buildBandTable (double rate);
    void analyseFrame (const std::array<float, fftSize>& ring, std::array<float, fftSize>& spectrum);
    void bandPower (const std::array<float, fftSize>& spectrum, Bands& power) const;

    juce::dsp::FFT fft { fftOrder };
    juce::dsp::WindowingFunction<float> window { (size_t) fftSize, juce::dsp::WindowingFunction<float>::hann, false };
    double sampleRate = 48000.0;

    std::array<float, fftSize> inputRing {}, outputRing {};
    int writePos = 0;
    std::array<float, 2 * fftSize> fftBuffer {};
    std::array<float, fftSize> inputSpectrum {}, outputSpectrum {};

    Bands bandHz {}, bandBin {};
    std::array<int, numBands> bandLo {}, bandHi {};

    Bands inputPower {}, outputPower {};
    Bands inputDb {}, outputDb {}, reductionDb {};

    double inputSumSq = 0.0, outputSumSq = 0.0;
    int levelCount = 0;
    int pendingSamples = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumAnalyser)
};
