// SPDX-License-Identifier: GPL-3.0-or-later
// The built Korvale Tavro bundle, loaded through JUCE's VST3 hosting as a
// host does: its editor opens in a real window on a virtual X display while
// an audio thread runs, is resized to its minimum, follows the colour-blind
// switch of the family settings file, and closes while audio keeps running.
// Screenshots of the window (taken from the X server, so they show what the
// plug-in really drew) go to <build>/review/tavro_gui.
#include "WindowTestSupport.h"

#include "tools/vst3host/PluginHost.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <thread>

namespace
{
/** Our own connection to the virtual display, for screenshots and for
    mouse input through the server (XTest); the kit's helper first creates
    the atoms a window manager would have made. */
Display* display()
{
    kvtest::provideWindowManagerAtoms();
    static Display* const d = XOpenDisplay (nullptr);
    return d;
}

/** What the X server shows in the window, as a JUCE image. */
juce::Image grabWindow (Display* display, ::Window window, int width, int height)
{
    XSync (display, False);
    XImage* x = XGetImage (display, window, 0, 0, (unsigned) width, (unsigned) height, AllPlanes, ZPixmap);
    if (x == nullptr)
        return {};
    juce::Image image (juce::Image::RGB, width, height, false);
    for (int py = 0; py < height; ++py)
        for (int px = 0; px < width; ++px)
        {
            const auto p = XGetPixel (x, px, py);
            image.setPixelAt (px, py, juce::Colour ((juce::uint8) ((p >> 16) & 0xff), (juce::uint8) ((p >> 8) & 0xff),
                                                    (juce::uint8) (p & 0xff)));
        }
    XDestroyImage (x);
    return image;
}

void savePng (const juce::Image& image, const juce::String& name)
{
    const auto folder = juce::File (KORVALE_BINARY_DIR).getChildFile ("review").getChildFile ("tavro_gui");
    folder.createDirectory();
    const auto file = folder.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}

int distinctColours (const juce::Image& image)
{
    std::set<juce::uint32> colours;
    for (int y = 0; y < image.getHeight(); y += 3)
        for (int x = 0; x < image.getWidth(); x += 3)
            colours.insert (image.getPixelAt (x, y).getARGB());
    return (int) colours.size();
}

/** Runs the message loop until the step function returns false; the step
    runs every 100 ms. Once per process: a stopped loop does not run again. */
void runSteps (std::function<bool (int)> step)
{
    struct Stepper : juce::Timer
    {
        std::function<bool (int)> step;
        int count = 0;
        void timerCallback() override
        {
            if (! step (count++))
            {
                stopTimer();
                juce::MessageManager::getInstance()->stopDispatchLoop();
            }
        }
    } stepper;
    stepper.step = std::move (step);
    stepper.startTimer (100);
    juce::MessageManager::getInstance()->runDispatchLoop();
}

/** The family settings file that this process's plug-in reads. */
void writeSettings (const juce::File& file, bool colourBlind)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText (juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<KorvaleSettings colourBlind=\"")
                          + (colourBlind ? "1" : "0") + "\"/>\n");
}

/** Where the editor draws the low-cut handle at its default size with the
    default settings (60 Hz, 12 dB/oct, depth 100 %: 3.01 dB under the 0 dB
    line of the gain scale), in editor coordinates: the spectrum view sits
    at (66, 80) and its plot at (36, 10) inside it, 794 x 290. */
juce::Point<int> defaultHandlePosition()
{
    const double x = 66 + 36 + std::log (60.0 / 20.0) / std::log (1000.0) * 794.0;
    const double y = 80 + 10 + (6.0 + 3.0103) / 66.0 * 290.0;
    return { (int) std::lround (x), (int) std::lround (y) };
}

/** What a host sees of the parameters: gestures and changes by index. */
struct HostRecorder : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { ++changes[index]; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { ++begins[index]; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ++ends[index]; }
    std::map<int, std::atomic<int>> begins, ends, changes;
};

class EditorWindowTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        folder = new juce::TemporaryFile();
        ::setenv ("KORVALE_SETTINGS_FILE", settingsFile().getFullPathName().toRawUTF8(), 1);
        writeSettings (settingsFile(), false);
    }
    static void TearDownTestSuite()
    {
        settingsFile().getParentDirectory().deleteRecursively();
        delete folder;
    }
    static juce::File settingsFile() { return folder->getFile().getChildFile ("config").getChildFile ("settings.xml"); }

    /** Processes stereo speech-like noise in real time until stopped. */
    void startAudio()
    {
        audio = std::thread ([this]
        {
            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;
            juce::Random random (3);
            double phase = 0.0;
            while (! stop)
            {
                for (int n = 0; n < 512; ++n, phase += 0.03)
                {
                    const float s = 0.3f * (float) std::sin (phase) * (float) (0.5 + 0.5 * std::sin (phase * 0.002))
                                    + 0.05f * (random.nextFloat() - 0.5f);
                    buffer.setSample (0, n, s);
                    buffer.setSample (1, n, s);
                }
                host.instance().processBlock (buffer, midi);
                ++blocks;
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            }
        });
    }

    void stopAudio()
    {
        stop = true;
        if (audio.joinable())
            audio.join();
    }

    void TearDown() override { stopAudio(); }

    static inline juce::TemporaryFile* folder = nullptr;
    juce::ScopedJuceInitialiser_GUI gui;
    korvale::host::PluginHost host;
    std::thread audio;
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
};

