// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "plugins/noise_suppression/dsp/ChannelDenoiser.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The plug-in's own parameters, in the host's order. "bypass" and "listen"
    follow them (added by the kit). */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

/** Dry blend 0 to 100 % as -50 to -10 dB (clamped). [any thread] */
float dryBlendToDb (float percent) noexcept;
/** The linear dry gain: 0 when the blend is 0 or less. [any thread] */
float dryBlendToGain (float percent) noexcept;

/** "Off", or the blend in dB with one decimal ("-40.0 dB"). [any thread] */
juce::String dryBlendToText (float percent, int maximumLength);
/** "+" and the gain with one decimal ("+0.0 dB"). [any thread] */
juce::String sensitivityToText (float db, int maximumLength);

/** The raw parameter values one block's settings are made from. */
struct RawDenoiserValues
{
    float dryBlend, lowCutOn, lowCutHz, lowCutSlope, lowCutDepth, sensitivity;
};

/** One block's denoiser settings from the raw values. [audio thread] */
DenoiserSettings makeDenoiserSettings (const RawDenoiserValues& raw) noexcept;
