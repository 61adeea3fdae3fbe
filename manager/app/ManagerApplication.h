// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "manager/app/BackgroundCheck.h"
#include "manager/app/MainComponent.h"
#include "platform/InstanceChannel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace korvale::manager
{
/** The Manager program: "--snapshot <path>" renders the main component to a
    PNG and quits, "--background" checks without a window and quits, else the
    main window opens. One instance per user: a second start hands its
    command line to the running one (anotherInstanceStarted) and ends. The
    hand-over is the platform's InstanceChannel, as JUCE 7 does not pass the
    command line on under Linux.
    [message thread] */
class ManagerApplication : public juce::JUCEApplication
{
public:
    ManagerApplication();
    ~ManagerApplication() override;

    const juce::String getApplicationName() override { return "Korvale Manager"; }
    const juce::String getApplicationVersion() override { return managerVersion; }
    bool moreThanOneInstanceAllowed() override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override { quit(); }

    /** The main window: the title "Korvale", the main component as content. */
    class MainWindow : public juce::DocumentWindow
    {
    public:
        MainWindow();
        void closeButtonPressed() override;
    };

    /** Renders a new main component into file as a PNG; false on any failure. */
    static bool writeSnapshot (const juce::File& file);

    /** The path after the first "--snapshot", trimmed and unquoted. */
    static juce::String snapshotPath (const juce::String& commandLine);

private:
    void openMainWindow();

    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<BackgroundCheck> backgroundCheck;
    std::unique_ptr<kv::platform::InstanceChannel> instanceChannel;
};
} // namespace korvale::manager
