// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <vector>

/** Second-order high-pass (audio EQ cookbook, Q = 1/sqrt 2). b2 equals b0. */
struct HighPassCoefficients
{
    double b0 = 1.0, b1 = 0.0, a1 = 0.0, a2 = 0.0;
};

/** Designs the detector's high-pass at f Hz (limited to 1 Hz .. 0.45 sr). [any thread] */
void designHighPass (HighPassCoefficients& c, double sampleRate, double frequency) noexcept;

/** One channel's level detector: optional high-pass, then the peak of the
    last window samples with a 1 ms decay once the peak leaves the window.
    A NaN, an infinity or a sample beyond +60 dBFS counts as silence; an
    envelope that is not a finite number gives way to the window's peak. */
class ExpanderDetector
{
public:
    /** Sizes the rings for a window of the given length and clears all
        memories. Allocates. [audio thread, prepareToPlay] */
    void prepare (double sampleRate, std::uint64_t window);

    /** Applies the low-cut settings (switching on starts the filter from
        silence; a new frequency keeps its memory). [audio thread] */
    void setLowCut (bool on, double frequency) noexcept;

    /** One sample through the detector; returns its level in dBFS (>= -120).
        Before the first prepare it reports the sample's own level. [audio thread] */
    float process (float x) noexcept;

    float envelope = 0.0f;      // linear
    float lastFiltered = 0.0f;  // last input after the optional high-pass

private:
    static constexpr float maxEnvelope = 1.0e30f;

    double sampleRate = 0.0;
    double cutoff = 100.0;
    bool filterOn = false;
    float decay = 0.0f;
    HighPassCoefficients coefficients;
    double z1 = 0.0, z2 = 0.0;

    // Sliding maximum: a monotonic queue in two rings of capacity window + 1.
    std::vector<float> values;
    std::vector<std::uint64_t> stamps;
    std::uint64_t window = 1;
    std::uint64_t counter = 0;
    std::uint64_t capacity = 0;
    std::uint64_t head = 0;
    std::uint64_t count = 0;
};
