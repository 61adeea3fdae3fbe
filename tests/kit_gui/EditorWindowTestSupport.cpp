// SPDX-License-Identifier: GPL-3.0-or-later
#include "EditorWindowTestSupport.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <set>

namespace kvtest
{
namespace
{
// One connection, opened on the first call and kept for the whole process. If there is no display,
// the null result is kept as well, and every later call returns it.
Display* display()
{
    static Display* const d = XOpenDisplay (nullptr);
    return d;
}

::Window windowOf (juce::Component& window)
{
    // The peer's native handle is the X window id, so the component must already be on the
    // desktop.
    return (::Window) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle();
}
} // namespace

bool connectToDisplay() { return display() != nullptr; }

juce::Image grabWindow (juce::Component& window)
{
    const int width = window.getWidth(), height = window.getHeight();
    // Flushes the request queue and waits for the server, so earlier drawing is done before the
    // grab.
    XSync (display(), False);
    XImage* x = XGetImage (display(), windowOf (window), 0, 0, (unsigned) width, (unsigned) height, AllPlanes, ZPixmap);
    if (x == nullptr)
        return {};
    juce::Image image (juce::Image::RGB, width, height, false);
    for (int py = 0; py < height; ++py)
        for (int px = 0; px < width; ++px)
        {
            const auto p = XGetPixel (x, px, py);
            // Each pixel is read as packed 0xRRGGBB. For example, 0x102030 gives red 0x10, green
            // 0x20 and blue 0x30; bits above 24 are dropped.
            image.setPixelAt (px, py, juce::Colour ((juce::uint8) ((p >> 16) & 0xff), (juce::uint8) ((p >> 8) & 0xff),
                                                    (juce::uint8) (p & 0xff)));
        }
    // `XGetImage` allocates the image, so it is freed once the copy is made.
    XDestroyImage (x);
    return image;
}

void moveMouseTo (juce::Component& window, juce::Point<int> position)
{
    int rootX = 0, rootY = 0;
    ::Window child;
    // XTest moves the pointer in root-window coordinates, so the window-local position is
    // translated first.
    XTranslateCoordinates (display(), windowOf (window), DefaultRootWindow (display()), position.x, position.y, &rootX,
                           &rootY, &child);
    // A screen of −1 means the current screen; `CurrentTime` sends the event with no delay.
    XTestFakeMotionEvent (display(), -1, rootX, rootY, CurrentTime);
    XFlush (display());
}

void setMouseButton (bool down)
{
    // Button 1 is the left button.
    XTestFakeButtonEvent (display(), 1, down ? True : False, CurrentTime);
    XFlush (display());
}

int distinctColours (const juce::Image& image)
{
    // Colours are compared as full ARGB values, so two pixels differing only in alpha count twice.
    std::set<juce::uint32> colours;
    for (int y = 0; y < image.getHeight(); y += 3)
        for (int x = 0; x < image.getWidth(); x += 3)
            colours.insert (image.getPixelAt (x, y).getARGB());
    return (int) colours.size();
}

void runSteps (std::function<bool (int)> step)
{
    // A message-thread timer that passes the step function a running count and, on the first false
    // result, stops itself and the dispatch loop, which lets `runSteps` return.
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
    // Blocks here until the stepper stops the loop.
    juce::MessageManager::getInstance()->runDispatchLoop();
}

std::unique_ptr<juce::AudioProcessorEditor> openEditorWindow (juce::AudioProcessor& plugin)
{
    // The unique_ptr takes ownership of the editor the processor creates.
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
    if (editor != nullptr)
    {
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
    }
    return editor;
}

void BundleEditorWindowTest::startAudio (int blockSize, std::function<void (juce::AudioBuffer<float>&)> fill)
{
    // The thread uses `this`, so `stop` must be set and the thread joined before the fixture dies;
    // TearDown does both.
    audio = std::thread ([this, blockSize, fill = std::move (fill)]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        while (! stop)
        {
            fill (buffer);
            host.instance().processBlock (buffer, midi);
            // `blocks` lets the message thread see how many blocks have been processed.
            ++blocks;
            // Pauses 10 ms between blocks.
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
    });
}

void BundleEditorWindowTest::stopAudio()
{
    stop = true;
    // Not joinable if the thread was never started or was already joined, so a second call does
    // nothing.
    if (audio.joinable())
        audio.join();
}
} // namespace kvtest
