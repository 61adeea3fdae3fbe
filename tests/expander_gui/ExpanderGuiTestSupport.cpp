// SPDX-License-Identifier: GPL-3.0-or-later
#include "ExpanderGuiTestSupport.h"

#include <cmath>

namespace xpdtest
{
// Uses the same position and the same time for both the event and the mouse-down, with the
// component as both event and originating component. This builds a fresh single-point event rather
// than a drag with a distinct start.
juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position, bool pressed, int clicks)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                             pressed ? juce::ModifierKeys::leftButtonModifier : juce::ModifierKeys(),
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, now, position, now, clicks, false);
}

// Mean square is half the peak squared, as for a sine: -20 dB gives a peak of 0.1 and a mean
// square of 0.005.
MeterFrame frameOf (float inputDb, float outputDb, float reductionDb)
{
    MeterFrame f;
    f.peakIn = std::pow (10.0f, inputDb / 20.0f);
    f.peakOut = std::pow (10.0f, outputDb / 20.0f);
    f.meanSquareIn = f.peakIn * f.peakIn * 0.5f;
    f.meanSquareOut = f.peakOut * f.peakOut * 0.5f;
    f.maxReductionDb = reductionDb;
    return f;
}

// Each test gets its own randomly named presets folder. The override is set before the processor
// is created so that the processor uses that folder from the start.
void ProcessorFixture::SetUp()
{
    kvtest::FreshPaletteTest::SetUp();
    folder = kvtest::scratchFolder().getChildFile ("presets_" + juce::String (juce::Random::getSystemRandom().nextInt (1 << 30)));
    folder.createDirectory();
    korvale::UserPresets::setPresetsFolderOverride (folder);
    processor = std::make_unique<ExpanderProcessor>();
}

// Destroys the processor before clearing the override and deleting the folder it may still refer
// to.
void ProcessorFixture::TearDown()
{
    processor.reset();
    korvale::UserPresets::setPresetsFolderOverride ({});
    folder.deleteRecursively();
    kvtest::FreshPaletteTest::TearDown();
}

// Takes a plain value and converts it to normalised form. A missing id fails the test and returns
// without setting anything.
void ProcessorFixture::set (const char* id, float plain)
{
    auto* parameter = processor->parameters.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

// Returns the plain value held by the parameter tree. The id must exist, because the returned
// pointer is not checked.
float ProcessorFixture::get (const char* id) const
{
    return processor->parameters.getRawParameterValue (id)->load();
}
} // namespace xpdtest
