// SPDX-License-Identifier: GPL-3.0-or-later
// The preset box without a window: what it shows, its menu, its actions and
// the dialogs it asks for (captured instead of shown).
#include "ExpanderGuiTestSupport.h"

#include "kit/gui/Palette.h"
#include "plugins/expander/gui/OpenFolder.h"
#include "plugins/expander/gui/PresetBox.h"

#include <vector>

using kvtest::near;

namespace
{
// One popup-menu entry, copied from the iterator so tests can look entries up by id and check
// their flags.
struct Item
{
    int id;
    juce::String text;
    bool enabled, ticked, header, separator;
};

// Walks the menu's top level; the iterator is built without its recursive flag, so submenus are
// not entered.
std::vector<Item> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<Item> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& i = it.getItem();
        items.push_back ({ i.itemID, i.text, i.isEnabled, i.isTicked, i.isSectionHeader, i.isSeparator });
    }
    return items;
}

// Returns the first entry with the id that is neither a header nor a separator, or nullptr, which
// tests use to assert that an id is absent.
const Item* findItem (const std::vector<Item>& items, int id)
{
    for (const auto& item : items)
        if (item.id == id && ! item.header && ! item.separator)
            return &item;
    return nullptr;
}
} // namespace

class PresetBoxTest : public xpdtest::ProcessorFixture
{
protected:
    // A recorded message box: its texts and the callback a test calls with a button index to
    // answer it.
    struct Shown
    {
        juce::String title, message;
        juce::StringArray buttons;
        std::function<void (int)> answer;
    };

    void SetUp() override
    {
        ProcessorFixture::SetUp();
        processor->addListener (&host);
        // A box with 5 factory programs named by factoryProgram. Program selection is forwarded to
        // the processor, so the host listener sees program changes.
        box = std::make_unique<kv::PresetBox> (
            *processor, processor->userPresets, 5, [] (int i) { return juce::String (factoryProgram (i).name); },
            [this] (int i) { processor->setCurrentProgram (i); });
        // Message boxes are recorded instead of shown; a test answers later through the stored
        // callback.
        box->runMessageBox = [this] (const juce::MessageBoxOptions& o, std::function<void (int)> answer) {
            juce::StringArray buttons;
            for (int i = 0; i < o.getNumButtons(); ++i)
                buttons.add (o.getButtonText (i));
            shown.push_back ({ o.getTitle(), o.getMessage(), buttons, std::move (answer) });
        };
        // Folder opening is recorded instead of starting a file manager.
        box->openFolder = [this] (const juce::File& f) { opened.push_back (f); };
        box->setBounds (0, 0, 280, 30);
    }

    void TearDown() override
    {
        box.reset();
        processor->removeListener (&host);
        ProcessorFixture::TearDown();
    }

    // Because ASSERT_EQ sits inside a helper, a failed save returns only from the helper, and the
    // test carries on after it.
    void save (const juce::String& name)
    {
        ASSERT_EQ (processor->userPresets.saveAs (name).status, korvale::PresetSaveStatus::saved) << name;
    }

    std::unique_ptr<kv::PresetBox> box;
    std::vector<Shown> shown;
    std::vector<juce::File> opened;
    xpdtest::HostListener host;
};

