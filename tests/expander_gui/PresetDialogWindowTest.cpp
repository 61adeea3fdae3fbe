// SPDX-License-Identifier: GPL-3.0-or-later
// The preset box's own dialogs in real windows (runs under a virtual X
// display): the save dialog with its name field, the replace question, and
// the forbidden-characters message.
#include "ExpanderGuiTestSupport.h"
#include "WindowTestSupport.h"

#include "plugins/expander/gui/PresetBox.h"

namespace juce
{
// Declared here so tests can run pending messages by hand instead of entering a message loop.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
void pump()
{
    // Runs queued messages until the queue is empty or 200 have been dispatched.
    for (int i = 0; i < 200 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

juce::Button* buttonNamed (juce::Component& window, const juce::String& text)
{
    // Searches only direct children of the window, where the alert's buttons are placed.
    for (auto* child : window.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
            return button;
    return nullptr;
}

juce::AlertWindow* modalAlert()
{
    // Returns null when nothing is modal or when the modal component is not an AlertWindow.
    return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
}
} // namespace

class PresetDialogWindowTest : public xpdtest::ProcessorFixture
{
protected:
    void SetUp() override
    {
        ProcessorFixture::SetUp();
        // After a fatal failure in the base setup, the box is not built and gtest skips the test
        // body.
        if (HasFatalFailure())
            return;
        box = std::make_unique<kv::PresetBox> (
            *processor, processor->userPresets, 5, [] (int i) { return juce::String (factoryProgram (i).name); },
            [this] (int i) { processor->setCurrentProgram (i); });
        box->setBounds (0, 0, 280, 30);
        // Adding the box to the desktop gives it a window peer for the dialogs; the peer check
        // fails when there is no display.
        box->addToDesktop (0);
        box->setVisible (true);
        ASSERT_NE (box->getPeer(), nullptr);
    }

    void TearDown() override
    {
        // Closing one alert can open another, such as a follow-up question, so alerts are closed
        // in a loop until none is modal.
        while (auto* alert = modalAlert())
        {
            alert->exitModalState (0);
            pump();
        }
        box.reset();
        // Pumping after the box is destroyed lets pending callbacks run before the processor is
        // torn down.
        pump();
        ProcessorFixture::TearDown();
    }

    /** Opens the save dialog, types the name and presses Save. */
    void saveAs (const juce::String& typed)
    {
        // The pump lets the dialog become modal before it is looked up.
        box->showSaveDialog();
        pump();
        auto* dialog = modalAlert();
        ASSERT_NE (dialog, nullptr);
        EXPECT_EQ (dialog->getName(), "Save preset");
        auto* field = dialog->getTextEditor ("name");
        ASSERT_NE (field, nullptr);
        field->setText (typed);
        auto* save = buttonNamed (*dialog, "Save");
        ASSERT_NE (save, nullptr);
        ASSERT_NE (buttonNamed (*dialog, "Cancel"), nullptr);
        save->triggerClick();
        pump();
    }

    std::unique_ptr<kv::PresetBox> box;
};

TEST_F (PresetDialogWindowTest, SaveDialogCleansTheNameAndReplaceAsksFirst)
{
    set ("threshold", -30.0f);
    // Surrounding spaces and the slash go, and the space runs collapse; the test expects "My
    // Voice" as both the file name and the label.
    saveAs ("  My / Voice ");
    const auto file = pluginFolder().getChildFile ("My Voice.kvpreset");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (box->getText(), "My Voice");
    EXPECT_EQ (modalAlert(), nullptr) << "the dialog closed itself";

    // The field opens with the current preset's name.
    box->showSaveDialog();
    pump();
    ASSERT_NE (modalAlert(), nullptr);
    EXPECT_EQ (modalAlert()->getTextEditorContents ("name"), "My Voice");
    buttonNamed (*modalAlert(), "Cancel")->triggerClick();
    pump();
    EXPECT_EQ (modalAlert(), nullptr);

    // Saving the name again asks first.
    set ("threshold", -31.0f);
    // Entering the existing name in the dialog leads to the replace question as a new modal alert.
    saveAs ("My Voice");
    auto* question = modalAlert();
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (question->getName(), "Replace preset?");
    ASSERT_NE (buttonNamed (*question, "Cancel"), nullptr);
    buttonNamed (*question, "Cancel")->triggerClick();
    pump();
    EXPECT_TRUE (file.loadFileAsString().contains ("-30")) << "Cancel keeps the file";

    // Calling savePreset directly reaches the same question; pressing Replace writes -31 dB.
    box->savePreset ("My Voice", std::nullopt);
    pump();
    ASSERT_NE (modalAlert(), nullptr);
    buttonNamed (*modalAlert(), "Replace")->triggerClick();
    pump();
    EXPECT_EQ (modalAlert(), nullptr);
    EXPECT_TRUE (file.loadFileAsString().contains ("-31")) << "Replace writes the current settings";
}

TEST_F (PresetDialogWindowTest, OnlySeparatorsGiveTheForbiddenCharactersMessage)
{
    // A name made only of slashes and spaces leaves nothing after cleaning, so a "Presets" message
    // with "OK" appears and the folder stays empty of files.
    saveAs (" // \\ ");
    auto* message = modalAlert();
    ASSERT_NE (message, nullptr);
    EXPECT_EQ (message->getName(), "Presets");
    ASSERT_NE (buttonNamed (*message, "OK"), nullptr);
    EXPECT_TRUE (pluginFolder().findChildFiles (juce::File::findFiles, false).isEmpty()) << "nothing saved";
}

TEST_F (PresetDialogWindowTest, AnswerAfterTheBoxIsGoneDoesNothing)
{
    box->showSaveDialog();
    pump();
    auto* dialog = modalAlert();
    ASSERT_NE (dialog, nullptr);
    // The dialog outlives the box here; clicking Save afterwards must write no file.
    dialog->getTextEditor ("name")->setText ("Late");
    box.reset(); // the editor closed with the dialog open
    buttonNamed (*dialog, "Save")->triggerClick();
    pump();
    EXPECT_FALSE (pluginFolder().getChildFile ("Late.kvpreset").exists());
}
