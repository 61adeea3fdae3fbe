// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class AnalysisTap;
class SpectrumAnalyser;

namespace tavro_gui_test
{
/** A mouse event on the component at the position, as JUCE's mouse
    handling would deliver it (main mouse source, left button when pressed). */
juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position, bool pressed, int clicks = 1,
                          juce::Point<float> downPosition = {});

/** Hands mono input and output chunks to the tap the way the processor's
    audio thread does while an editor is open: input mix, both peaks and the
    paired FIFO write, in chunks of at most 1024 samples. */
void feedTap (AnalysisTap& tap, const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output);

/** A sine at 48 kHz. */
std::vector<float> sine (double hz, float amplitude, int count);

/** Feeds the analyser a speech-like picture: a rich input and an output
    with the low and high bands taken down, for the given number of ticks. */
void feedPicture (SpectrumAnalyser& analyser, int ticks);
} // namespace tavro_gui_test
