// SPDX-License-Identifier: GPL-3.0-or-later
#include "kit/gui/MonitorBar.h"

#include "kit/gui/Palette.h"
#include "kit/gui/StripLayout.h"

namespace kv
{
namespace
{
// Every switch is 26 px tall, and the strip helper leaves a 6-px gap after each one.
constexpr int switchHeight = 26;
constexpr int gap = 6;
} // namespace

// Kind 0 is named "Bypass" and any other kind "Listen"; paintButton likewise draws every non-zero
// kind as Listen.
MonitorBar::SwitchButton::SwitchButton (int switchKind, juce::RangedAudioParameter& boundParameter)
    : juce::Button (switchKind == 0 ? "Bypass" : "Listen"), kind (switchKind), parameter (boundParameter)
{
}

MonitorBar::SwitchButton::~SwitchButton() = default;

std::unique_ptr<MonitorBar::SwitchButton> MonitorBar::makeSwitch (int kind, juce::RangedAudioParameter& parameter)
{
    auto button = std::make_unique<SwitchButton> (kind, parameter);
    auto* raw = button.get();

    // The button owns the attachment, so this callback, which holds the raw pointer, is destroyed
    // with the button and never outlives it. A parameter value above 0.5 reads as on. The state is
    // set without notification, so a change from the host never runs onClick.
    raw->attachment = std::make_unique<juce::ParameterAttachment> (
        parameter,
        [raw] (float value)
        {
            raw->setToggleState (value > 0.5f, juce::dontSendNotification);
            raw->repaint();
        },
        nullptr);

    // A click must not flip the state itself: the state changes only through the callback above,
    // so the switch always shows the parameter's value.
    raw->setClickingTogglesState (false);
    raw->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // Runs the callback once with the parameter's current value, so the switch is right before its
    // first paint.
    raw->attachment->sendInitialUpdate();

    // A click sends the opposite of the shown state as one begin/set/end gesture: off (false)
    // sends 1.0, and on sends 0.0.
    raw->onClick = [raw]
    { raw->attachment->setValueAsCompleteGesture (raw->getToggleState() ? 0.0f : 1.0f); };

    return button;
}

MonitorBar::MonitorBar (juce::Component& parentComponent, juce::RangedAudioParameter* bypass,
                        juce::RangedAudioParameter* listen, const juce::String& tooltipForListen)
    : parent (parentComponent), bypassParameter (bypass), listenParameter (listen), listenTooltip (tooltipForListen)
{
}

// Deleting a switch removes it from the parent, so these resets must run while the parent still
// exists.
MonitorBar::~MonitorBar()
{
    listenSwitch.reset();
    bypassSwitch.reset();
}

void MonitorBar::createSwitches()
{
    // A null parameter leaves its pointer null, so the getter returns null and layOut skips that
    // switch.
    if (bypassParameter != nullptr)
    {
        bypassSwitch = makeSwitch (0, *bypassParameter);
        bypassSwitch->setTooltip ("Turn processing off to compare. The graph keeps running.");
        parent.addAndMakeVisible (*bypassSwitch, -1);
    }

    if (listenParameter != nullptr)
    {
        listenSwitch = makeSwitch (1, *listenParameter);
        listenSwitch->setTooltip (listenTooltip);
        parent.addAndMakeVisible (*listenSwitch, -1);
    }
}

void MonitorBar::placeSwitch (juce::Component& button, juce::Rectangle<int>& area, int stripWidth, int buttonWidth)
{
    placeInRightStrip (button, area, stripWidth, buttonWidth, switchHeight, gap);
}

void MonitorBar::layOut (juce::Rectangle<int>& area)
{
    // Listen is placed first, so it takes the rightmost slot. Each strip is 4 px wider than its
    // button (44/40 and 106/102).
    if (listenSwitch != nullptr)
        placeSwitch (*listenSwitch, area, 44, 40);

    if (bypassSwitch != nullptr)
        placeSwitch (*bypassSwitch, area, 106, 102);
}

void MonitorBar::SwitchButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    auto b = getLocalBounds().toFloat();
    // The 1-px inset on every side keeps the 1.2-px outline inside the bounds; a 40×26 button
    // draws in 38×24. jmax stops a tiny button from getting a negative size.
    b = b.withSizeKeepingCentre (juce::jmax (b.getWidth() - 2.0f, 0.0f), juce::jmax (b.getHeight() - 2.0f, 0.0f));
    // The hover lift applies only while not pressed, and paintSwitchBody ignores it when the
    // switch is on.
    const float hoverLift = (highlighted && ! down) ? 0.08f : 0.0f;

    if (kind == 0)
        paintBypass (g, b, getToggleState(), hoverLift);
    else
        paintListen (g, b, getToggleState(), hoverLift);
}

namespace
{
void paintSwitchBody (juce::Graphics& g, juce::Rectangle<float> b, bool on, float hoverLift, juce::Colour accent)
{
    const auto fill = on ? accent : colours::panel.brighter (hoverLift);
    g.setColour (fill);
    g.fillRoundedRectangle (b, 6.0f);
    g.setColour (on ? fill.brighter (0.3f) : colours::outline.brighter (0.3f));
    g.drawRoundedRectangle (b, 6.0f, 1.2f);
}
} // namespace

void MonitorBar::SwitchButton::paintBypass (juce::Graphics& g, juce::Rectangle<float> b, bool on, float hoverLift)
{
    paintSwitchBody (g, b, on, hoverLift, colours::tint4);
    g.setColour (on ? colours::background : colours::text.withAlpha (0.85f));
    g.setFont (juce::Font (12.0f, juce::Font::bold).withExtraKerningFactor (0.12f));
    g.drawText (on ? "BYPASSED" : "BYPASS", b, juce::Justification::centred, true);
}

void MonitorBar::SwitchButton::paintListen (juce::Graphics& g, juce::Rectangle<float> b, bool on, float hoverLift)
{
    paintSwitchBody (g, b, on, hoverLift, colours::tint0);
    g.setColour (on ? colours::background : colours::text.withAlpha (0.9f));

    const float cx = b.getCentreX();
    const float cy = b.getCentreY() + 1.0f;
    // The radius is the smaller of half the height minus 3 and half the width minus 5. For 38×24
    // that is min(9, 14) = 9.
    const float r = juce::jmin (b.getHeight() / 2.0f - 3.0f, b.getWidth() / 2.0f - 5.0f);

    juce::Path band;
    // JUCE measures angles clockwise from 12 o'clock, so −π/2 to π/2 is the upper half: an arc
    // from left through top to right.
    band.addCentredArc (cx, cy, r, r, 0.0f, -juce::MathConstants<float>::halfPi, juce::MathConstants<float>::halfPi, true);
    g.strokePath (band, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    // The two pads are 4.5 px wide, centred on the arc ends at cx ± r, and start 1 px above the
    // arc's centre. Each is 0.9·r tall, so 8.1 px when r = 9.
    g.fillRoundedRectangle (cx - r - 2.25f, cy - 1.0f, 4.5f, 0.9f * r, 1.5f);
    g.fillRoundedRectangle (cx + r - 2.25f, cy - 1.0f, 4.5f, 0.9f * r, 1.5f);
}
} // namespace kv
