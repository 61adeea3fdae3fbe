// SPDX-License-Identifier: GPL-3.0-or-later
#include "KitTestSupport.h"
#include "ReviewImage.h"

#include "kit/gui/Palette.h"
#include "kit/gui/Settings.h"
#include "platform/Paths.h"

#include <cstdlib>

namespace kvtest
{
namespace
{
/** JUCE's GUI classes, and a settings file of our own for the whole run:
    nothing here ever reads or writes the user's real settings. */
class KitEnvironment : public ::testing::Environment
{
public:
    // Runs once before any test in the process. JUCE's GUI support starts first. The two
    // environment variables then point the settings file and the machine root into the scratch
    // folder, so code that reads them during the run never touches real locations; the overwrite
    // flag 1 replaces any inherited value.
    void SetUp() override
    {
        juceInit = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        // Only the scratch folder itself is created here; the "config" and "machine" subfolders
        // are left to whatever writes into them.
        scratchFolder().createDirectory();
        ::setenv ("KORVALE_SETTINGS_FILE", settingsFile().getFullPathName().toRawUTF8(), 1);
        ::setenv (kv::platform::machineRootVariable, machineRoot().getFullPathName().toRawUTF8(), 1);
    }

    // The lock file goes first because it lies outside the scratch folder, so deleting that folder
    // would not remove it. JUCE is shut down last, after all file work.
    void TearDown() override
    {
        removeLockFile (settingsFile());
        scratchFolder().deleteRecursively();
        juceInit.reset();
    }

private:
    // Keeps JUCE's GUI support alive from SetUp to TearDown.
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceInit;
};

// Registers the environment during static initialisation; gtest takes ownership of the pointer,
// and the variable only exists to make the call happen.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new KitEnvironment);
} // namespace

// The static local is built on the first call, so every call in the process returns the same path.
// The milliseconds plus a random number below 2^30 keep processes that run at the same time apart.
juce::File scratchFolder()
{
    static const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                   .getChildFile ("kv_kit_gui_" + juce::String (juce::Time::currentTimeMillis()) + "_"
                                                  + juce::String (juce::Random::getSystemRandom().nextInt (1 << 30)));
    return folder;
}

juce::File settingsFile()
{
    return scratchFolder().getChildFile ("config").getChildFile ("settings.xml");
}

juce::File machineRoot()
{
    return scratchFolder().getChildFile ("machine");
}

// Deletes the lock name in both folders, and the result is ignored, so a file that is absent in
// either one does not matter.
void removeLockFile (const juce::File& settingsFile)
{
    for (const char* folder : { "/var/tmp", "/tmp" })
        juce::File (folder).getChildFile (kv::Settings::lockNameFor (settingsFile)).deleteFile();
}

// Switching to the colour-blind form first means the switch back to the default form happens from
// the other form, whatever form was active before.
void resetPalette()
{
    kv::setColourBlindPalette (true);
    kv::setColourBlindPalette (false);
}

// The snapshot is drawn over an opaque image filled with the background, so any transparent part
// of the component shows that colour. The scope ends the Graphics before the image is saved and
// returned.
juce::Image render (juce::Component& component, const juce::String& pngName, juce::Colour background)
{
    const auto snapshot = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    {
        juce::Graphics g (image);
        g.fillAll (background);
        g.drawImageAt (snapshot, 0, 0);
    }

    saveForReview (image, "kit_gui", pngName);
    return image;
}

// Each channel is checked on its own. For example, (100, 100, 100) against (104, 95, 100) with
// tolerance 6 is near, and with tolerance 4 it is not.
bool nearWithin (juce::Colour actual, juce::Colour expected, int tolerance)
{
    return std::abs (actual.getRed() - expected.getRed()) <= tolerance
           && std::abs (actual.getGreen() - expected.getGreen()) <= tolerance
           && std::abs (actual.getBlue() - expected.getBlue()) <= tolerance;
}

juce::Colour over (juce::Colour fill, juce::Colour background)
{
    return background.overlaidWith (fill);
}

namespace
{
bool isInk (const juce::Image& image, int x, int y, juce::Colour background, int tolerance)
{
    return ! nearWithin (image.getPixelAt (x, y), background, tolerance);
}
} // namespace

namespace
{
/** First and last column (or row) of the area that holds ink. */
juce::Range<int> inkSpan (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background, int tolerance,
                          bool columns)
{
    // Clamping to the image keeps getPixelAt in range. An area wholly outside the image leaves
    // both loops empty and returns -1, -1.
    area = area.getIntersection (image.getBounds());
    // The outer axis is the one that is reported; each of its lines is scanned across the inner
    // axis.
    const auto outer = columns ? juce::Range<int> (area.getX(), area.getRight()) : juce::Range<int> (area.getY(), area.getBottom());
    const auto inner = columns ? juce::Range<int> (area.getY(), area.getBottom()) : juce::Range<int> (area.getX(), area.getRight());
    int first = -1, last = -1;

    // The inner loop breaks at the first ink pixel, because one pixel is enough to mark the line.
    for (int a = outer.getStart(); a < outer.getEnd(); ++a)
        for (int b = inner.getStart(); b < inner.getEnd(); ++b)
            if (isInk (image, columns ? a : b, columns ? b : a, background, tolerance))
            {
                // first is set once, and last moves to each later line that has ink. Both ends are
                // inclusive, so ink in columns 20 to 79 gives {20, 79} and getLength 59.
                if (first < 0)
                    first = a;
                last = a;
                break;
            }

    return { first, last };
}
} // namespace

juce::Range<int> inkColumns (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background, int tolerance)
{
    return inkSpan (image, area, background, tolerance, true);
}

juce::Range<int> inkRows (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background, int tolerance)
{
    return inkSpan (image, area, background, tolerance, false);
}
} // namespace kvtest