TEST_F (PresetBoxTest, ShowsProgramCustomOrUserPresetAndTicksIt)
{
    // With default settings the box shows the matching factory program. Menu ids 1..5 stand for
    // programs 0..4, and only the shown one is ticked.
    box->refresh();
    ASSERT_GE (box->shownProgram, 0) << "the defaults are a factory program";
    EXPECT_EQ (box->getText(), juce::String (factoryProgram (box->shownProgram).name));
    EXPECT_FALSE (box->showsUserPreset);
    auto items = itemsOf (box->buildMenu ({}));
    for (int id = 1; id <= 5; ++id)
        EXPECT_EQ (findItem (items, id)->ticked, id - 1 == box->shownProgram) << id;
    EXPECT_EQ (findItem (items, 6), nullptr) << "Custom is not listed";
    for (const auto& item : items)
        EXPECT_NE (item.text, "MY PRESETS") << "no user presets, no section";

    // -33.3 dB matches no program, so the box shows "Custom" with shownProgram -1. refresh returns
    // true because the text changed, and false when called again with nothing new.
    set ("threshold", -33.3f);
    EXPECT_TRUE (box->refresh());
    EXPECT_EQ (box->getText(), "Custom");
    EXPECT_EQ (box->shownProgram, -1);
    EXPECT_FALSE (box->refresh()) << "nothing changed";

    // After "Mine" is saved from these settings, refresh shows it as a user preset.
    save ("Mine");
    box->refresh();
    EXPECT_TRUE (box->showsUserPreset);
    EXPECT_EQ (box->getText(), "Mine");
    // User names take ids from 1000 in list order: "Another" is 1000 and "Mine" is 1001. Only the
    // shown preset is ticked, and no program is.
    items = itemsOf (box->buildMenu ({ "Another", "Mine" }));
    EXPECT_FALSE (findItem (items, 1000)->ticked);
    EXPECT_TRUE (findItem (items, 1001)->ticked);
    for (int id = 1; id <= 5; ++id)
        EXPECT_FALSE (findItem (items, id)->ticked);
    EXPECT_EQ (findItem (items, kv::PresetBox::deleteId)->text, "Delete \"Mine\"...");
    EXPECT_TRUE (findItem (items, kv::PresetBox::deleteId)->enabled);

    // Leaving the saved values shows Custom, and returning to them finds "Mine" again, so the
    // shown preset follows the current values.
    set ("threshold", -34.0f);
    box->refresh();
    EXPECT_EQ (box->getText(), "Custom") << "turned away from the preset";
    set ("threshold", -33.3f);
    box->refresh();
    EXPECT_EQ (box->getText(), "Mine") << "turned back";
}

TEST_F (PresetBoxTest, MenuListsAtMostFiveHundredNamesAndDisablesDeleteForPrograms)
{
    // 600 names, P000..P599, exceed the limit: ids 1000..1499 hold the first 500 and id 1500 is
    // absent.
    juce::StringArray names;
    for (int i = 0; i < 600; ++i)
        names.add ("P" + juce::String (i).paddedLeft ('0', 3));
    box->refresh();
    const auto items = itemsOf (box->buildMenu (names));

    EXPECT_EQ (items.front().text, "FACTORY PRESETS");
    EXPECT_TRUE (items.front().header);
    EXPECT_NE (findItem (items, 1499), nullptr);
    EXPECT_EQ (findItem (items, 1499)->text, "P499");
    EXPECT_EQ (findItem (items, 1500), nullptr);
    EXPECT_EQ (findItem (items, kv::PresetBox::saveAsId)->text, "Save As...");
    // With a factory program shown, delete carries no name and is disabled.
    EXPECT_EQ (findItem (items, kv::PresetBox::deleteId)->text, "Delete...");
    EXPECT_FALSE (findItem (items, kv::PresetBox::deleteId)->enabled);
    EXPECT_EQ (findItem (items, kv::PresetBox::openFolderId)->text, "Open Presets Folder");
}

