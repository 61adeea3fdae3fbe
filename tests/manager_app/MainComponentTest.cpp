// SPDX-License-Identifier: GPL-3.0-or-later
// The window's content in-process: checks against the local server, the
// install through the stand-in installer, the wording of every failure, and
// what is drawn.
#include "AppTestSupport.h"

#include "manager/app/MainComponent.h"

#include <cstdlib>

namespace korvale::manager::test
{
namespace
{
// Opens the window's content with the fixture's server, record and keys, and waits until its
// start-up check has ended.
class MainComponentTest : public AppFixture
{
protected:
    std::unique_ptr<MainComponent> open()
    {
        // The component gets its engines from this factory, each built as the program builds it
        // and trusting the test signer's key.
        auto component = std::make_unique<MainComponent> ([this] { return engine(); });
        auto* c = component.get();
        // The start-up check is posted by the constructor.
        EXPECT_TRUE (pumpUntil ([c] { return c->isCheckInFlight(); }));
        // The test waits first for the check to start, because waiting only for "not in flight"
        // would pass before the posted check had begun.
        EXPECT_TRUE (pumpUntil ([c] { return ! c->isCheckInFlight(); }));
        return component;
    }

    /** Confirms the install and waits for its end; the banner texts seen on the way. */
    juce::StringArray install (MainComponent& c)
    {
        juce::StringArray seen;
        // addIfNotAlreadyThere keeps each banner text once, however often a progress update
        // repeats it.
        c.onBannerRefreshed = [&seen] (const juce::String& text) { seen.addIfNotAlreadyThere (text); };
        // This goes straight to the confirmed install and bypasses the dialog.
        c.installConfirmed (offeredManifest (c));
        // The result of this wait is not checked; a timeout shows up in the caller's later
        // expectations instead.
        pumpUntil ([&c] { return ! c.isBusy(); }, 30000);
        // The hook is cleared before seen goes out of scope, so later banner refreshes cannot
        // write through a dangling reference.
        c.onBannerRefreshed = nullptr;
        return seen;
    }

    UpdateManifest offeredManifest (MainComponent&) const
    {
        // A separate engine checks the same server, so it returns the manifest the component was
        // offered only while the server is left unchanged.
        const auto result = engine()->check();
        EXPECT_TRUE (result.ok) << result.error;
        return result.manifest;
    }

