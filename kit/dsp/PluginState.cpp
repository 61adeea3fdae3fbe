// SPDX-License-Identifier: GPL-3.0-or-later
#include "kit/dsp/PluginState.h"

namespace kv
{
juce::ValueTree parameterStateFromXml (const juce::XmlElement& xml, juce::AudioProcessorValueTreeState& parameters)
{
    // A missing entry would not do: the value tree state resets a parameter
    // without one to its default.
    auto state = juce::ValueTree::fromXml (xml);
    static const juce::Identifier idKey ("id"), valueKey ("value");
    // Walking backwards lets removeChild drop an entry without shifting the ones still to visit.
    for (int i = state.getNumChildren(); --i >= 0;)
    {
        auto child = state.getChild (i);
        float value = 0.0f;
        // Entries without a value, or whose value parses as a number, are kept unchanged.
        if (! child.hasProperty (valueKey) || parseStrictNumber (child.getProperty (valueKey).toString(), value))
            continue;
        // An unknown id has no raw value, so its entry is removed.
        if (auto* current = parameters.getRawParameterValue (child.getProperty (idKey).toString()))
            child.setProperty (valueKey, current->load(), nullptr);
        else
            state.removeChild (i, nullptr);
    }
    return state;
}

void snapParametersToLegalValues (juce::AudioProcessor& processor)
{
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
        {
            const float v = ranged->getValue();
            // The round trip through the parameter's own range yields its nearest legal normalised
            // value: a switch at 0.63 comes back as 1.
            const float s = ranged->convertTo0to1 (ranged->convertFrom0to1 (v));
            // Only parameters that change are sent, so a legal state notifies the host of nothing.
            if (s != v)
                ranged->setValueNotifyingHost (s);
        }
}

bool isMonoOrStereoInOut (const juce::AudioProcessor::BusesLayout& layouts)
{
    // Mono to mono and stereo to stereo pass; mono in with stereo out, or any other set, fails.
    const auto in = layouts.getMainInputChannelSet();
    return in == layouts.getMainOutputChannelSet()
           && (in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo());
}
} // namespace kv
