// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/expander/gui/PresetBox.h"

#include "kit/gui/Palette.h"
#include "plugins/expander/gui/OpenFolder.h"

namespace kv
{
namespace
{
// Wraps the name in double quotes for menu labels and dialog text. Quotes inside the name are left
// as they are.
juce::String quoted (const juce::String& s)
{
    return "\"" + s + "\"";
}
} // namespace

PresetBox::PresetBox (juce::AudioProcessor& p, korvale::UserPresets& s, int count,
                      std::function<juce::String (int)> nameOf, std::function<void (int)> select)
    : runMessageBox ([] (const juce::MessageBoxOptions& options, std::function<void (int)> done) {
          // Default runner: an asynchronous JUCE alert window. Both this and openFolder are public
          // fields, so they can be replaced after construction; openFolder's default drops the
          // opener's result.
          juce::AlertWindow::showAsync (options, std::move (done));
      }),
      openFolder ([] (const juce::File& folder) { openFolderInFileManager (folder); }),
      processor (p), store (s), factoryCount (count), programName (std::move (nameOf)), selectProgram (std::move (select))
{
    setTooltip ("Factory presets and your own. \"Custom\" appears when a control no longer matches the loaded preset.");
    setWantsKeyboardFocus (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // Sets text before the first paint; text is empty until this runs.
    refresh();
}

PresetBox::~PresetBox() = default;

bool PresetBox::refresh()
{
    // A pending preset is resolved before its name is read, so the name reflects the store's
    // settled state.
    store.resolvePendingPreset();

    juce::String newText;
    bool newShowsUser = false;
    int newProgram = -1;
    const auto current = store.getCurrentPresetName();
    // Priority: a non-empty user preset name wins. Next comes a factory program in
    // 0..factoryCount-1. Otherwise the text is the name for index factoryCount and shownProgram
    // stays -1.
    if (current.isNotEmpty())
    {
        newText = current;
        newShowsUser = true;
    }
    else
    {
        const int i = processor.getCurrentProgram();
        if (i < 0 || i >= factoryCount)
        {
            // Example: factoryCount 8 and current program 8 (or -1) gives programName (8), with no
            // factory item ticked.
            newText = programName (factoryCount);
        }
        else
        {
            newText = programName (i);
            newProgram = i;
        }
    }

    // Nothing changed: no repaint, and false lets callers skip further work.
    if (newText == text && newShowsUser == showsUserPreset && newProgram == shownProgram)
        return false;

    text = newText;
    showsUserPreset = newShowsUser;
    shownProgram = newProgram;
    repaint();
    return true;
}

juce::PopupMenu PresetBox::buildMenu (const juce::StringArray& names) const
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("FACTORY PRESETS");
    // Factory ids are i + 1, so id 0 stays free for a dismissed menu. Example: the third program
    // has id 3, and handleMenuResult selects program 2.
    for (int i = 0; i < factoryCount; ++i)
        menu.addItem (i + 1, programName (i), true, i == shownProgram);

    if (! names.isEmpty())
    {
        menu.addSeparator();
        menu.addSectionHeader ("MY PRESETS");
        // User ids run from 1000 up to 1499 at most (maxListedPresets 500), staying below
        // saveAsId. Names past the 500th are not listed. An item is ticked only while a user
        // preset is shown and its name equals the text.
        for (int i = 0; i < names.size() && i < maxListedPresets; ++i)
            menu.addItem (firstUserPresetId + i, names[i], true, showsUserPreset && text == names[i]);
    }

    menu.addSeparator();
    menu.addItem (saveAsId, "Save As...");
    // Delete is enabled only for a shown user preset, and its label names that preset.
    if (showsUserPreset)
        menu.addItem (deleteId, "Delete " + quoted (text) + "...", true);
    else
        menu.addItem (deleteId, "Delete...", false);
    menu.addItem (openFolderId, "Open Presets Folder");
    return menu;
}

void PresetBox::readPresetList()
{
    userNames = store.listPresets();
}

void PresetBox::showMenu()
{
    // The list is read right before the menu is built, so menu ids index the same userNames that
    // handleMenuResult reads later.
    readPresetList();
    auto menu = buildMenu (userNames);
    // The menu is asynchronous: the SafePointer drops the result if the box is deleted first. A
    // result of 0 (dismissed) is ignored.
    juce::Component::SafePointer<PresetBox> safe (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMinimumWidth (getWidth()).withStandardItemHeight (26),
                        [safe] (int result) {
                            if (safe != nullptr && result != 0)
                                safe->handleMenuResult (result);
                        });
}

void PresetBox::handleMenuResult (int id)
{
    // The host is told about the program change before refresh redraws the box from the new
    // program.
    if (id >= 1 && id <= factoryCount)
    {
        selectProgram (id - 1);
        notifyHostProgramChanged();
        refresh();
    }
    else if (id >= firstUserPresetId && id < firstUserPresetId + maxListedPresets)
    {
        const int i = id - firstUserPresetId;
        // An id within the user block can still pass the number of names read, so it is ignored
        // rather than indexing past userNames.
        if (i >= userNames.size())
            return;
        const auto result = store.applyPreset (userNames[i]);
        // A failed apply shows the error and skips both the host notification and the refresh.
        if (result.failed())
        {
            showPresetError (result.getErrorMessage());
            return;
        }
        notifyHostProgramChanged();
        refresh();
    }
    else if (id == saveAsId)
    {
        showSaveDialog();
    }
    else if (id == deleteId)
    {
        confirmDelete();
    }
    else if (id == openFolderId)
    {
        // Each plugin id gets its own subfolder. It is created first because
        // openFolderInFileManager refuses a folder that does not exist.
        const auto folder = korvale::UserPresets::getPresetsFolder().getChildFile (store.getPluginId());
        folder.createDirectory();
        if (openFolder)
            openFolder (folder);
    }
}

void PresetBox::notifyHostProgramChanged()
{
    processor.updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withProgramChanged (true));
}