    static juce::Image render (juce::Component& c, const juce::String& name)
    {
        // At scale 1.0 the image's pixel coordinates equal the component's local coordinates,
        // which the colour checks rely on.
        auto image = c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
        const auto file = juce::File (KORVALE_BINARY_DIR).getChildFile ("review/manager_app/" + name + ".png");
        file.getParentDirectory().createDirectory();
        // JUCE's FileOutputStream writes after the end of an existing file, so the old image is
        // deleted first to avoid appending to it.
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
        return image;
    }
};

TEST (DescribeUpdateError, Sentences)
{
    // A code the table does not know falls through to the general sentence with the code in
    // brackets, and so does a known code with different letter case ("Network"). The
    // file_lock_failed sentence names the download folder.
    const std::pair<const char*, juce::String> cases[] = {
        { "network", "Couldn't reach the update server. Check your internet connection and try again." },
        { "cancelled", "The update was cancelled." },
        { "close_hosts", "A Korvale plugin is open in another program (OBS, a DAW, or another audio host). "
                         "Close that program, then click Install update again. Nothing was changed." },
        { "hash_mismatch", "The download was incomplete or damaged, so it was not installed. Click Install update to try again. (hash_mismatch)" },
        { "too_large", "The download was incomplete or damaged, so it was not installed. Click Install update to try again. (too_large)" },
        { "unknown_kid", "The update list couldn't be verified, so it was ignored. (unknown_kid)" },
        { "file_lock_failed", "Couldn't save the update to " + updateDownloadFolder().getFullPathName() + ". (file_lock_failed)" },
        { "launch_failed", "Couldn't start the Korvale installer. (launch_failed)" },
        { "setup_failed_-1", "The Korvale installer stopped before finishing (code -1). Nothing should have changed; "
                             "try again, or reinstall from https://halvercoast.example." },
        { "http_503", "The update server is having trouble right now. Try again later. (http_503)" },
        { "Network", "Something went wrong with the update (Network)." },
        { "not_newer", "Something went wrong with the update (not_newer)." },
    };

    for (const auto& [code, sentence] : cases)
        EXPECT_EQ (describeUpdateError (code), sentence) << code;
}

TEST_F (MainComponentTest, OfferThenInstall)
{
    auto c = open();
    ASSERT_TRUE (c->isUpdateAvailable());
    EXPECT_EQ (c->getBannerText(), "Korvale 1.2.3 is available.  Faster start");
    EXPECT_TRUE (c->isInstallButtonShown());
    EXPECT_TRUE (c->isInstallButtonEnabled());
    EXPECT_TRUE (noticeFile().existsAsFile()) << "the window's check writes the notice too";

    auto image = render (*c, "offer");
    const auto button = c->getInstallButton().getBounds();
    // JUCE's V4 button mutes its colour's saturation a little (0.9).
    EXPECT_TRUE (near (image.getPixelAt (button.getX() + 6, button.getCentreY()), colours::accent, 20))
        << image.getPixelAt (button.getX() + 6, button.getCentreY()).toDisplayString (true);
    // Four pixels left of the button and three below its top lies in the banner box, which is
    // drawn in the panel colour.
    EXPECT_TRUE (near (image.getPixelAt (button.getX() - 4, button.getY() + 3), colours::panel)) << "banner box";

    const auto seen = install (*c);
    // Seeing the 100% progress text shows that the last download step reached the banner before
    // installing began.
    EXPECT_TRUE (seen.contains ("Downloading Korvale 1.2.3...  100%")) << seen.joinIntoString ("|");
    EXPECT_TRUE (seen.contains ("Installing Korvale 1.2.3. Follow the installer; this window will close and reopen."));
    EXPECT_EQ (c->getMessageText(), "Korvale was updated.");
    EXPECT_EQ (c->getMessageColour(), colours::accent);
    // The installer's log shows it was started with the /SILENT argument.
    EXPECT_TRUE (log.loadFileAsString().contains ("/SILENT"));

    // The installed version caught up: the check that follows the install
    // withdraws the offer (and the notice), so it is not offered twice.
    EXPECT_TRUE (pumpUntil ([&c] { return ! c->isCheckInFlight() && ! c->isUpdateAvailable(); }));
    EXPECT_FALSE (c->isBannerShown());
    EXPECT_FALSE (noticeFile().exists());
    // This stores an image of the window after the offer was withdrawn.
    render (*c, "updated");
}

/** The dialog on screen, or null. */
juce::AlertWindow* openDialog()
{
    // Index 0 is the topmost modal component; the cast gives null when that is not an alert
    // window.
    return dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));
}

void clickDialogButton (juce::AlertWindow& dialog, const juce::String& text)
{
    // Every text button with that label is clicked.
    for (auto* child : dialog.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == text)
            button->triggerClick();
}

TEST_F (MainComponentTest, ConfirmationDialog)
{
    auto c = open();
    ASSERT_TRUE (c->isUpdateAvailable());

    // JUCE's triggerClick posts the click, so the dialog appears only once messages are pumped.
    c->getInstallButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([] { return openDialog() != nullptr; }));
    auto* dialog = openDialog();
    EXPECT_EQ (dialog->getName(), "Install Korvale 1.2.3?");
    EXPECT_EQ (dynamic_cast<ManagerLookAndFeel*> (&dialog->getLookAndFeel()), nullptr) << "JUCE's default look";
    render (*dialog, "confirmation");

    clickDialogButton (*dialog, "Not now");
    ASSERT_TRUE (pumpUntil ([] { return openDialog() == nullptr; }));
    // The extra 200 ms of pumping lets any work posted by the dismissal run before isBusy is read.
    pumpUntil ([] { return false; }, 200);
    EXPECT_FALSE (c->isBusy());
    EXPECT_EQ (c->getBannerText(), "Korvale 1.2.3 is available.  Faster start");
    // Declining starts no installer, so it writes no log.
    EXPECT_FALSE (log.exists());

    c->getInstallButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([] { return openDialog() != nullptr; }));
    clickDialogButton (*openDialog(), "Install");
    // Waiting for busy first keeps the next wait from passing before the install has started.
    ASSERT_TRUE (pumpUntil ([&c] { return c->isBusy(); }));
    ASSERT_TRUE (pumpUntil ([&c] { return ! c->isBusy(); }, 30000));
    EXPECT_EQ (c->getMessageText(), "Korvale was updated.");
    EXPECT_TRUE (log.existsAsFile());
}