TEST_F (EditorWindowTest, OpensResizesFollowsColourBlindAndClosesWhileAudioRuns)
{
    auto* display = ::display();
    ASSERT_NE (display, nullptr) << "no X display: run under xvfb-run";

    juce::String error;
    ASSERT_TRUE (host.load (KORVALE_TAVRO_BUNDLE, 48000.0, 512, error)) << error;
    ASSERT_TRUE (host.setLayout (juce::AudioChannelSet::stereo()));
    host.prepare (48000.0, 512);
    ASSERT_TRUE (host.instance().hasEditor());
    startAudio();

    std::unique_ptr<juce::AudioProcessorEditor> editor (host.instance().createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible (true);
    ASSERT_NE (editor->getPeer(), nullptr);
    const auto window = (::Window) (juce::pointer_sized_uint) editor->getPeer()->getNativeHandle();

    auto* lowCutOn = host.findParameter ("lowCutOn");
    auto* lowCutHz = host.findParameter ("lowCutHz");
    auto* lowCutDepth = host.findParameter ("lowCutDepth");
    ASSERT_TRUE (lowCutOn != nullptr && lowCutHz != nullptr && lowCutDepth != nullptr);
    HostRecorder recorder;
    for (auto* p : { lowCutOn, lowCutHz, lowCutDepth })
        recorder.begins[p->getParameterIndex()] = recorder.ends[p->getParameterIndex()] = recorder.changes[p->getParameterIndex()] = 0;
    host.instance().addListener (&recorder);

    // A real mouse drag on the handle through the X server: press, 40 px
    // right and 30 px up, then 80 px right, release.
    const auto handle = defaultHandlePosition();
    const auto mouseTo = [&] (int dx, int dy)
    {
        int rootX = 0, rootY = 0;
        ::Window child;
        XTranslateCoordinates (display, window, DefaultRootWindow (display), handle.x + dx, handle.y + dy, &rootX, &rootY, &child);
        XTestFakeMotionEvent (display, -1, rootX, rootY, CurrentTime);
        XFlush (display);
    };
    const auto button = [&] (bool down)
    {
        XTestFakeButtonEvent (display, 1, down ? True : False, CurrentTime);
        XFlush (display);
    };

    juce::Image atDefault, atMinimum, colourBlind;
    runSteps ([&] (int step)
    {
        switch (step)
        {
            case 5: mouseTo (0, 0); break;
            case 6: mouseTo (1, 1); break;
            case 7: button (true); break;
            case 8: mouseTo (40, -30); break;
            case 9: mouseTo (80, -30); break;
            case 10: button (false); break;
            case 11: mouseTo (300, 300); break;
            default: break;
        }
        if (step == 15) // 1.5 s with audio: the editor has drawn spectrum and history
        {
            EXPECT_EQ (editor->getWidth(), 1000);
            EXPECT_EQ (editor->getHeight(), 640);
            atDefault = grabWindow (display, window, editor->getWidth(), editor->getHeight());
            editor->setSize (900, 560);
        }
        if (step == 25)
        {
            atMinimum = grabWindow (display, window, editor->getWidth(), editor->getHeight());
            writeSettings (settingsFile(), true); // as another plug-in of the family would
        }
        if (step == 40) // the editor polls the settings file at most once a second
            colourBlind = grabWindow (display, window, editor->getWidth(), editor->getHeight());
        return step < 40;
    });

    EXPECT_GT (blocks.load(), 50);
    host.instance().removeListener (&recorder);

    // The drag: one complete gesture switching the low cut on, then one
    // gesture each on frequency and depth, which moved inside their ranges.
    const int on = lowCutOn->getParameterIndex(), hz = lowCutHz->getParameterIndex(), depth = lowCutDepth->getParameterIndex();
    EXPECT_FLOAT_EQ (lowCutOn->getValue(), 1.0f);
    EXPECT_EQ (recorder.begins[on].load(), 1);
    EXPECT_EQ (recorder.ends[on].load(), 1);
    for (int index : { hz, depth })
    {
        EXPECT_EQ (recorder.begins[index].load(), 1) << index;
        EXPECT_EQ (recorder.ends[index].load(), 1) << index;
        EXPECT_GE (recorder.changes[index].load(), 1) << index;
    }
    const float hzValue = 20.0f + 60.0f * lowCutHz->getValue();
    EXPECT_GT (hzValue, 65.0f);
    EXPECT_LE (hzValue, 80.0f);
    EXPECT_NEAR (100.0f * lowCutDepth->getValue(), 100.0f - 0.6f * 31.0f, 1.0f); // 31 px up from the press
    ASSERT_TRUE (atDefault.isValid());
    ASSERT_TRUE (atMinimum.isValid());
    ASSERT_TRUE (colourBlind.isValid());
    savePng (atDefault, "editor_bundle_1000x640");
    savePng (atMinimum, "editor_bundle_900x560");
    savePng (colourBlind, "editor_bundle_900x560_colourblind");

    EXPECT_EQ (atMinimum.getWidth(), 900);
    EXPECT_EQ (atMinimum.getHeight(), 560);
    // The plug-in drew a real picture (not an empty window) at both sizes.
    EXPECT_GT (distinctColours (atDefault), 200);
    EXPECT_GT (distinctColours (atMinimum), 200);
    // The colour-blind palette reached the open editor: the picture changed.
    int changed = 0;
    for (int y = 0; y < 560; y += 4)
        for (int x = 0; x < 900; x += 4)
            changed += colourBlind.getPixelAt (x, y) != atMinimum.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (changed, 300);

    // Close while audio runs; the plug-in keeps processing.
    editor.reset();
    const int before = blocks.load();
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    EXPECT_GT (blocks.load(), before);
    stopAudio();
}
} // namespace
