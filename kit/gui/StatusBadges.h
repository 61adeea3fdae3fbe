// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "kit/gui/AboutOverlay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kv
{
/** The row of small buttons at the right of an editor's header ("About",
    "Test build", "Update available") and the kit's per-tick housekeeping:
    on each kit tick it polls the family settings file, re-colours itself,
    the about overlay and (through onColoursChanged) the editor when the
    palette generation changed, and every 1800 ticks re-reads the Manager's
    update notice. A click on "Update available" starts the Manager.
    A member of each editor. [message thread] */
class StatusBadges
{
public:
    /** Kit ticks between two reads of the update notice (60 s at 30 ticks a second). */
    static constexpr int updateCheckTicks = 1800;

    /** onBadgesChanged lays the editor out again when a badge is shown or
        hidden; it is required. Adds nothing to the parent yet. */
    StatusBadges (juce::Component& parent, const juce::String& pluginId, const juce::String& displayName,
                  const juce::String& version, const juce::String& notices, std::function<void()> onBadgesChanged);
    ~StatusBadges();

    /** The editor's own colour refresh; run after a palette change. May be empty. */
    std::function<void()> onColoursChanged;

    /** Shows the "Test build" badge when set before addToParent. */
    bool showTestBuild = false;

    /** Where the notice is read from (default: updateNoticeFile()). */
    std::function<juce::File()> noticeFile;

    /** What a click on "Update available" runs (default: launchManagerApp()). */
    std::function<void()> launchManager;

    /** Colours the badges, adds them and the hidden overlay to the parent and
        reads the notice once. Call once, after the editor's look-and-feel exists. */
    void addToParent();

    /** Sizes the overlay to the parent and places the visible badges at the
        right end of the area, removing the space they take from it. */
    void layOut (juce::Rectangle<int>& area);

    /** One kit tick of the editor's timer. */
    void tick();

    /** Shows the about overlay in front with the details text. */
    void showAbout();

    /** Reads the notice and shows or hides "Update available". */
    void refreshUpdateBadge();

    juce::TextButton& getAboutBadge() noexcept { return aboutBadge; }
    juce::TextButton& getUpdateBadge() noexcept { return updateBadge; }
    juce::TextButton& getTestBuildBadge() noexcept { return testBuildBadge; }
    AboutOverlay& getOverlay() noexcept { return overlay; }
    int getTickCount() const noexcept { return tickCount; }

private:
    void applyBadgeColours();
    void notifyBadgesChanged();

    int lastGeneration = -1;
    juce::TextButton testBuildBadge { "Test build" };
    juce::Component& parent;
    juce::String pluginId;
    std::function<void()> onBadgesChanged;
    juce::TextButton aboutBadge { "About" };
    juce::TextButton updateBadge { "Update available" };
    juce::String displayName, version;
    AboutOverlay overlay;
    int tickCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StatusBadges)
};
} // namespace kv
