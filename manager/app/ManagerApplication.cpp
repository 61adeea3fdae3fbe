// SPDX-License-Identifier: GPL-3.0-or-later
#include "manager/app/ManagerApplication.h"

namespace korvale::manager
{
namespace
{
// Write buffer size for the snapshot's PNG stream.
constexpr int snapshotBufferBytes = 16384;
} // namespace

ManagerApplication::ManagerApplication() = default;

// The background check is stopped first; its destructor waits up to 15 s for the thread.
ManagerApplication::~ManagerApplication()
{
    backgroundCheck.reset();
    mainWindow.reset();
}

// Returning true keeps JUCE's own instance check out of the way.
bool ManagerApplication::moreThanOneInstanceAllowed()
{
    // Only one runs: initialise claims the platform's instance channel.
    return true;
}

juce::String ManagerApplication::snapshotPath (const juce::String& commandLine)
{
    // Example: --snapshot  "out.png"  gives out.png; a line without --snapshot gives an empty
    // string.
    return commandLine.fromFirstOccurrenceOf ("--snapshot", false, false).trim().unquoted();
}

bool ManagerApplication::writeSnapshot (const juce::File& file)
{
    // The start-up check this component posts finds it gone, since the component is destroyed on
    // return, before that message runs.
    MainComponent component;
    juce::FileOutputStream stream (file, snapshotBufferBytes);

    // JUCE's FileOutputStream opens an existing file at its end, so rewinding and truncating stop
    // old bytes from outliving the new image.
    if (! stream.openedOk() || ! stream.setPosition (0) || ! stream.truncate().wasOk())
        return false;

    const auto image = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    juce::PNGImageFormat png;
    // The comma operator flushes before the status is read, so a failed final write returns false.
    return png.writeImageToStream (image, stream) && (stream.flush(), stream.getStatus().wasOk());
}

void ManagerApplication::initialise (const juce::String& commandLine)
{
    bool delivered = false;
    // The callback may come from another thread, so the text is posted and the application is
    // looked up when the message runs.
    instanceChannel = kv::platform::InstanceChannel::claimOrSend (getApplicationName(), commandLine, [] (const juce::String& text)
    {
        juce::MessageManager::callAsync ([text]
        {
            if (auto* app = dynamic_cast<ManagerApplication*> (juce::JUCEApplication::getInstance()))
                app->anotherInstanceStarted (text);
        });
    }, delivered);

    // A null channel means the command line went to a Manager that is already running.
    if (instanceChannel == nullptr)
    {
        quit(); // handed over to the running Manager
        return;
    }

    // Tested before --background, so a command line with both only writes the snapshot.
    if (commandLine.contains ("--snapshot"))
    {
        const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (snapshotPath (commandLine)));
        setApplicationReturnValue (writeSnapshot (file) ? 0 : 1);
        quit();
        return;
    }

    if (commandLine.contains ("--background"))
    {
        // When the check ends, the program quits only if no window is open, such as one opened
        // meanwhile by a second start.
        backgroundCheck = std::make_unique<BackgroundCheck> ([]
        {
            if (auto* app = dynamic_cast<ManagerApplication*> (juce::JUCEApplication::getInstance()))
                if (app->mainWindow == nullptr)
                    app->quit();
        });
        backgroundCheck->startThread();
        // No window is opened; the program runs until onFinished quits it.
        return;
    }

    openMainWindow();
}

void ManagerApplication::shutdown()
{
    backgroundCheck.reset();
    mainWindow.reset();
    instanceChannel.reset();
}

void ManagerApplication::anotherInstanceStarted (const juce::String& commandLine)
{
    // Background requests from a second start are ignored, whether or not a window is open.
    if (commandLine.contains ("--background"))
        return;

    if (mainWindow != nullptr)
    {
        mainWindow->toFront (true);
        mainWindow->grabKeyboardFocus();
        return;
    }

    openMainWindow();
}

void ManagerApplication::openMainWindow()
{
    mainWindow = std::make_unique<MainWindow>();
}

ManagerApplication::MainWindow::MainWindow()
    : juce::DocumentWindow ("Korvale", colours::background,
                            juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, true)
{
    setUsingNativeTitleBar (true);
    setContentOwned (new MainComponent(), true);
    setResizable (true, true);
    setResizeLimits (520, 480, 1000, 1000);
    centreWithSize (getWidth(), getHeight());
    setVisible (true);
}

void ManagerApplication::MainWindow::closeButtonPressed()
{
    // The close button goes through systemRequestedQuit, which quits the program.
    if (auto* app = juce::JUCEApplication::getInstance())
        app->systemRequestedQuit();
}
} // namespace korvale::manager
