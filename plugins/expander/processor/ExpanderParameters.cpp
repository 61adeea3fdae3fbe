// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/expander/processor/ExpanderParameters.h"

namespace
{
// One row per float parameter: its range and step, an optional skew centre, the default value and
// how the value is shown.
struct FloatSpec
{
    const char* id;
    const char* name;
    float start, end, interval;
    float centre; // 0: linear
    float defaultValue;
    int decimals; // -1: no fixed decimal places
    const char* suffix;
};

// Rows are in layout order. createExpanderLayout inserts the boolean detectorLowCut just before
// detectorLowCutHz, which gives the ten ids of expander_ids::all.
const FloatSpec floatSpecs[] = {
    { "threshold", "Threshold", -80.0f, 0.0f, 0.1f, 0.0f, -45.0f, 1, " dB" },
    { "ratio", "Ratio", 1.0f, 10.0f, 0.1f, 3.0f, 2.0f, 1, " : 1" },
    { "range", "Range", 0.0f, 60.0f, 0.1f, 0.0f, 12.0f, 1, " dB" },
    { "attack", "Attack", 0.1f, 50.0f, 0.01f, 5.0f, 2.0f, 2, " ms" },
    { "hold", "Hold", 0.0f, 500.0f, 1.0f, 80.0f, 50.0f, -1, " ms" },
    { "release", "Release", 10.0f, 2000.0f, 1.0f, 200.0f, 200.0f, -1, " ms" },
    { "knee", "Knee", 0.0f, 12.0f, 0.1f, 0.0f, 6.0f, 1, " dB" },
    { "detectorLowCutHz", "Detector Low Cut Frequency", 20.0f, 300.0f, 1.0f, 80.0f, 80.0f, -1, " Hz" },
    { "link", "Stereo Link", 0.0f, 100.0f, 1.0f, 0.0f, 100.0f, -1, " %" },
};

std::unique_ptr<juce::AudioParameterFloat> makeFloat (const FloatSpec& s)
{
    juce::NormalisableRange<float> range (s.start, s.end, s.interval);
    // Skews the range so that the centre value sits at normalised 0.5. Example: release spans 10
    // to 2000 ms, and 200 ms lands at the middle of the control.
    if (s.centre > 0.0f)
        range.setSkewForCentre (s.centre);

    const int decimals = s.decimals;
    const juce::String suffix (s.suffix);
    auto attributes = juce::AudioParameterFloatAttributes()
                          .withLabel (suffix)
                          .withStringFromValueFunction ([decimals, suffix] (float value, int) {
                              // With decimals -1, juce::String (float) picks the digits. Otherwise
                              // the count is fixed. Example: an attack of 2 shows as "2.00 ms".
                              return (decimals < 0 ? juce::String (value) : juce::String (value, decimals)) + suffix;
                          })
                          .withValueFromStringFunction ([] (const juce::String& text) { return text.getFloatValue(); });
    // Every id carries version hint 1.
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { s.id, 1 }, s.name, range, s.defaultValue,
                                                        attributes);
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createExpanderLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& s : floatSpecs)
    {
        // The switch defaults to on and is added just before the frequency it enables.
        if (juce::String (s.id) == "detectorLowCutHz")
            layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "detectorLowCut", 1 },
                                                                    "Detector Low Cut", true));
        layout.add (makeFloat (s));
    }
    return layout;
}
