// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/noise_suppression/processor/NoiseSuppressorParameters.h"

#include <cmath>

// The map from blend to dB is linear: 0 % gives -50 dB, the default 25 % gives -40 dB and 100 %
// gives -10 dB. Values outside the range are clamped first.
float dryBlendToDb (float percent) noexcept
{
    return juce::jlimit (0.0f, 100.0f, percent) * 40.0f / 100.0f - 50.0f;
}

float dryBlendToGain (float percent) noexcept
{
    // The negated comparison also catches NaN, so a NaN blend gives a dry gain of 0, the same as
    // Off.
    if (! (percent > 0.0f))
        return 0.0f;
    const float db = dryBlendToDb (percent);
    // The gain is 10 to the power of dB / 20. For example, 25 % is -40 dB, which gives 0.01.
    return db <= -100.0f ? 0.0f : std::pow (10.0f, db * 0.05f);
}

juce::String dryBlendToText (float percent, int)
{
    if (percent <= 0.0f)
        return "Off";
    return juce::String (dryBlendToDb (percent), 1) + " dB";
}

juce::String sensitivityToText (float db, int)
{
    // The sensitivity range starts at 0 dB, so the fixed "+" prefix fits every value the parameter
    // can hold. For example, 6.5 reads "+6.5 dB".
    return "+" + juce::String (db, 1) + " dB";
}

// The parameters are added in this order, which is the order the host sees them in.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    using Float = juce::AudioParameterFloat;
    using Attributes = juce::AudioParameterFloatAttributes;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // The stored value is the percentage. The dB text the host shows comes from dryBlendToText.
    layout.add (std::make_unique<Float> (juce::ParameterID { "dryBlend", 1 }, "Dry Blend",
                                         juce::NormalisableRange<float> (0.0f, 100.0f, 0.1f), 25.0f,
                                         Attributes().withStringFromValueFunction (dryBlendToText)));
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "lowCutOn", 1 }, "Low Cut", false));
    layout.add (std::make_unique<Float> (juce::ParameterID { "lowCutHz", 1 }, "Low Cut Frequency",
                                         juce::NormalisableRange<float> (20.0f, 80.0f, 1.0f), 60.0f,
                                         Attributes().withLabel ("Hz")));
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "lowCutSlope", 1 }, "Low Cut Slope",
                                                              juce::StringArray { "12 dB/oct", "24 dB/oct" }, 0));
    layout.add (std::make_unique<Float> (juce::ParameterID { "lowCutDepth", 1 }, "Low Cut Depth",
                                         juce::NormalisableRange<float> (0.0f, 100.0f, 1.0f), 100.0f,
                                         Attributes().withLabel ("%")));
    layout.add (std::make_unique<Float> (juce::ParameterID { "sensitivity", 1 }, "Sensitivity",
                                         juce::NormalisableRange<float> (0.0f, 18.0f, 0.5f), 0.0f,
                                         Attributes().withStringFromValueFunction (sensitivityToText)));
    return layout;
}

// The values arrive as raw parameter floats, so the bool and the two-entry choice are decoded with
// a 0.5 threshold. Depth is scaled from 0 to 100 % down to 0 to 1.
DenoiserSettings makeDenoiserSettings (const RawDenoiserValues& raw) noexcept
{
    DenoiserSettings s;
    s.dryGain = dryBlendToGain (raw.dryBlend);
    s.lowCutOn = raw.lowCutOn > 0.5f;
    s.lowCutHz = raw.lowCutHz;
    s.slopeDbPerOct = raw.lowCutSlope > 0.5f ? 24 : 12;
    s.depth = raw.lowCutDepth / 100.0f;
    // Sensitivity in dB becomes a linear gain, so 6 dB gives about 1.995 and 0 dB gives 1.
    s.sensitivityGain = raw.sensitivity <= -100.0f ? 0.0f : std::pow (10.0f, raw.sensitivity * 0.05f);
    return s;
}
