// SPDX-License-Identifier: GPL-3.0-or-later
#include "kit/gui/StatusBadges.h"

#include "kit/gui/ManagerLaunch.h"
#include "kit/gui/Palette.h"
#include "kit/gui/Settings.h"
#include "kit/gui/StripLayout.h"
#include "kit/gui/UpdateNotice.h"

namespace kv
{
namespace
{
// Every badge is 24 px tall, and the strip helper leaves a 6-px gap after each one.
constexpr int badgeHeight = 24;
constexpr int gap = 6;

// Appended to the name and version text in the update badge's tooltip.
const char* const availableSentence = " is available. Click to open the Korvale app and install it.";
} // namespace

// refreshUpdateBadge and the update badge's click go through these two function members, not
// through updateNoticeFile and launchManagerApp directly.
StatusBadges::StatusBadges (juce::Component& parentComponent, const juce::String& id, const juce::String& name,
                            const juce::String& versionText, const juce::String& notices,
                            std::function<void()> badgesChanged)
    : noticeFile ([] { return updateNoticeFile(); }),
      launchManager ([] { launchManagerApp(); }),
      parent (parentComponent),
      pluginId (id),
      onBadgesChanged (std::move (badgesChanged)),
      displayName (name),
      version (versionText),
      overlay (name, versionText, notices)
{
    // The row is laid out again through this callback whenever a badge
    // appears or goes; without it the update badge would overlap the header.
    jassert (onBadgesChanged != nullptr);
}

StatusBadges::~StatusBadges() = default;

void StatusBadges::applyBadgeColours()
{
    for (auto* badge : { &aboutBadge, &testBuildBadge, &updateBadge })
        badge->setColour (juce::TextButton::buttonColourId, colours::panel);

    aboutBadge.setColour (juce::TextButton::textColourOffId, colours::textDim);
    testBuildBadge.setColour (juce::TextButton::textColourOffId, colours::textDim);
    // Uses setTintedColour so the badge keeps role 0 and can map its text colour to the current
    // tint0.
    setTintedColour (updateBadge, juce::TextButton::textColourOffId, colours::tint0);
}

void StatusBadges::addToParent()
{
    // Recording the generation here keeps the first tick from recolouring for no reason.
    lastGeneration = paletteGeneration.load();
    applyBadgeColours();

    aboutBadge.onClick = [this] { showAbout(); };
    parent.addAndMakeVisible (aboutBadge, -1);

    testBuildBadge.setTooltip ("Test build for the DSP checks. Not the shipped plugin.");
    // Disabled so the badge is only a label; showTestBuild alone decides whether it shows.
    testBuildBadge.setEnabled (false);
    parent.addChildComponent (testBuildBadge);
    testBuildBadge.setVisible (showTestBuild);

    updateBadge.onClick = [this]
    {
        if (launchManager != nullptr)
            launchManager();
    };
    parent.addChildComponent (updateBadge);
    // Decides the update badge's visibility right away and calls onBadgesChanged if it appears.
    refreshUpdateBadge();

    // Added last so it sits above the badges; it stays hidden until showAbout.
    parent.addChildComponent (overlay);
}

void StatusBadges::layOut (juce::Rectangle<int>& area)
{
    overlay.setBounds (parent.getLocalBounds());

    placeInRightStrip (aboutBadge, area, 70, 64, badgeHeight, gap);

    // Hidden badges take no space. About is always rightmost, then test build, then update.
    if (testBuildBadge.isVisible())
        placeInRightStrip (testBuildBadge, area, 100, 94, badgeHeight, gap);

    if (updateBadge.isVisible())
        placeInRightStrip (updateBadge, area, 140, 136, badgeHeight, gap);
}

void StatusBadges::tick()
{
    // Polls first, so a form change written by another plug-in instance recolours in this same
    // tick.
    Settings::pollForChanges();

    const int generation = paletteGeneration.load();

    // Any rebuild moves the generation, including setColourBlind called from this editor, so that
    // path recolours here too.
    if (generation != lastGeneration)
    {
        lastGeneration = generation;
        applyBadgeColours();
        overlay.refreshColours();
        parent.repaint();

        if (onColoursChanged != nullptr)
            onColoursChanged();
    }

    // The notice is re-read every updateCheckTicks ticks, not on every tick.
    if (++tickCount >= updateCheckTicks)
    {
        tickCount = 0;
        refreshUpdateBadge();
    }
}

void StatusBadges::showAbout()
{
    overlay.refreshColours();
    overlay.setDetails();
    overlay.setVisible (true);
    // false: raises the overlay without taking keyboard focus.
    overlay.toFront (false);
}

void StatusBadges::refreshUpdateBadge()
{
    // A null noticeFile reads the empty File.
    const auto notice = UpdateNotice::read (noticeFile != nullptr ? noticeFile() : juce::File());
    const bool newer = notice.isNewerFor (pluginId, version);
    const auto entry = notice.versionFor (pluginId);

    // Not newer: no tooltip. Newer with an entry for this plug-in: name plus that version. Newer
    // without one: the notice's general version.
    if (! newer)
        updateBadge.setTooltip ({});
    else if (entry.isNotEmpty())
        updateBadge.setTooltip (displayName + " " + entry + availableSentence);
    else
        updateBadge.setTooltip ("Korvale " + notice.version + availableSentence);

    // Notifies only when visibility flips, so a tooltip-only change does not trigger a relayout.
    if (newer != updateBadge.isVisible())
    {
        updateBadge.setVisible (newer);
        notifyBadgesChanged();
    }
}

void StatusBadges::notifyBadgesChanged()
{
    if (onBadgesChanged != nullptr)
        onBadgesChanged();
}
} // namespace kv
