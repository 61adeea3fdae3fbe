// SPDX-License-Identifier: GPL-3.0-or-later
// Small audio helpers shared by the tests and benchmarks.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace kvtest
{
/** Channel 0 of a WAV file, or an empty vector when it cannot be read. */
inline std::vector<float> readWavMono (const juce::File& file, double* sampleRate = nullptr)
{
    auto stream = file.createInputStream();
    if (stream == nullptr)
        return {};
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> buffer (1, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, (int) reader->lengthInSamples, 0, true, false);
    if (sampleRate != nullptr)
        *sampleRate = reader->sampleRate;
    return { buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples() };
}

inline juce::File testData (const char* name)
{
    return juce::File (KORVALE_TEST_DATA_DIR).getChildFile (name);
}

/** First and last sample of the speech in the noisy-speech example. */
inline std::pair<size_t, size_t> speechRegion()
{
    std::ifstream in (testData ("speech_region.txt").getFullPathName().toStdString());
    size_t first = 0, last = 0;
    in >> first >> last;
    return { first, last };
}

inline double rmsDb (const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += (double) x[i] * x[i];
    return 10.0 * std::log10 (std::max (sum / double (std::max<size_t> (to - from, 1)), 1.0e-24));
}

/** The lag (0 .. maxLag) at which b best matches a, by cross-correlation. */
inline int bestLag (const std::vector<float>& a, const std::vector<float>& b, int maxLag)
{
    int best = 0;
    double bestScore = -1.0e300;
    for (int lag = 0; lag <= maxLag; ++lag)
    {
        double score = 0.0;
        for (size_t i = 0; i + (size_t) lag < b.size() && i < a.size(); ++i)
            score += (double) a[i] * b[i + (size_t) lag];
        if (score > bestScore)
        {
            bestScore = score;
            best = lag;
        }
    }
    return best;
}
} // namespace kvtest
