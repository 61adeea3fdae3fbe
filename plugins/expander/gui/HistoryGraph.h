// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "plugins/expander/processor/MeterFifo.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace kv
{
/** Six seconds of level and reduction, drawn column by column into an
    offscreen image at the display's pixel scale (input as a pale ghost,
    reduction as a hatched band, output as a bright line), scrolled smoothly,
    with a draggable threshold line over it. [message thread] */
class HistoryGraph : public juce::Component, public juce::SettableTooltipClient
{
public:
    static constexpr int ringSize = 1200;

    struct Options
    {
        float top = 0.0f;
        float bottom = -84.0f;
        float gridStep = 12.0f;
        float lowestThreshold = -80.0f;
        bool showQuietZone = true;
        const char* thresholdCaption = "THRESHOLD";
        const char* thresholdLegend = "Threshold";
        const char* quietZoneCaption = "QUIET ZONE: turned down here";
    };

    struct Point
    {
        float inputDb = -120.0f;
        float outputDb = -120.0f;
        float reductionDb = 0.0f;
        bool bypassed = false;
    };

    HistoryGraph (juce::RangedAudioParameter& threshold, const Options& options);
    ~HistoryGraph() override;

    /** Stores a frame as a point; draws it unless a rebuild is pending. */
    void pushFrame (const MeterFrame& frame);
    /** Forgets the history; the next paint builds an empty image. */
    void reset();
    /** Moves the scroll position to the time now (ms) and repaints. */
    void advance (double nowMs);

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

    juce::Rectangle<float> getPlot() const;
    float levelToY (float db) const;
    float yToLevel (float y) const;
    /** On the threshold line: inside the plot and within 8 px of the line. */
    bool isOnThresholdLine (juce::Point<float> position) const;

    /** Rebuilds the image at a pixel scale from the stored points. */
    void rebuild (float pixelScale);

    int getCount() const noexcept { return count; }
    const Point& getPoint (int fromOldest) const noexcept { return ring[(size_t) ((start + fromOldest) % ringSize)]; }
    const juce::Image& getImage() const noexcept { return image; }
    int getColumns() const noexcept { return columns; }
    int getPeriod() const noexcept { return period; }
    long long getColumnsDrawn() const noexcept { return columnsDrawn; }
    double getScrollPosition() const noexcept { return scrollPosition; }
    double getPointsPerColumn() const noexcept { return pointsPerColumn; }
    float getSmoothedInput() const noexcept { return smoothedIn; }
    float getSmoothedOutput() const noexcept { return smoothedOut; }
    float getSmoothedReduction() const noexcept { return smoothedReduction; }
    bool isHovering() const noexcept { return hover; }
    bool isDragging() const noexcept { return dragging; }

    bool bypassed = false;
    bool needsRebuild = true;

private:
    void addPoint (const Point&);
    void drawColumn (float inputDb, float outputDb, float reductionDb, bool isBypassed);
    void drawColumnAt (juce::Graphics&, float x, float yIn, float yOut, float yFloor, float reductionDb, bool isBypassed);
    float imageY (float db) const;
    void setHover (bool shouldHover);
    void setThreshold (float normalised);
    float thresholdDb() const;
    void paintOverlay (juce::Graphics&, juce::Rectangle<float> plot, float thrY) const;
    void paintScaleAndLegend (juce::Graphics&, juce::Rectangle<float> plot) const;

    juce::RangedAudioParameter& threshold;
    const Options options;

    bool hover = false;
    bool dragging = false;

    std::array<Point, ringSize> ring {};
    int start = 0;
    int count = 0;

    juce::Image image;
    juce::Graphics* rebuildContext = nullptr;
    float pixelScale = 1.0f;
    int columns = 0;
    int imageHeight = 0;
    int period = 0;

    double pointsPerColumn = 1.0;
    double phase = 0.0;
    long long columnsDrawn = 0;

    float smoothedIn = -120.0f, smoothedOut = -120.0f, smoothedReduction = 0.0f;
    float previousIn = -120.0f, previousOut = -120.0f, previousReduction = 0.0f;
    float lastOutputY = 0.0f;
    bool havePreviousColumn = false;

    double scrollPosition = 0.0;
    double lastAdvanceMs = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HistoryGraph)
};
} // namespace kv
