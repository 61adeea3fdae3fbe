// SPDX-License-Identifier: GPL-3.0-or-later
// What the editor paint benchmarks share: images for JUCE's software
// renderer, the paint loop, and a main that runs the benchmarks with JUCE's
// GUI classes and a settings folder of the run's own.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace kvbench
{
/** A cleared ARGB image of the component's size that JUCE's software
    renderer draws into. */
inline juce::Image softwareImageFor (const juce::Component& component)
{
    return juce::Image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true, juce::SoftwareImageType());
}

/** The measured loop: the whole component painted into the image. */
inline void paintInto (juce::Component& component, juce::Image& image, benchmark::State& state)
{
    for (auto _ : state)
    {
        juce::Graphics g (image);
        component.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelData());
    }
}

/** A folder of this run in the system's temporary folder (named by the
    prefix and the time, not created here), and "KORVALE_SETTINGS_FILE"
    pointed at settings.xml inside it: the benchmark never reads or writes
    the user's real family settings. */
inline juce::File useOwnSettingsFolder (const juce::String& prefix)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile (prefix + juce::String (juce::Time::currentTimeMillis()));
    ::setenv ("KORVALE_SETTINGS_FILE", folder.getChildFile ("settings.xml").getFullPathName().toRawUTF8(), 1);
    return folder;
}

/** Runs the benchmarks the command line asks for while JUCE's GUI classes
    are up; 1 when the command line holds arguments it does not know. */
inline int runWithGui (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI gui;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
} // namespace kvbench
