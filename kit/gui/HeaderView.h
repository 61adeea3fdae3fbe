// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kv
{
/** The strip at the top of an editor: the family word over the plug-in's
    title, the maker's name over a status line (sample rate, latency,
    version), and between them three waves whose amplitude follows the
    output level. Fed by the editor's timer; no timer of its own.
    [message thread] */
class HeaderView : public juce::Component
{
public:
    HeaderView (const juce::String& title, const juce::String& version);

    /** Builds the status line; repaints only when it changed. */
    void setStatus (double sampleRate, int latencySamples);

    /** Advances the logo by one tick with the output level in dB. */
    void animate (float levelDb);

    void paint (juce::Graphics&) override;

    const juce::String& getStatus() const noexcept { return status; }
    float getLogoPhase() const noexcept { return logoPhase; }
    float getLogoAmplitude() const noexcept { return logoAmplitude; }

    /** The status text for a rate and latency ("v" + version alone when the
        rate is not above 0). */
    static juce::String statusText (double sampleRate, int latencySamples, const juce::String& version);

    /** Fonts of the family word, the title and the right block. */
    static juce::Font familyFont();
    static juce::Font titleFont();
    static juce::Font smallFont();

    /** The widths the layout uses: left block, right block, and what the
        right block shows (the status, or "v" + version when it does not
        fit). Wave width = max(width - left - right - 24, 0). */
    struct Layout
    {
        float leftWidth = 0, rightWidth = 0, waveWidth = 0;
        juce::String shownStatus;
    };
    Layout layoutFor (float width) const;

private:
    void paintWaves (juce::Graphics&, float x0, float width, float centreY) const;

    juce::String title, version;
    float logoPhase = 0.0f;
    float logoAmplitude = 2.0f;
    juce::String status;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeaderView)
};
} // namespace kv
