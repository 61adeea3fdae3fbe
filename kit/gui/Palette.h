// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace kv
{
/** The family's 14 colours in their fixed order. Entries 6 to 10 are the
    accents (tint roles 0 to 4); 11 to 13 are the meter zones. */
struct Palette
{
    juce::Colour background, panel, outline, meterTrack, text, textDim;
    juce::Colour tint0, tint1, tint2, tint3, tint4;
    juce::Colour levelSafe, levelWarn, levelHot;

    static constexpr int numEntries = 14;

    /** The entries in their fixed order (0 = background ... 13 = levelHot). */
    juce::Colour& entry (int index) noexcept;
    const juce::Colour& entry (int index) const noexcept;

    /** The default form. [any thread] */
    static Palette makeDefault();
    /** The red-green safe form: entries 6 to 13 replaced. [any thread] */
    static Palette makeColourBlind();
};

/** The palette of this library, built in the default form on first use and
    afterwards only overwritten in place, so references to its entries stay
    valid for the life of the library. [message thread] */
Palette& palette();

/** The current palette entries. Read them when drawing or setting a colour,
    never keep a copy: they change in place when the form changes. */
namespace colours
{
extern const juce::Colour& background;
extern const juce::Colour& panel;
extern const juce::Colour& outline;
extern const juce::Colour& meterTrack;
extern const juce::Colour& text;
extern const juce::Colour& textDim;
extern const juce::Colour& tint0;
extern const juce::Colour& tint1;
extern const juce::Colour& tint2;
extern const juce::Colour& tint3;
extern const juce::Colour& tint4;
extern const juce::Colour& levelSafe;
extern const juce::Colour& levelWarn;
extern const juce::Colour& levelHot;
} // namespace colours

/** The form the palette was last built in; false at load. [message thread] */
extern bool paletteIsColourBlind;

/** Incremented each time the palette is rebuilt; 0 at load. Editors compare
    it on every tick to re-colour themselves. [any thread] */
extern std::atomic<int> paletteGeneration;

/** An accent role: 0 to 4 for tint0 to tint4, -1 for none. */
using TintRole = int;

/** Rebuilds the palette in the requested form and bumps the generation.
    The first call after load always rebuilds; later calls only when the form
    changes. Called by the settings store. [message thread] */
void setColourBlindPalette (bool colourBlind);

/** The role of a colour: the first of the current tint0 ... tint4 whose ARGB
    value equals it exactly, else -1. [message thread] */
TintRole tintRoleOf (juce::Colour colour);

/** The current accent for a role 0 to 4, else the fallback. [message thread] */
juce::Colour tintColour (TintRole role, juce::Colour fallback);

/** Sets the component's colour for the id and remembers the colour's role in
    the component property "tintRole" (one role per component: the colour
    set last wins). [message thread] */
void setTintedColour (juce::Component& component, int colourId, juce::Colour colour);

/** The component's own colour for the id, mapped through its "tintRole" to
    the current palette. [message thread] */
juce::Colour tintedColourOf (const juce::Component& component, int colourId);

/** Width in whole pixels (rounded up) of the text laid out on one line in
    the font, whitespace included. [message thread] */
int textWidth (const juce::Font& font, const juce::String& text);
} // namespace kv
