// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <utility>

namespace tavro_test
{
/** A WAV file from the build's test data folder. */
juce::File testDataFile (const char* name);

/** Reads a whole WAV file (fails the calling test when it cannot). */
juce::AudioBuffer<float> readWav (const juce::File& file, double* sampleRate = nullptr);

/** Writes a 32-bit float WAV file. */
void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate);

/** First and last sample of the speech in the noisy-speech example. */
std::pair<int, int> speechRegion();

/** RMS in dB of samples [from, to) of a channel (-200 for silence). */
double rmsDb (const juce::AudioBuffer<float>& audio, int channel, int from, int to);

/** The lag (0 .. maxLag) at which b best matches a: argmax over lag of the
    cross-correlation sum of a[n] * b[n + lag], n < length (b must hold
    length + maxLag samples). */
int bestLag (const float* a, const float* b, int length, int maxLag);
} // namespace tavro_test
