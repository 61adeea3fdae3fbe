// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace kvtest
{
/** The folder of this test process: the settings file that
    "KORVALE_SETTINGS_FILE" names lies in it. Removed when the process ends. */
juce::File scratchFolder();

/** The settings file this process uses (inside the scratch folder). */
juce::File settingsFile();

/** The machine root of this process (the platform layer's test root):
    machine-wide files such as the update notice and the install record lie
    below it, never in the real system folders. */
juce::File machineRoot();

/** Deletes the lock file that writers of this settings file leave in the
    system's temporary folder. */
void removeLockFile (const juce::File& settingsFile);

/** Puts the palette back to the default form. */
void resetPalette();

/** A test that starts and ends with the default palette (it is global). */
class FreshPaletteTest : public ::testing::Test
{
protected:
    void SetUp() override { resetPalette(); }
    void TearDown() override { resetPalette(); }
};

/** The component rendered offscreen (createComponentSnapshot) over a filled
    background; also written as a PNG into the build folder for review. */
juce::Image render (juce::Component& component, const juce::String& pngName, juce::Colour background);

/** True when two colours differ by at most the tolerance in every channel
    (alpha ignored; rendered images are opaque). */
bool nearWithin (juce::Colour actual, juce::Colour expected, int tolerance);
inline bool near (juce::Colour actual, juce::Colour expected) { return nearWithin (actual, expected, 6); }

/** The colour that a fill of this colour gives over the background. */
juce::Colour over (juce::Colour fill, juce::Colour background);

/** Columns of the rectangle holding a pixel that differs from the
    background by more than the tolerance; -1, -1 when there is none. */
juce::Range<int> inkColumns (const juce::Image&, juce::Rectangle<int> area, juce::Colour background, int tolerance = 40);
juce::Range<int> inkRows (const juce::Image&, juce::Rectangle<int> area, juce::Colour background, int tolerance = 40);
} // namespace kvtest

/** Prints a colour as hex ARGB in failure messages. */
namespace juce
{
inline void PrintTo (const Colour& colour, std::ostream* os)
{
    *os << colour.toDisplayString (true);
}
} // namespace juce
