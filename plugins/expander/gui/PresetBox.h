// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "plugins/expander/presets/UserPresets.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

namespace kv
{
/** The preset selector: shows the current factory program, "Custom" or the
    current user preset, and opens a menu to pick a program or preset, save,
    delete or open the presets folder, with the dialogs that go with them.
    All file work goes through the user preset store. [message thread] */
class PresetBox : public juce::Component, public juce::SettableTooltipClient
{
public:
    static constexpr int maxListedPresets = 500;
    enum MenuIds
    {
        firstUserPresetId = 1000,
        saveAsId = 2001,
        deleteId = 2002,
        openFolderId = 2003
    };

    /** Shows a message box and calls back with its result (0 when dismissed
        or for the last button, 1 for the first of two). */
    using MessageBoxRunner = std::function<void (const juce::MessageBoxOptions&, std::function<void (int)>)>;

    PresetBox (juce::AudioProcessor& processor, korvale::UserPresets& store, int factoryCount,
               std::function<juce::String (int)> programName, std::function<void (int)> selectProgram);
    ~PresetBox() override;

    /** Recomputes what the box shows; true (and a repaint) when it changed. */
    bool refresh();
    /** Reads the preset list and opens the menu asynchronously. */
    void showMenu();
    /** Reads the user preset names that the menu lists and its ids refer to. */
    void readPresetList();

    juce::PopupMenu buildMenu (const juce::StringArray& names) const;
    void handleMenuResult (int id);
    void showSaveDialog();
    /** Saves, and on "name exists" or "changed on disk" asks whether to
        replace; a stamp makes the save a guarded replace. */
    void savePreset (const juce::String& name, const std::optional<korvale::PresetFileStamp>& stamp);
    void confirmDelete();
    void showPresetError (const juce::String& message);

    const juce::String& getText() const noexcept { return text; }
    const juce::StringArray& getUserNames() const noexcept { return userNames; }
    bool isHovering() const noexcept { return hover; }

    bool showsUserPreset = false;
    int shownProgram = -1;

    /** How message boxes are shown: JUCE's alert window by default. */
    MessageBoxRunner runMessageBox;
    /** How the presets folder is shown in the file manager. */
    std::function<void (const juce::File&)> openFolder;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;

private:
    void notifyHostProgramChanged();
    void setHover (bool);
    void save (const juce::String& name, const std::optional<korvale::PresetFileStamp>& stamp, bool isRetry);

    juce::AudioProcessor& processor;
    korvale::UserPresets& store;
    const int factoryCount;
    std::function<juce::String (int)> programName;
    std::function<void (int)> selectProgram;

    juce::String text;
    bool hover = false;
    juce::StringArray userNames;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBox)
};
} // namespace kv
