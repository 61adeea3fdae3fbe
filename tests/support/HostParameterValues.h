// SPDX-License-Identifier: GPL-3.0-or-later
// Normalised parameter values outside 0 .. 1 as a careless or hostile host
// sends them through the VST3 parameter queue, and how JUCE's VST3 wrapper
// hands them to a parameter.
//
// Which layer does what: the wrapper as our bundles carry it
// (cmake/patches/juce_VST3_Wrapper.patch) drops NaN and +-inf at its entry
// points, so through the bundles they change nothing (tests/vst3_raw); the
// processors' own guard (kv::FiniteParameter) keeps the last finite value for
// any wrapper that lets one through; and the processor-level tests here set
// values the way the unpatched wrapper passed them on (narrowed to float and
// clamped by the parameter, so that +inf acts as 1 there, while NaN passes
// the clamp and is left to the guard).
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace kvtest
{
struct HostParameterValue
{
    const char* name;
    double normalised;
    /** The value in 0 .. 1 it must act as (JUCE's parameters clamp it to
        that), or none: it must change nothing at all. */
    std::optional<double> actsAs;
};

inline const std::vector<HostParameterValue>& hostileParameterValues()
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    static const std::vector<HostParameterValue> values {
        { "NaN", nan, std::nullopt }, { "-NaN", -nan, std::nullopt }, { "+inf", inf, 1.0 },
        { "-inf", -inf, 0.0 },        { "1e300", 1.0e300, 1.0 },      { "-1e300", -1.0e300, 0.0 },
        { "2", 2.0, 1.0 },            { "-1", -1.0, 0.0 },
    };
    return values;
}

/** The processor's parameter with that ID (its own or a kit switch), or null. */
inline juce::AudioProcessorParameter* parameterWithId (juce::AudioProcessor& processor, const juce::String& id)
{
    for (auto* parameter : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            if (withId->getParameterID() == id)
                return parameter;
    return nullptr;
}

/** A value from the host's parameter queue, as JUCE's VST3 wrapper passes it
    on: narrowed to float, set (telling the listeners) unless it equals the
    parameter's current value. */
inline void sendFromHost (juce::AudioProcessorParameter& parameter, double normalised)
{
    const auto value = (float) normalised;
    if (parameter.getValue() != value)
        parameter.setValueNotifyingHost (value);
}
/** Expects every sample of out to be finite and within the tolerance of the
    reference's (two buffers of the same shape); reports the first fault of
    each channel. */
inline void expectSameRender (const juce::AudioBuffer<float>& out, const juce::AudioBuffer<float>& reference, float tolerance,
                              const std::string& where)
{
    ASSERT_EQ (out.getNumChannels(), reference.getNumChannels()) << where;
    ASSERT_EQ (out.getNumSamples(), reference.getNumSamples()) << where;
    for (int c = 0; c < out.getNumChannels(); ++c)
        for (int i = 0; i < out.getNumSamples(); ++i)
        {
            const float y = out.getSample (c, i), r = reference.getSample (c, i);
            if (! std::isfinite (y) || ! (std::fabs (y - r) <= tolerance))
            {
                ADD_FAILURE() << where << ", channel " << c << ": sample " << i << " is " << y << " instead of " << r;
                break;
            }
        }
}
inline void expectFinite (const juce::AudioBuffer<float>& out, const std::string& where)
{
    expectSameRender (out, out, 0.0f, where);
}

/** Whether any sample of two buffers of the same shape differs. */
inline bool rendersDiffer (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample (c, i) != b.getSample (c, i))
                return true;
    return false;
}

/** Renders input through a prepared processor in 480-sample blocks; when
    value is given, the host sends it for parameter at 100 ms and 0.5 at
    250 ms (0.5 alone when it is not). */
inline juce::AudioBuffer<float> renderWithHostValue (juce::AudioProcessor& processor, juce::AudioProcessorParameter& parameter,
                                                     const juce::AudioBuffer<float>& input, std::optional<double> value)
{
    constexpr int badAt = 4800, backAt = 12000, blockSize = 480;
    auto buffer = input;
    juce::MidiBuffer midi;
    for (int start = 0; start + blockSize <= buffer.getNumSamples(); start += blockSize)
    {
        if (start == badAt && value.has_value())
            sendFromHost (parameter, *value);
        if (start == backAt)
            sendFromHost (parameter, 0.5);
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, blockSize);
        processor.processBlock (block, midi);
    }
    return buffer;
}

/** For one parameter: the run without a value, with 0 and with 1 (which must
    differ somewhere, or the run shows nothing), and every hostile value, whose
    run must be finite and the run of the value it acts as. render (value)
    renders a fresh processor with renderWithHostValue. */
inline void expectHostValuesActAsTheyShould (const std::string& id,
                                             const std::function<juce::AudioBuffer<float> (std::optional<double>)>& render)
{
    const auto untouched = render (std::nullopt);
    const auto atZero = render (0.0);
    const auto atOne = render (1.0);
    EXPECT_TRUE (rendersDiffer (untouched, atZero) || rendersDiffer (untouched, atOne)) << id << " makes no difference in this run";
    for (const auto& v : hostileParameterValues())
    {
        const auto& reference = ! v.actsAs.has_value() ? untouched : (*v.actsAs == 0.0 ? atZero : atOne);
        expectSameRender (render (v.normalised), reference, 1.0e-6f, id + " at " + v.name);
    }
}
} // namespace kvtest
