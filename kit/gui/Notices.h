// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

/** The open-source notices each plug-in shows in its about screen: one
    section per library that the plug-in's build links, assembled at build
    time from those libraries' notice files (library korvale_kit_notices;
    each function is its own object file, so a plug-in carries only its own
    text). [any thread] */
namespace kv::notices
{
/** Korvale Tavro: RNNoise, and what JUCE brings. */
juce::String noiseSuppression();

/** Korvale Expander: what JUCE brings. */
juce::String expander();
} // namespace kv::notices