TEST_F (PresetBoxTest, MenuResultsSelectApplyAndOpen)
{
    // Menu id 3 selects program 2, that is the id minus one, and the host hears of it once.
    box->handleMenuResult (3);
    EXPECT_EQ (processor->getCurrentProgram(), 2);
    EXPECT_EQ (box->shownProgram, 2);
    EXPECT_EQ (host.programChanges, 1) << "the host hears of the program change";

    set ("threshold", -21.0f);
    save ("Loud");
    // readPresetList refreshes the names that ids from 1000 refer to; here "Loud" becomes id 1000.
    box->handleMenuResult (4); // another program: the preset is no longer current
    box->readPresetList();
    ASSERT_EQ (box->getUserNames(), juce::StringArray ("Loud"));
    // Applying id 1000 restores -21 dB. programChanges reaches 3, one each for ids 3, 4 and 1000.
    box->handleMenuResult (1000);
    EXPECT_FLOAT_EQ (get ("threshold"), -21.0f);
    EXPECT_TRUE (box->showsUserPreset);
    EXPECT_EQ (host.programChanges, 3);

    // Id 1001 lies past the single name read and 4711 matches no action; both are ignored without
    // a message box.
    box->handleMenuResult (1001); // not in the list read
    box->handleMenuResult (4711);
    EXPECT_TRUE (shown.empty());

    // With the file deleted, applying the still-listed name fails and is reported in a box titled
    // "Presets" with a single "OK".
    ASSERT_TRUE (pluginFolder().getChildFile ("Loud.kvpreset").deleteFile());
    box->handleMenuResult (1000);
    ASSERT_EQ (shown.size(), 1u) << "a failed apply is reported";
    EXPECT_EQ (shown[0].title, "Presets");
    EXPECT_EQ (shown[0].buttons, juce::StringArray ("OK"));

    // The folder is removed first, so the check below shows that opening creates it before passing
    // it to openFolder.
    pluginFolder().deleteRecursively();
    box->handleMenuResult (kv::PresetBox::openFolderId);
    ASSERT_EQ (opened.size(), 1u);
    EXPECT_EQ (opened[0], pluginFolder());
    EXPECT_TRUE (pluginFolder().isDirectory()) << "created before it is opened";
}

TEST_F (PresetBoxTest, SavingAnExistingNameAsksAndReplacesOnlyWhatTheUserSaw)
{
    // A new name is saved at once without a question, and the box then shows it.
    set ("threshold", -30.0f);
    box->savePreset ("Voice", std::nullopt);
    EXPECT_TRUE (shown.empty());
    EXPECT_EQ (box->getText(), "Voice");

    // The same name with changed settings asks before replacing; the callback is stored, not
    // called.
    set ("threshold", -31.0f);
    box->savePreset ("Voice", std::nullopt);
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_EQ (shown[0].title, "Replace preset?");
    EXPECT_EQ (shown[0].message, "A preset named \"Voice\" already exists. Replace it with the current settings?");
    EXPECT_EQ (shown[0].buttons, juce::StringArray ("Replace", "Cancel"));

    // Another program rewrites the file while the question is open.
    const auto file = pluginFolder().getChildFile ("Voice.kvpreset");
    // One added space changes the file while the question is open. Answering Replace (1) detects
    // the change and asks again rather than writing.
    const auto text = file.loadFileAsString();
    ASSERT_TRUE (file.replaceWithText (text + " "));
    shown[0].answer (1);
    ASSERT_EQ (shown.size(), 2u);
    EXPECT_EQ (shown[1].message, "The preset \"Voice\" was changed by something else. Replace it with the current settings?");
    EXPECT_EQ (file.loadFileAsString(), text + " ") << "nothing written yet";

    // Answer 0, Cancel, on the second question keeps the outside edit.
    shown[1].answer (0);
    EXPECT_EQ (file.loadFileAsString(), text + " ") << "Cancel leaves the file";

    // A fresh save asks again, and this time the file matches what the question was based on, so
    // Replace writes -31 dB with no further question.
    box->savePreset ("Voice", std::nullopt);
    ASSERT_EQ (shown.size(), 3u);
    shown[2].answer (1);
    EXPECT_EQ (shown.size(), 3u);
    EXPECT_TRUE (file.loadFileAsString().contains ("-31")) << "replaced";
}

