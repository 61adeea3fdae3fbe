// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "manager/app/ManagerLookAndFeel.h"
#include "manager/core/UpdateCore.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace korvale::manager
{
/** Makes the engine the window uses. */
using EngineFactory = std::function<std::shared_ptr<UpdateCore>()>;

/** The sentence shown to the user for a download or install error code. [any thread] */
juce::String describeUpdateError (const juce::String& code);

/** The address of the maker's website, named when the installer fails. */
constexpr const char* makerWebsite = "https://halvercoast.example";

/** Everything inside the Manager's window: name, logo and version, the update
    banner with its "Install update" button, progress and the outcome line.
    Checks at start-up and when the last check is more than a day old; all
    network and file work runs on one private pool thread, and results come
    back as messages that find the component gone without harm.
    [message thread] */
class MainComponent : public juce::Component, private juce::Timer
{
public:
    /** With the engine makeUpdateCore() gives. */
    MainComponent();

    /** With engines from makeEngine (tests hand in their own server and keys);
        a new one is made after a successful install, so that the next check
        compares with the version installed then. */
    explicit MainComponent (EngineFactory makeEngine);

    ~MainComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Starts an update check unless one is in flight. */
    void checkForUpdates();

    /** Asks before installing the offered release (an asynchronous dialog). */
    void confirmInstall();

    /** What "Install" in the confirmation does: downloads and installs m. */
    void installConfirmed (const UpdateManifest& m);

    /** Called with the banner's text each time the banner is brought up to
        date (tests follow the progress texts with it). */
    std::function<void (const juce::String&)> onBannerRefreshed;

    /** What the window shows, for tests and the snapshot. */
    bool isBannerShown() const { return bannerLabel.isVisible(); }
    juce::String getBannerText() const { return bannerLabel.getText(); }
    bool isInstallButtonShown() const { return installButton.isVisible(); }
    bool isInstallButtonEnabled() const { return installButton.isEnabled(); }
    juce::TextButton& getInstallButton() { return installButton; }
    juce::String getMessageText() const { return messageLabel.getText(); }
    juce::Colour getMessageColour() const { return messageLabel.findColour (juce::Label::textColourId); }
    bool isBusy() const noexcept { return busy; }
    bool isCheckInFlight() const noexcept { return checkInFlight; }
    bool isUpdateAvailable() const noexcept { return updateAvailable; }
    juce::Rectangle<int> getLogoBounds() const noexcept { return logoBounds; }
    const juce::Label& getTitleLabel() const noexcept { return titleLabel; }

private:
    void timerCallback() override;

    void checkFinished (const UpdateCheckResult& result);
    void refreshUpdateBanner();
    void refreshButtons();
    void showMessage (const juce::String& text, juce::Colour colour);
    void runBusyJob (const juce::String& status, std::function<Outcome()> work,
                     std::function<void (const Outcome&)> completion);
    void installFinished (const Outcome& outcome);

    ManagerLookAndFeel lookAndFeel;
    EngineFactory makeEngine;
    std::shared_ptr<UpdateCore> core;
    UpdateManifest offered;
    bool updateAvailable = false;
    bool checkInFlight = false;
    juce::String bannerText;
    juce::Time lastCheckStarted;
    bool busy = false;
    juce::Label titleLabel, versionLabel, bannerLabel, messageLabel;
    juce::TextButton installButton { "Install update" };
    juce::Image logo;
    juce::Rectangle<int> logoBounds;
    std::unique_ptr<juce::ThreadPool> pool;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
} // namespace korvale::manager