//==============================================================================
void PresetBox::showSaveDialog()
{
    // The editor is prefilled with the current user preset name, empty when none is shown. Save is
    // button 1 (Return) and Cancel is 0 (Escape).
    auto* window = new juce::AlertWindow ("Save preset", "Name for this preset:", juce::MessageBoxIconType::NoIcon, this);
    window->addTextEditor ("name", store.getCurrentPresetName(), {}, false);
    window->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    juce::Component::SafePointer<PresetBox> safe (this);
    juce::Component::SafePointer<juce::AlertWindow> safeWindow (window);
    // The last argument deletes the window when it is dismissed. The callback still checks both
    // SafePointers, because either the box or the window may be gone.
    window->enterModalState (true, juce::ModalCallbackFunction::create ([safe, safeWindow] (int result) {
                                 if (result != 1 || safe == nullptr || safeWindow == nullptr)
                                     return;
                                 const auto name = korvale::UserPresets::cleanPresetName (safeWindow->getTextEditorContents ("name"));
                                 // cleanPresetName can strip every character; then an error
                                 // appears and nothing is saved.
                                 if (name.isEmpty())
                                     safe->showPresetError ("The name has no usable characters. Names cannot use < > : \" / \\ | ? *");
                                 else
                                     safe->savePreset (name, std::nullopt);
                             }),
                             true);
}

void PresetBox::savePreset (const juce::String& name, const std::optional<korvale::PresetFileStamp>& stamp)
{
    // Public entry point: always a first attempt, so the one-retry rule in save starts afresh.
    save (name, stamp, false);
}

void PresetBox::save (const juce::String& typed, const std::optional<korvale::PresetFileStamp>& stamp, bool isRetry)
{
    using S = korvale::PresetSaveStatus;
    // Every save goes through the store: saved refreshes the box, failed shows the store's
    // message, and the two conflict statuses fall through to the file check below.
    const auto result = store.saveAs (typed, stamp);
    // The store cleans the name again: ask about, and retry with, the name it used.
    const auto name = result.name.isNotEmpty() ? result.name : typed;

    switch (result.status)
    {
        case S::saved:
            refresh();
            return;
        case S::failed:
            showPresetError (result.message);
            return;
        case S::nameExists:
        case S::changedOnDisk:
            break;
    }

    const auto now = store.getFileStamp (name);
    // The conflict path needs the file to exist. If it has vanished, one unguarded save is retried
    // with isRetry set, so a name taken by a non-preset entry ends in an error instead of
    // recursing forever.
    if (! now.exists)
    {
        // The file is gone: save it as new, once. If the name is still taken
        // by something that is not a preset file (a folder, say), say so.
        if (isRetry)
            showPresetError (result.message);
        else
            save (name, std::nullopt, true);
        return;
    }

    // The wording follows the status: changedOnDisk means the file differs from what was loaded,
    // nameExists means a new name clashed.
    const auto question = result.status == S::changedOnDisk
                              ? "The preset " + quoted (name) + " was changed by something else. Replace it with the current settings?"
                              : "A preset named " + quoted (name) + " already exists. Replace it with the current settings?";
    const auto options = juce::MessageBoxOptions()
                             .withIconType (juce::MessageBoxIconType::QuestionIcon)
                             .withTitle ("Replace preset?")
                             .withMessage (question)
                             .withButton ("Replace")
                             .withButton ("Cancel")
                             .withAssociatedComponent (this);
    juce::Component::SafePointer<PresetBox> safe (this);
    // Replace (answer 1) saves again with the stamp read above, making it a guarded replace.
    // Another conflict comes back through save and asks again.
    runMessageBox (options, [safe, name, now] (int answer) {
        if (answer == 1 && safe != nullptr)
            safe->savePreset (name, now);
    });
}