TEST_F (PresetBoxTest, SaveOverAFolderOrAGrowingNameStopsAfterOneRetry)
{
    // A folder under the preset's file name: the store says the name is
    // taken, but there is no preset file to replace. One retry, then the error.
    ASSERT_TRUE (pluginFolder().getChildFile ("Taken.kvpreset").createDirectory());
    box->savePreset ("Taken", std::nullopt);
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_EQ (shown[0].title, "Presets");
    EXPECT_EQ (shown[0].message, "A preset with this name already exists.");
    EXPECT_TRUE (pluginFolder().getChildFile ("Taken.kvpreset").isDirectory());

    // A name whose cleaned form is not the name typed (a device name gains a
    // leading "_"): the question names, and the retry uses, the stored name.
    const juce::String grow = "CON." + juce::String::repeatedString ("a", 60);
    // stored is the cleaned form the store uses, which differs from grow. The first save creates
    // it silently; the second asks, naming stored.
    const auto stored = korvale::UserPresets::cleanPresetName (grow);
    shown.clear();
    box->savePreset (grow, std::nullopt);
    ASSERT_TRUE (shown.empty());
    box->savePreset (grow, std::nullopt);
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_EQ (shown[0].message, "A preset named \"" + stored + "\" already exists. Replace it with the current settings?");
    // Replacing through the question must not start a chain of questions about the same name; at
    // most one more box may follow.
    shown[0].answer (1);
    EXPECT_LE (shown.size(), 2u) << "answered once, no chain of questions";
    shown.clear();

    // A name the store cannot save at all is reported with its own sentence.
    box->savePreset ("Custom", std::nullopt);
    // The report must contain the name as typed.
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_TRUE (shown[0].message.contains ("Custom"));

    // The file vanished while the question was open: saved as new at once.
    save ("Gone");
    // Saving "Gone" again opens a replace question, the second box. Once its file is deleted, the
    // next save finds nothing to replace and writes the preset without asking.
    box->savePreset ("Gone", std::nullopt);
    ASSERT_EQ (shown.size(), 2u);
    ASSERT_TRUE (pluginFolder().getChildFile ("Gone.kvpreset").deleteFile());
    box->savePreset ("Gone", std::nullopt);
    EXPECT_EQ (shown.size(), 2u);
    EXPECT_TRUE (pluginFolder().getChildFile ("Gone.kvpreset").existsAsFile());
}

TEST_F (PresetBoxTest, DeleteAsksFirstAndOnlyForAUserPreset)
{
    // The box starts on a factory program, so confirmDelete shows nothing.
    box->confirmDelete();
    EXPECT_TRUE (shown.empty()) << "a factory program cannot be deleted";

    save ("Old");
    box->refresh();
    box->confirmDelete();
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_EQ (shown[0].title, "Delete preset?");
    EXPECT_EQ (shown[0].message, "Delete the preset \"Old\"? Its file is removed and this cannot be undone.");
    EXPECT_EQ (shown[0].buttons, juce::StringArray ("Delete", "Cancel"));

    // Button 0 is Cancel, so the file stays.
    shown[0].answer (0);
    EXPECT_TRUE (pluginFolder().getChildFile ("Old.kvpreset").existsAsFile());

    box->confirmDelete();
    ASSERT_EQ (shown.size(), 2u);
    // The callback is copied out before the box is destroyed. Calling it afterwards must delete
    // nothing.
    auto answer = shown[1].answer;
    box.reset();
    answer (1); // the editor closed while the question was open
    EXPECT_TRUE (pluginFolder().getChildFile ("Old.kvpreset").existsAsFile());

    // A new box whose recorder keeps no buttons. Its answer 1 deletes the file, and the box then
    // no longer shows a user preset.
    box = std::make_unique<kv::PresetBox> (
        *processor, processor->userPresets, 5, [] (int i) { return juce::String (factoryProgram (i).name); },
        [this] (int i) { processor->setCurrentProgram (i); });
    box->runMessageBox = [this] (const juce::MessageBoxOptions& o, std::function<void (int)> a) {
        shown.push_back ({ o.getTitle(), o.getMessage(), {}, std::move (a) });
    };
    box->confirmDelete();
    ASSERT_EQ (shown.size(), 3u);
    shown[2].answer (1);
    EXPECT_FALSE (pluginFolder().getChildFile ("Old.kvpreset").exists());
    EXPECT_FALSE (box->showsUserPreset);
}

