// SPDX-License-Identifier: GPL-3.0-or-later
#include "kit/gui/Palette.h"

#include <cmath>

namespace kv
{
namespace
{
// The key under which setTintedColour stores a component's role and tintedColourOf reads it back.
const juce::Identifier tintRoleProperty { "tintRole" };

// entry() indexes this table, so its order must match the documented order. tintColour relies on
// tint0 to tint4 sitting at indices 6 to 10.
juce::Colour Palette::* const entryMembers[Palette::numEntries] = {
    &Palette::background, &Palette::panel, &Palette::outline, &Palette::meterTrack, &Palette::text,
    &Palette::textDim,    &Palette::tint0, &Palette::tint1,   &Palette::tint2,      &Palette::tint3,
    &Palette::tint4,      &Palette::levelSafe, &Palette::levelWarn, &Palette::levelHot,
};
} // namespace

// Debug builds assert on a bad index. Otherwise the index is clamped, so −1 gives background and
// 20 gives levelHot.
juce::Colour& Palette::entry (int index) noexcept
{
    jassert (index >= 0 && index < numEntries);
    return this->*entryMembers[juce::jlimit (0, numEntries - 1, index)];
}

const juce::Colour& Palette::entry (int index) const noexcept
{
    jassert (index >= 0 && index < numEntries);
    return this->*entryMembers[juce::jlimit (0, numEntries - 1, index)];
}

// In this form levelWarn and tint4 hold the same value, so tintRoleOf maps that colour to role 4.
Palette Palette::makeDefault()
{
    Palette p;
    p.background = juce::Colour (0xff0a0d12);
    p.panel = juce::Colour (0xff121821);
    p.outline = juce::Colour (0xff1f2833);
    p.meterTrack = juce::Colour (0xff1a222c);
    p.text = juce::Colour (0xffd9e2ec);
    p.textDim = juce::Colour (0xff6b7a8c);
    p.tint0 = juce::Colour (0xff3fe0c5);
    p.tint1 = juce::Colour (0xff9b7bff);
    p.tint2 = juce::Colour (0xffff5c8a);
    p.tint3 = juce::Colour (0xff8da2b8);
    p.tint4 = juce::Colour (0xffffc35c);
    p.levelSafe = juce::Colour (0xff4fd98a);
    p.levelWarn = juce::Colour (0xffffc35c);
    p.levelHot = juce::Colour (0xffff4d4d);
    return p;
}

// Starts from the default form, so background to textDim (entries 0 to 5) are the same in both
// forms.
Palette Palette::makeColourBlind()
{
    auto p = makeDefault();
    p.tint0 = juce::Colour (0xff4aa8f0);
    p.tint1 = juce::Colour (0xfff0e442);
    p.tint2 = juce::Colour (0xffd55e00);
    p.tint3 = juce::Colour (0xff9aa3ad);
    p.tint4 = juce::Colour (0xffcc79a7);
    p.levelSafe = juce::Colour (0xff4a9df0);
    p.levelWarn = juce::Colour (0xffe69f00);
    p.levelHot = juce::Colour (0xffe0457b);
    return p;
}

// A function-local static is built on the first call. Afterwards it is only assigned to as a
// whole, so its address and the references below never change.
Palette& palette()
{
    static Palette instance = Palette::makeDefault();
    return instance;
}

namespace colours
{
// Each reference binds once to a member of the single palette. Because the palette is rewritten in
// place, these references follow every change of form.
const juce::Colour& background = palette().background;
const juce::Colour& panel = palette().panel;
const juce::Colour& outline = palette().outline;
const juce::Colour& meterTrack = palette().meterTrack;
const juce::Colour& text = palette().text;
const juce::Colour& textDim = palette().textDim;
const juce::Colour& tint0 = palette().tint0;
const juce::Colour& tint1 = palette().tint1;
const juce::Colour& tint2 = palette().tint2;
const juce::Colour& tint3 = palette().tint3;
const juce::Colour& tint4 = palette().tint4;
const juce::Colour& levelSafe = palette().levelSafe;
const juce::Colour& levelWarn = palette().levelWarn;
const juce::Colour& levelHot = palette().levelHot;
} // namespace colours

bool paletteIsColourBlind = false;
std::atomic<int> paletteGeneration { 0 };

void setColourBlindPalette (bool colourBlind)
{
    // Skips only when the form is unchanged and the palette has already been rebuilt once. So a
    // first call with false still rebuilds and moves the generation from 0 to 1.
    if (colourBlind == paletteIsColourBlind && paletteGeneration.load() != 0)
        return;

    paletteIsColourBlind = colourBlind;
    palette() = colourBlind ? Palette::makeColourBlind() : Palette::makeDefault();
    // Bumped after the palette is rewritten, so an editor that sees the new number on its tick
    // reads the new colours.
    paletteGeneration.fetch_add (1);
}

TintRole tintRoleOf (juce::Colour colour)
{
    const auto& p = palette();
    const juce::Colour* tints[] = { &p.tint0, &p.tint1, &p.tint2, &p.tint3, &p.tint4 };

    // Compares exact ARGB in role order, and the first match wins. A colour that equals no current
    // tint gives −1.
    for (int role = 0; role < 5; ++role)
        if (tints[role]->getARGB() == colour.getARGB())
            return role;

    return -1;
}

juce::Colour tintColour (TintRole role, juce::Colour fallback)
{
    // −1 and any other value outside 0 to 4 return the fallback unchanged.
    if (role < 0 || role > 4)
        return fallback;

    // The tints start at entry 6, so role 2 reads entry 8 (tint2).
    return palette().entry (6 + role);
}

void setTintedColour (juce::Component& component, int colourId, juce::Colour colour)
{
    component.setColour (colourId, colour);
    // The role is taken from the palette as it is now. A colour that matches no tint stores −1,
    // which clears any earlier role.
    component.getProperties().set (tintRoleProperty, tintRoleOf (colour));
}

juce::Colour tintedColourOf (const juce::Component& component, int colourId)
{
    // false: only the component's own colour or its look-and-feel's, never a parent's.
    const auto own = component.findColour (colourId, false);
    const auto role = (int) component.getProperties().getWithDefault (tintRoleProperty, -1);
    // With role −1 the stored colour comes back as is. With a role, the current accent comes back,
    // so a badge tinted with tint0 draws the new tint0 after a form change.
    return tintColour (role, own);
}

int textWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    // The true flag counts trailing whitespace in the box; the width is rounded up, so 30.2 gives
    // 31.
    return (int) std::ceil (glyphs.getBoundingBox (0, -1, true).getWidth());
}
} // namespace kv
