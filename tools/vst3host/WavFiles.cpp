// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/vst3host/WavFiles.h"

namespace korvale::host
{
bool readWavFile (const juce::File& file, AudioFileData& result, juce::String& error)
{
    juce::WavAudioFormat wav;
    auto stream = file.createInputStream();
    if (stream == nullptr)
    {
        error = "cannot open " + file.getFullPathName();
        return false;
    }
    // The reader takes ownership of the stream, and because the second argument is true it also
    // deletes the stream when the file is not a WAV file.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));
    if (reader == nullptr)
    {
        error = "not a WAV file: " + file.getFullPathName();
        return false;
    }
    const auto length = reader->lengthInSamples;
    // AudioBuffer sizes are int, so longer files are rejected here rather than truncated by the
    // casts below, as are files with no channels.
    if (length < 0 || length > std::numeric_limits<int>::max() || reader->numChannels < 1)
    {
        error = "unsupported WAV file: " + file.getFullPathName();
        return false;
    }
    result.sampleRate = reader->sampleRate;
    result.audio.setSize ((int) reader->numChannels, (int) length);
    // Reads every sample from the file's start into the buffer's start.
    if (! reader->read (&result.audio, 0, (int) length, 0, true, true))
    {
        error = "cannot read " + file.getFullPathName();
        return false;
    }
    return true;
}

bool writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate,
                   juce::String& error)
{
    // JUCE's file output stream appends to an existing file, so the old file is deleted first to
    // avoid leaving stale bytes.
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
    {
        error = "cannot write " + file.getFullPathName();
        return false;
    }
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), 32, {}, 0));
    if (writer == nullptr)
    {
        error = "cannot write WAV " + file.getFullPathName();
        return false;
    }
    // The stream is released only after the writer exists, so on failure the unique_ptr still
    // frees it.
    stream.release(); // the writer owns it now
    if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
    {
        error = "cannot write " + file.getFullPathName();
        return false;
    }
    return true;
}
} // namespace korvale::host