TEST_F (PresetBoxTest, PaintsUserPresetWithDotAndCustomDimmed)
{
    save ("Mine");
    box->refresh();
    const auto user = kvtest::render (*box, "expander_presetbox_user", kv::colours::panel);
    // Fixed probe points: (13, 15) lies inside the dot, and the chevron is sampled 18 px from the
    // right edge at row 14.
    EXPECT_PRED2 (near, user.getPixelAt (13, 15), kv::colours::tint0) << "the dot";
    EXPECT_PRED2 (near, user.getPixelAt (280 - 10 - 8, 14), kv::colours::tint4) << "the chevron";

    set ("threshold", -33.3f);
    box->refresh();
    const auto custom = kvtest::render (*box, "expander_presetbox_custom", kv::colours::panel);
    // With Custom, the pixel at (13, 15) is not tint0, and the first ink column in the text strip
    // must lie between x 10 and 12.
    EXPECT_FALSE (kvtest::nearWithin (custom.getPixelAt (13, 15), kv::colours::tint0, 40));
    const auto ink = kvtest::inkColumns (custom, { 10, 5, 200, 20 }, kv::colours::background, 40);
    EXPECT_GE (ink.getStart(), 10);
    EXPECT_LE (ink.getStart(), 12) << "Custom starts at the left edge of the text area";

    // Entering sets hover; the top row must then be tint1 at 80 % alpha composited over the
    // background.
    box->mouseEnter (xpdtest::mouseAt (*box, { 5.0f, 5.0f }, false));
    EXPECT_TRUE (box->isHovering());
    const auto hovered = kvtest::render (*box, "expander_presetbox_hover", kv::colours::panel);
    EXPECT_PRED2 (near, hovered.getPixelAt (140, 0), kvtest::over (kv::colours::tint1.withAlpha (0.8f), kv::colours::background));
}

TEST (OpenFolderTest, StartsTheOpenerWithTheFolderAsOneArgumentAndNoShell)
{
    // A stand-in "xdg-open" first on PATH records the arguments it was given.
    const auto root = kvtest::scratchFolder().getChildFile ("opener");
    const auto bin = root.getChildFile ("bin");
    ASSERT_TRUE (bin.createDirectory());
    const auto opener = bin.getChildFile ("xdg-open");
    const auto record = root.getChildFile ("args.txt");
    // The script writes the argument count and then each argument on its own line to a .part file,
    // and renames it when done, so the polling below never reads a half-written record.
    ASSERT_TRUE (opener.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" + record.getFullPathName() + ".part\"\nmv \""
                                         + record.getFullPathName() + ".part\" \"" + record.getFullPathName() + "\"\n",
                                         false, false, "\n"));
    ASSERT_TRUE (opener.setExecutePermission (true));

    // A folder name a shell would act on.
    const auto folder = root.getChildFile ("my presets; touch pwned $(touch pwned2)");
    ASSERT_TRUE (folder.createDirectory());

    // PATH is prepended so folderOpenerProgram resolves the script, and it is restored right after
    // the call so later tests see the old value.
    const auto oldPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    ::setenv ("PATH", (bin.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
    EXPECT_EQ (kv::folderOpenerProgram(), opener);
    EXPECT_TRUE (kv::openFolderInFileManager (folder));
    ::setenv ("PATH", oldPath.toRawUTF8(), 1);

    // The test polls for up to 200 × 10 ms, since the record can appear after the call returns.
    for (int i = 0; i < 200 && ! record.existsAsFile(); ++i)
        juce::Thread::sleep (10);
    ASSERT_TRUE (record.existsAsFile()) << "the opener was started";
    // "1" followed by the full path means exactly one argument was passed, with the name intact.
    EXPECT_EQ (record.loadFileAsString(), "1\n" + folder.getFullPathName() + "\n");
    EXPECT_FALSE (root.getChildFile ("pwned").exists());
    EXPECT_FALSE (bin.getChildFile ("pwned2").exists());
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned2").exists());
}
