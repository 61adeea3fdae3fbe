// SPDX-License-Identifier: GPL-3.0-or-later
#include "manager/app/MainComponent.h"

#include "manager/app/UpdateCheckJob.h"
#include "manager/core/UpdateNotice.h"

#include "korvale_logo.h"

namespace korvale::manager
{
namespace
{
// The timer ticks hourly, but timerCallback starts a check only once the last one began more than
// a day ago.
constexpr int checkTimerMs = 3600000;
// How long the destructor waits for a running pool job to finish.
constexpr int poolShutdownMs = 30000;

void styleLabel (juce::Label& label, float height, juce::Colour colour, bool bold)
{
    label.setFont (juce::Font (height, bold ? juce::Font::bold : juce::Font::plain));
    label.setColour (juce::Label::textColourId, colour);
    label.setJustificationType (juce::Justification::centredLeft);
    // A minimum scale of 1 stops the label squeezing its text horizontally to fit.
    label.setMinimumHorizontalScale (1.0f);
}

std::shared_ptr<UpdateCore> defaultEngine()
{
    // Shared ownership lets a pool job keep its engine alive after core is replaced.
    return std::make_shared<UpdateCore> (makeUpdateCore());
}

/** A pool job that runs a function once. */
class FunctionJob : public juce::ThreadPoolJob
{
public:
    explicit FunctionJob (std::function<void()> f) : juce::ThreadPoolJob ("Korvale job"), work (std::move (f)) {}

