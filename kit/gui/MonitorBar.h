// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace kv
{
/** The editor's two monitoring switches, Bypass and Listen, bound to the
    "bypass" and "listen" parameters. The bar makes the switches, adds them
    to the editor, lays them out at the right end of an area and deletes
    them; the switches mirror their parameters and turn each click into one
    complete host gesture. [message thread] */
class MonitorBar
{
public:
    /** A switch drawn by the kit: a text switch for Bypass (kind 0) and a
        headphone icon for Listen (kind 1). Its toggle state changes only
        when its parameter changes. */
    class SwitchButton : public juce::Button
    {
    public:
        SwitchButton (int kind, juce::RangedAudioParameter& parameter);
        ~SwitchButton() override;

        int getKind() const noexcept { return kind; }

        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    private:
        void paintBypass (juce::Graphics&, juce::Rectangle<float> bounds, bool on, float hoverLift);
        void paintListen (juce::Graphics&, juce::Rectangle<float> bounds, bool on, float hoverLift);

        int kind;
        juce::RangedAudioParameter& parameter;
        std::unique_ptr<juce::ParameterAttachment> attachment;

        friend class MonitorBar;
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SwitchButton)
    };

    /** Either parameter may be null; that switch is then not made. */
    MonitorBar (juce::Component& parent, juce::RangedAudioParameter* bypassParameter,
                juce::RangedAudioParameter* listenParameter, const juce::String& listenTooltip);
    ~MonitorBar();

    /** Makes the switches and adds them to the parent. Call once. */
    void createSwitches();

    /** Places the switches at the right end of the area and removes the
        space they take (Listen rightmost, then Bypass, each followed by a
        6-px gap) from the area. */
    void layOut (juce::Rectangle<int>& area);

    SwitchButton* getBypassSwitch() const noexcept { return bypassSwitch.get(); }
    SwitchButton* getListenSwitch() const noexcept { return listenSwitch.get(); }

    static std::unique_ptr<SwitchButton> makeSwitch (int kind, juce::RangedAudioParameter& parameter);

private:
    static void placeSwitch (juce::Component& button, juce::Rectangle<int>& area, int stripWidth, int buttonWidth);

    juce::Component& parent;
    juce::RangedAudioParameter* bypassParameter;
    juce::RangedAudioParameter* listenParameter;
    juce::String listenTooltip;
    std::unique_ptr<SwitchButton> bypassSwitch, listenSwitch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MonitorBar)
};
} // namespace kv