void PresetBox::confirmDelete()
{
    // Guards direct calls: the menu item is disabled when no user preset is shown.
    if (! showsUserPreset)
        return;
    // The name is copied now, so the preset deleted is the one named in the dialog even if the
    // text changes meanwhile.
    const auto name = text;
    const auto options = juce::MessageBoxOptions()
                             .withIconType (juce::MessageBoxIconType::WarningIcon)
                             .withTitle ("Delete preset?")
                             .withMessage ("Delete the preset " + quoted (name) + "? Its file is removed and this cannot be undone.")
                             .withButton ("Delete")
                             .withButton ("Cancel")
                             .withAssociatedComponent (this);
    juce::Component::SafePointer<PresetBox> safe (this);
    runMessageBox (options, [safe, name] (int answer) {
        if (answer != 1 || safe == nullptr)
            return;
        const auto result = safe->store.deletePreset (name);
        if (result.failed())
            safe->showPresetError (result.getErrorMessage());
        // Refreshes even after a failure, so the box matches whatever state the store is left in.
        safe->refresh();
    });
}

void PresetBox::showPresetError (const juce::String& message)
{
    // A single OK button with no callback: the result is not needed.
    runMessageBox (juce::MessageBoxOptions()
                       .withIconType (juce::MessageBoxIconType::WarningIcon)
                       .withTitle ("Presets")
                       .withMessage (message)
                       .withButton ("OK")
                       .withAssociatedComponent (this),
                   nullptr);
}

//==============================================================================
void PresetBox::setHover (bool shouldHover)
{
    // Repaints only on an actual change of hover state.
    if (hover != shouldHover)
    {
        hover = shouldHover;
        repaint();
    }
}

void PresetBox::mouseEnter (const juce::MouseEvent&)
{
    setHover (true);
}

void PresetBox::mouseExit (const juce::MouseEvent&)
{
    setHover (false);
}

void PresetBox::mouseDown (const juce::MouseEvent&)
{
    showMenu();
}

bool PresetBox::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Modified keys are passed on so shortcuts reach other handlers. Only plain Return, Space or
    // Down open the menu.
    if (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown())
        return false;
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::returnKey || code == juce::KeyPress::spaceKey || code == juce::KeyPress::downKey)
    {
        showMenu();
        return true;
    }
    return false;
}

void PresetBox::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    g.setColour (colours::background);
    g.fillRoundedRectangle (b, 5.0f);
    // The outline is highlighted while the mouse is over the box or it has focus.
    g.setColour (hover || hasKeyboardFocus (false) ? colours::tint1.withAlpha (0.8f) : colours::outline);
    g.drawRoundedRectangle (b.getX() + 0.5f, b.getY() + 0.5f, juce::jmax (0.0f, b.getWidth() - 1.0f),
                            juce::jmax (0.0f, b.getHeight() - 1.0f), 5.0f, 1.0f);

    // A 10 px inset on both sides, with every width clamped so a tiny box yields empty areas
    // instead of negative ones. The chevron takes the rightmost 16 px.
    auto content = b.withTrimmedLeft (juce::jmin (10.0f, b.getWidth())).withWidth (juce::jmax (0.0f, b.getWidth() - 20.0f));
    const auto arrow = content.removeFromRight (juce::jmin (16.0f, content.getWidth()));
    auto textArea = content;
    const float cy = b.getCentreY(), cx = arrow.getCentreX();

    juce::Path chevron;
    chevron.addTriangle (cx - 4.5f, cy - 2.0f, cx + 4.5f, cy - 2.0f, cx, cy + 3.0f);
    g.setColour (colours::tint4);
    g.fillPath (chevron);

    // User presets get a 7 px dot, with the text moved 15 px right past it.
    if (showsUserPreset)
    {
        g.setColour (colours::tint0);
        g.fillEllipse (textArea.getX(), cy - 3.5f, 7.0f, 7.0f);
        textArea.removeFromLeft (juce::jmin (15.0f, textArea.getWidth()));
    }

    // Text colour: the accent for a user preset, normal text for a factory program, and dim text
    // when neither is shown.
    g.setColour (showsUserPreset ? colours::tint0 : (shownProgram >= 0 ? colours::text : colours::textDim));
    g.setFont (juce::Font (14.0f, juce::Font::bold));
    g.drawText (text, textArea, juce::Justification::centredLeft, true);
}
} // namespace kv
