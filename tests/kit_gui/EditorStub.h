// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "kit/gui/KorvaLookAndFeel.h"
#include "kit/gui/Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kvtest
{
/** An editor-like parent with the family's look-and-feel, painted in one
    fill colour (the palette background unless told otherwise). */
struct EditorStub : juce::Component
{
    EditorStub() { setLookAndFeel (&lookAndFeel); }
    ~EditorStub() override { setLookAndFeel (nullptr); }

    void paint (juce::Graphics& g) override { g.fillAll (fill.value_or (kv::colours::background)); }

    kv::KorvaLookAndFeel lookAndFeel;
    std::optional<juce::Colour> fill;
};
} // namespace kvtest