TEST_F (MainComponentTest, FailuresAreWordedAndTheOfferStays)
{
    // The exit value is handed to the installer through the environment; code 5 maps to the
    // setup_failed_5 sentence in the error colour, and code 7 maps to close_hosts in the warning
    // colour.
    struct Case { const char* exit; juce::String sentence; juce::Colour colour; };
    const Case cases[] = {
        { "5", describeUpdateError ("setup_failed_5"), colours::error },
        { "7", describeUpdateError ("close_hosts"), colours::warning },
    };

    auto c = open();
    ASSERT_TRUE (c->isUpdateAvailable());

    // One component runs both cases, so the second install also shows that the offer survived the
    // first failure.
    for (const auto& k : cases)
    {
        ::setenv ("KORVALE_FAKE_INSTALLER_EXIT", k.exit, 1);
        install (*c);
        EXPECT_EQ (c->getMessageText(), k.sentence) << k.exit;
        EXPECT_EQ (c->getMessageColour(), k.colour) << k.exit;
        // After a failed install, the banner still offers the version and the button stays enabled
        // for another try.
        EXPECT_EQ (c->getBannerText(), "Korvale 1.2.3 is available.  Faster start") << k.exit;
        EXPECT_TRUE (c->isInstallButtonEnabled()) << k.exit;
    }

    // The stored image shows the last case's warning message.
    render (*c, "close_hosts");
}

TEST_F (MainComponentTest, FailedCheckKeepsTheOfferSilently)
{
    auto c = open();
    ASSERT_TRUE (c->isUpdateAvailable());

    // The manifest is now plain JSON without a signature, so the next check fails verification.
    server.serve ("manifest.json", "{}"); // no longer a signed envelope
    c->checkForUpdates();
    ASSERT_TRUE (pumpUntil ([&c] { return ! c->isCheckInFlight(); }));
    EXPECT_TRUE (c->isUpdateAvailable());
    EXPECT_EQ (c->getBannerText(), "Korvale 1.2.3 is available.  Faster start");
    // A failed check shows no message.
    EXPECT_EQ (c->getMessageText(), "");
    EXPECT_TRUE (noticeFile().existsAsFile()) << "a failed check leaves the notice";
}

TEST_F (MainComponentTest, NothingNewHidesTheBanner)
{
    // With 1.2.3 recorded, the start-up check finds nothing newer than what is installed.
    recordInstalledVersion ("1.2.3");
    auto c = open();
    EXPECT_FALSE (c->isUpdateAvailable());
    EXPECT_FALSE (c->isBannerShown());
    EXPECT_FALSE (c->isInstallButtonShown());
    EXPECT_EQ (c->getMessageText(), "");

    // At the smallest window size the header and the message line still fit.
    c->setSize (520, 480);
    // A title width above 60 shows the header did not collapse at 520 by 480.
    EXPECT_GT (c->getTitleLabel().getWidth(), 60);
    render (*c, "nothing_new");
}

TEST_F (MainComponentTest, ClosingDuringAnInstallerRunIsPrompt)
{
    ::setenv ("KORVALE_FAKE_INSTALLER_EXIT", "sleep", 1);
    auto c = open();
    c->installConfirmed (offeredManifest (*c));
    // With "sleep" the installer keeps running; the .pid file next to its log appears once it has
    // started.
    ASSERT_TRUE (pumpUntil ([this] { return juce::File (log.getFullPathName() + ".pid").existsAsFile(); }, 30000));

    const auto start = juce::Time::getMillisecondCounter();
    c.reset();
    // Destroying the component in under 2 s shows it does not wait for the running installer to
    // exit.
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 2000u);

    const auto pid = juce::File (log.getFullPathName() + ".pid").loadFileAsString().getIntValue();
    // The pid > 0 check matters because POSIX kill with 0 or a negative pid signals a whole
    // process group.
    if (pid > 0)
        ::kill (pid, SIGKILL);
}
} // namespace
} // namespace korvale::manager::test