    JobStatus runJob() override
    {
        work();
        // addJob is called with ownership, so the pool deletes the job once it reports finished.
        return jobHasFinished;
    }

private:
    std::function<void()> work;
};
} // namespace

// Codes are tested in order, and unknown codes fall through to a generic sentence that still
// quotes them. Example: "setup_failed_7" gives "(code 7)" in the installer sentence.
juce::String describeUpdateError (const juce::String& code)
{
    if (code == "network")
        return "Couldn't reach the update server. Check your internet connection and try again.";
    if (code == "cancelled")
        return "The update was cancelled.";
    if (code == "close_hosts")
        return "A Korvale plugin is open in another program (OBS, a DAW, or another audio host). "
               "Close that program, then click Install update again. Nothing was changed.";
    if (code == "size_mismatch" || code == "hash_mismatch" || code == "too_large")
        return "The download was incomplete or damaged, so it was not installed. Click Install update to try again. ("
               + code + ")";
    if (code == "bad_signature" || code == "unknown_kid" || code == "malformed")
        return "The update list couldn't be verified, so it was ignored. (" + code + ")";
    if (code == "file_write_failed" || code == "file_lock_failed")
        return "Couldn't save the update to " + updateDownloadFolder().getFullPathName() + ". (" + code + ")";
    if (code == "launch_failed")
        return "Couldn't start the Korvale installer. (" + code + ")";
    if (code.startsWith ("setup_failed_"))
        return "The Korvale installer stopped before finishing (code " + code.fromFirstOccurrenceOf ("setup_failed_", false, false)
               + "). Nothing should have changed; try again, or reinstall from " + makerWebsite + ".";
    if (code.startsWith ("http_"))
        return "The update server is having trouble right now. Try again later. (" + code + ")";
    return "Something went wrong with the update (" + code + ").";
}

MainComponent::MainComponent() : MainComponent (defaultEngine) {}

// A null factory falls back to defaultEngine. makeEngine is declared before core, so it is already
// set when core's initialiser calls it.
MainComponent::MainComponent (EngineFactory factory)
    : makeEngine (factory ? std::move (factory) : EngineFactory (defaultEngine)),
      core (makeEngine()),
      pool (std::make_unique<juce::ThreadPool> (1))
{
    // Keys of the offered plug-in list compare without regard to case.
    offered.plugins = juce::StringPairArray (true);
    // Cleared again in the destructor, so no component still uses lookAndFeel when that member is
    // destroyed.
    setLookAndFeel (&lookAndFeel);

    styleLabel (titleLabel, 22.0f, colours::text, true);
    titleLabel.setText ("Korvale", juce::dontSendNotification);
    styleLabel (versionLabel, 13.0f, colours::textDim, false);
    versionLabel.setJustificationType (juce::Justification::centredRight);
    versionLabel.setText ("v" + juce::String (managerVersion), juce::dontSendNotification);
    styleLabel (bannerLabel, 13.5f, colours::text, false);
    styleLabel (messageLabel, 13.0f, colours::textDim, false);
    messageLabel.setJustificationType (juce::Justification::topLeft);

    // If the embedded PNG fails to load, logo stays invalid and paint skips it.
    logo = juce::ImageCache::getFromMemory (korvaleLogoPng, (int) korvaleLogoPngSize);
    installButton.setColour (juce::TextButton::buttonColourId, colours::accent);
    installButton.setColour (juce::TextButton::textColourOffId, colours::background);
    installButton.onClick = [this] { confirmInstall(); };

    // Banner and button start hidden; refreshUpdateBanner shows them.
    addChildComponent (bannerLabel);
    addChildComponent (installButton);
    addAndMakeVisible (titleLabel);
    addAndMakeVisible (versionLabel);
    addAndMakeVisible (messageLabel);

    setSize (600, 560);

    juce::Component::SafePointer<MainComponent> self (this);
    // The first check is posted rather than called, so it starts after construction, once the
    // message loop runs. The SafePointer drops it if the component is deleted first, as
    // writeSnapshot's component is.
    juce::MessageManager::callAsync ([self]
    {
        if (self != nullptr)
            self->checkForUpdates();
    });

    startTimer (checkTimerMs);
}

MainComponent::~MainComponent()
{
    stopTimer();
    // Makes an in-flight download's progress callback return false, so the running job can end
    // early.
    core->abandonRequested = true;
    // Waits up to 30 s without interrupting the job. Messages that the job posts later find their
    // SafePointer null.
    pool->removeAllJobs (false, poolShutdownMs);
    setLookAndFeel (nullptr);
    // The pool thread is gone before the rest of the component is torn down.
    pool.reset();
}

//==============================================================================
void MainComponent::checkForUpdates()
{
    // One check at a time: a call during a check is dropped, not queued.
    if (checkInFlight)
        return;

    checkInFlight = true;
    // Recorded at the start, so timerCallback counts the day from when the check began.
    lastCheckStarted = juce::Time::getCurrentTime();

    // The job holds its own copy of the shared engine, so replacing core after an install does not
    // pull the engine from under it.
    auto engine = core;
    juce::Component::SafePointer<MainComponent> self (this);
    pool->addJob (new FunctionJob ([engine, self]
    {
        // The worker also writes or deletes the notice file, as the background check does.
        const auto result = checkAndWriteNotice (*engine, updateNoticeFile());
        juce::MessageManager::callAsync ([self, result]
        {
            // Runs on the message thread; a deleted window drops the result.
            if (self != nullptr)
                self->checkFinished (result);
        });
    }), true);
}

void MainComponent::checkFinished (const UpdateCheckResult& result)
{
    // Cleared even on failure, so a later timer tick or install can check again.
    checkInFlight = false;

    // A failed check keeps the earlier updateAvailable and offer, so a banner already shown stays
    // up.
    if (result.ok)
    {
        updateAvailable = result.updateAvailable;

        // offered changes only when an update exists; a success with none clears updateAvailable
        // but keeps the old manifest.
        if (updateAvailable)
            offered = result.manifest;
    }

    refreshUpdateBanner();
}

void MainComponent::timerCallback()
{
    // Skipped while a job is busy or banner text is shown. With the hourly timer, a check that
    // began 24 h ago runs again on the first tick after the day has passed.
    if (! busy && bannerText.isEmpty()
        && juce::Time::getCurrentTime() - lastCheckStarted > juce::RelativeTime::days (1))
        checkForUpdates();
}

//==============================================================================
void MainComponent::refreshUpdateBanner()
{
    // Banner text, set during download and install, wins over the offer sentence.
    const bool shown = updateAvailable || bannerText.isNotEmpty();

    if (bannerText.isNotEmpty())
        bannerLabel.setText (bannerText, juce::dontSendNotification);
    else if (updateAvailable)
        bannerLabel.setText ("Korvale " + offered.version + " is available."
                                 + (offered.notes.isNotEmpty() ? "  " + offered.notes : juce::String()),
                             juce::dontSendNotification);

    bannerLabel.setVisible (shown);
    // The button shows only beside the offer, never beside progress text.
    installButton.setVisible (shown && bannerText.isEmpty());
    refreshButtons();
    // Banner visibility changes the layout, so the bounds are redone here.
    resized();
    repaint();

    if (onBannerRefreshed)
        onBannerRefreshed (bannerLabel.getText());
}

void MainComponent::refreshButtons()
{
    installButton.setEnabled (! busy && bannerText.isEmpty());
}

void MainComponent::showMessage (const juce::String& text, juce::Colour colour)
{
    messageLabel.setColour (juce::Label::textColourId, colour);
    messageLabel.setText (text, juce::dontSendNotification);
}

//==============================================================================
void MainComponent::confirmInstall()
{
    // Does nothing while busy, with no offer, or while progress text is shown.
    if (busy || ! updateAvailable || bannerText.isNotEmpty())
        return;

    // A copy, so a check finishing while the dialog is open cannot change what gets installed.
    const auto m = offered;
    juce::Component::SafePointer<MainComponent> self (this);

    juce::AlertWindow::showOkCancelBox (
        juce::MessageBoxIconType::QuestionIcon, "Install Korvale " + m.version + "?",
        "The installer will close Korvale, update it, and open it again.\n\n"
        "If OBS, a DAW, or another audio program has a Korvale plugin open, close it first. "
        "Windows will ask for permission to make changes.",
        "Install", "Not now", nullptr,
        juce::ModalCallbackFunction::create ([self, m] (int result)
        {
            // 1 is the first button, "Install"; if the window closed meanwhile, the answer is
            // dropped.
            if (result == 1 && self != nullptr)
                self->installConfirmed (m);
        }));
}

void MainComponent::installConfirmed (const UpdateManifest& m)
{
    // Setting bannerText first hides the install button before the job starts.
    bannerText = "Downloading Korvale " + m.version + "...";
    refreshUpdateBanner();

    auto engine = core;
    juce::Component::SafePointer<MainComponent> self (this);

    runBusyJob ("Updating Korvale...", [engine, self, m]
    {
        const auto version = m.version;
        // Called after every 4 KiB: a message only when the percent moves.
        auto progress = [engine, self, version, posted = juce::int64 (-1)] (juce::int64 done, juce::int64 expected) mutable
        {
            // Whole percents from integers, e.g. 2048 of 8192 gives 25; an expected size below 1
            // reports 0.
            const auto percent = expected < 1 ? juce::int64 (0) : done * 100 / expected;

            // posted starts at -1, so the first call posts; repeated percents post nothing.
            if (percent == posted)
                return ! engine->abandonRequested.load();

            posted = percent;
            juce::MessageManager::callAsync ([self, version, percent]
            {
                // The prefix test keeps a late progress message from replacing the Installing text
                // or a cleared banner.
                if (self != nullptr && self->bannerText.startsWith ("Downloading"))
                {
                    self->bannerText = "Downloading Korvale " + version + "...  " + juce::String (percent) + "%";
                    self->refreshUpdateBanner();
                }
            });
            // Returning false asks the download to stop once the window is being destroyed.
            return ! engine->abandonRequested.load();
        };

        juce::File installer;
        const auto downloaded = engine->download (m, progress, installer);

        // A failed download returns its outcome, and install is not attempted.
        if (! downloaded.ok)
            return downloaded;

        // Posted before install so the banner changes while the installer runs.
        juce::MessageManager::callAsync ([self, version]
        {
            if (self != nullptr)
            {
                self->bannerText = "Installing Korvale " + version + ". Follow the installer; this window will close and reopen.";
                self->refreshUpdateBanner();
            }
        });

        // This outcome reaches installFinished through runBusyJob's completion.
        return engine->install (m, installer);
    },
    [this] (const Outcome& o) { installFinished (o); });
}

void MainComponent::runBusyJob (const juce::String& status, std::function<Outcome()> work,
                                std::function<void (const Outcome&)> completion)
{
    // A second job is dropped while one runs.
    if (busy)
        return;

    // busy keeps the install button disabled for the whole job.
    busy = true;
    refreshButtons();
    showMessage (status, colours::textDim);

    juce::Component::SafePointer<MainComponent> self (this);
    pool->addJob (new FunctionJob ([self, work = std::move (work), completion = std::move (completion)]
    {
        // Runs on the pool thread; the outcome is copied into the posted message.
        const auto outcome = work();
        juce::MessageManager::callAsync ([self, completion, outcome]
        {
            if (self == nullptr)
                return;

            // busy is cleared before completion, so installFinished sees the window idle.
            // completion runs only while self still exists, which keeps its captured this valid.
            self->busy = false;
            completion (outcome);
            self->refreshButtons();
        });
    }), true);
}

void MainComponent::installFinished (const Outcome& outcome)
{
    // Clearing the text lets the offer banner, or no banner, show again.
    bannerText = {};

    if (outcome.ok)
    {
        showMessage ("Korvale was updated.", colours::accent);

        // The engine read the installed version when it was made: a new one
        // sees the release just installed, and the check that follows stops
        // offering it (else a second click would end in "not_newer").
        core = makeEngine();
        checkForUpdates();
    }
    else if (outcome.error != "abandoned")
    {
        // close_hosts and cancelled are problems the user can act on, so they get the warning
        // colour; other errors get the error colour. "abandoned" shows nothing.
        const bool mild = outcome.error == "close_hosts" || outcome.error == "cancelled";
        showMessage (describeUpdateError (outcome.error), mild ? colours::warning : colours::error);
    }

    refreshUpdateBanner();
}

//==============================================================================
void MainComponent::resized()
{
    auto area = getLocalBounds().reduced (20, 16);

    // Header row: 36 px tall, with the version in the right 300 px, a 36 px square for the logo, a
    // 10 px gap, then the title.
    auto header = area.removeFromTop (36);
    versionLabel.setBounds (header.removeFromRight (300));
    logoBounds = header.removeFromLeft (36);
    header.removeFromLeft (10);
    titleLabel.setBounds (header);

    area.removeFromTop (8);

    if (bannerLabel.isVisible())
    {
        // The banner strip is 44 px tall; the 10/6 inset leaves room for the box that paint draws
        // around it.
        auto inner = area.removeFromTop (44).reduced (10, 6);

        if (installButton.isVisible())
            installButton.setBounds (inner.removeFromRight (132));
        else
            installButton.setBounds (inner.getRight(), inner.getY(), 0, inner.getHeight());

        inner.removeFromRight (8);
        bannerLabel.setBounds (inner);
        area.removeFromTop (12);
    }

    // The outcome line takes the bottom 44 px; the space above it stays empty.
    messageLabel.setBounds (area.removeFromBottom (44));
}

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (colours::background);

    if (logo.isValid())
    {
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (logo, logoBounds.toFloat(), juce::RectanglePlacement::centred);
    }

    g.setColour (colours::outline);
    // A 1 px divider 2 px below the title, spanning the width less the two 20 px margins, clamped
    // at 0 for narrow windows.
    g.fillRect (20, titleLabel.getBottom() + 2, juce::jmax (0, getWidth() - 40), 1);

    if (bannerLabel.isVisible())
    {
        const auto a = bannerLabel.getBounds();
        const auto b = installButton.getBounds();
        // The union of label and button, or whichever is non-empty. Expanding by 10/6 undoes
        // resized's inset, so the box fills the 44 px strip.
        const auto r = a.isEmpty() ? b : (b.isEmpty() ? a : a.getUnion (b));
        const auto box = r.expanded (10, 6).toFloat();

        g.setColour (colours::panel);
        g.fillRoundedRectangle (box, 6.0f);
        g.setColour (colours::accent.withAlpha (0.6f));
        // Inset by half a pixel so the 1 px stroke lies inside the fill.
        g.drawRoundedRectangle (box.reduced (0.5f), 6.0f, 1.0f);
    }
}
} // namespace korvale::manager
