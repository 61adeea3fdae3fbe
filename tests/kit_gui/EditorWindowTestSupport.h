// SPDX-License-Identifier: GPL-3.0-or-later
// For tests of a built bundle's editor in a real window on a virtual X
// display (xvfb-run), loaded through our host tool's VST3 hosting while an
// audio thread runs: screenshots and mouse input through the X server (so
// they show and do what a user would), and the message loop in steps.
#pragma once

#include "ReviewImage.h"

#include "tools/vst3host/PluginHost.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace kvtest
{
/** Opens our own connection to the virtual display, for screenshots and for
    mouse input through the server (XTest); the atoms a window manager would
    have made exist from the program's start (WindowTestSupport.h). False
    when there is no display. [message thread] */
bool connectToDisplay();

/** What the X server shows in the component's window, as a JUCE image the
    component's size; invalid when the server gives none. [message thread] */
juce::Image grabWindow (juce::Component& window);

/** Moves the server's mouse pointer to a position in the component's
    window; presses or releases the left button. [message thread] */
void moveMouseTo (juce::Component& window, juce::Point<int> position);
void setMouseButton (bool down);

/** How many colours a grid of every third pixel holds. */
int distinctColours (const juce::Image& image);

/** Runs the message loop until the step function returns false; the step
    runs every 100 ms, counting from 0. Once per process: a stopped loop does
    not run again. [message thread] */
void runSteps (std::function<bool (int)> step);

/** The plug-in's editor, in a window of its own with a title bar; null when
    the plug-in gives none. [message thread] */
std::unique_ptr<juce::AudioProcessorEditor> openEditorWindow (juce::AudioProcessor& plugin);

/** JUCE's GUI classes, a host for the bundle, and an audio thread feeding
    it stereo blocks in real time (one every 10 ms) until stopped. */
class BundleEditorWindowTest : public ::testing::Test
{
protected:
    /** Starts the audio thread; fill writes each block before the plug-in
        processes it. */
    void startAudio (int blockSize, std::function<void (juce::AudioBuffer<float>&)> fill);
    void stopAudio();

    void TearDown() override { stopAudio(); }

    juce::ScopedJuceInitialiser_GUI gui;
    korvale::host::PluginHost host;
    std::thread audio;
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
};
} // namespace kvtest
