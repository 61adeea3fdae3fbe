// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace korvale::host
{
/** A whole audio file in memory. */
struct AudioFileData
{
    juce::AudioBuffer<float> audio;
    double sampleRate = 0.0;
};

/** Reads a WAV file completely. Returns false (and sets error) when the file
    cannot be opened or read. [any thread] */
bool readWavFile (const juce::File& file, AudioFileData& result, juce::String& error);

/** Writes the buffer as 32-bit float WAV, so that the samples the plug-in
    produced reach the file unchanged. [any thread] */
bool writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate,
                   juce::String& error);
} // namespace korvale::host
