// SPDX-License-Identifier: GPL-3.0-or-later
#include "TavroTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tavro_test
{
// The folder comes from the KORVALE_TEST_DATA_DIR definition set by the build; nothing checks that
// the file exists until it is read.
juce::File testDataFile (const char* name) { return juce::File (KORVALE_TEST_DATA_DIR).getChildFile (name); }

juce::AudioBuffer<float> readWav (const juce::File& file, double* sampleRate)
{
    juce::WavAudioFormat wav;
    auto stream = file.createInputStream();
    // The stream is released into the reader, and with the final true argument JUCE deletes it
    // itself if no reader can be made, so it is never leaked.
    std::unique_ptr<juce::AudioFormatReader> reader (stream != nullptr ? wav.createReaderFor (stream.release(), true) : nullptr);
    if (reader == nullptr)
    {
        ADD_FAILURE() << "cannot read " << file.getFullPathName();
        // ADD_FAILURE does not stop the test, so the caller goes on with a buffer of zero channels
        // and samples.
        return {};
    }
    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    if (sampleRate != nullptr)
        *sampleRate = reader->sampleRate;
    return audio;
}

void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    // JUCE's createOutputStream appends to an existing file, so the old one is removed first.
    file.deleteFile();
    auto stream = file.createOutputStream();
    ASSERT_NE (stream, nullptr) << file.getFullPathName();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), 32, {}, 0));
    ASSERT_NE (writer, nullptr);
    // The writer owns the stream only once it exists, so the stream is released after that check.
    stream.release();
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
}

std::pair<int, int> speechRegion()
{
    const auto tokens = juce::StringArray::fromTokens (testDataFile ("speech_region.txt").loadFileAsString(), false);
    if (tokens.size() < 2)
    {
        ADD_FAILURE() << "no speech region";
        return { 0, 0 };
    }
    return { tokens[0].getIntValue(), tokens[1].getIntValue() };
}

double rmsDb (const juce::AudioBuffer<float>& audio, int channel, int from, int to)
{
    double sum = 0.0;
    const float* x = audio.getReadPointer (channel);
    for (int i = from; i < to; ++i)
        sum += (double) x[i] * x[i];
    const double mean = to > from ? sum / (to - from) : 0.0;
    // A full-scale sine has mean square 0.5, giving about -3.01 dB; an empty range (to <= from) or
    // all zeros gives the -200 floor rather than the log of zero.
    return mean > 0.0 ? 10.0 * std::log10 (mean) : -200.0;
}

int bestLag (const float* a, const float* b, int length, int maxLag)
{
    int best = 0;
    double bestSum = -1.0e300;
    for (int lag = 0; lag <= maxLag; ++lag)
    {
        double sum = 0.0;
        for (int n = 0; n < length; ++n)
            sum += (double) a[n] * b[n + lag];
        // Strict > keeps the smallest lag on ties, and because bestSum starts far below any real
        // sum, lag 0 is always taken first.
        if (sum > bestSum)
        {
            bestSum = sum;
            best = lag;
        }
    }
    return best;
}
} // namespace tavro_test
