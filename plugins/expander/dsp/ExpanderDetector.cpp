// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/expander/dsp/ExpanderDetector.h"

#include "kit/dsp/SignalGuard.h"

#include <algorithm>
#include <cmath>

// A second-order Butterworth high-pass (Q = 1/sqrt 2), with every coefficient divided by a0. b2
// equals b0, so it is not stored. The cutoff is clamped to between 1 Hz and 0.45 times the rate:
// at 48000 Hz, a request of 30000 gives 21600.
void designHighPass (HighPassCoefficients& c, double sampleRate, double frequency) noexcept
{
    const double fc = std::min (0.45 * sampleRate, std::max (frequency, 1.0));
    const double w = 2.0 * 3.14159265358979323846 * fc / sampleRate;
    const double cosW = std::cos (w);
    const double alpha = std::sin (w) / std::sqrt (2.0);
    const double a0 = 1.0 + alpha;
    c.b0 = (1.0 + cosW) / 2.0 / a0;
    c.b1 = -(1.0 + cosW) / a0;
    c.a1 = -2.0 * cosW / a0;
    c.a2 = (1.0 - alpha) / a0;
}

void ExpanderDetector::prepare (double rate, std::uint64_t windowLength)
{
    sampleRate = rate;
    // The per-sample release factor for a 1 ms time constant: at 48000 Hz, exp(-1/48) is about
    // 0.979.
    decay = rate > 0.0 ? (float) std::exp (-1.0 / (0.001 * rate)) : 0.0f;
    window = std::max<std::uint64_t> (windowLength, 1);
    // The ring has one slot more than the window, so the window's full span fits before the oldest
    // entry leaves.
    capacity = window + 1;
    values.assign ((size_t) capacity, 0.0f);
    stamps.assign ((size_t) capacity, 0);
    if (rate > 0.0)
        designHighPass (coefficients, rate, cutoff);
    envelope = 0.0f;
    lastFiltered = 0.0f;
    z1 = z2 = 0.0;
    counter = head = count = 0;
}

void ExpanderDetector::setLowCut (bool on, double frequency) noexcept
{
    // Switching the filter on clears its memory, so state left from before it was off cannot ring
    // into the output.
    if (on && ! filterOn)
        z1 = z2 = 0.0;
    // The filter is redesigned only when the frequency changes and a rate is known. Before that,
    // prepare designs it from cutoff.
    if (frequency != cutoff && sampleRate > 0.0)
        designHighPass (coefficients, sampleRate, frequency);
    cutoff = frequency;
    filterOn = on;
}

static float levelOf (float linear) noexcept
{
    // Anything at or below 1e-6 (-120 dB) reads as the -120 dB floor.
    return linear <= 1.0e-6f ? -120.0f : 20.0f * std::log10 (linear);
}

float ExpanderDetector::process (float x) noexcept
{
    // A non-finite or huge sample is silence to the detector: neither may
    // reach the filter memory or the envelope.
    x = kv::safeSample (x);
    float y = x;
    if (filterOn)
    {
        const double in = x;
        // Transposed direct form II: z1 and z2 carry the filter state between samples.
        const double out = coefficients.b0 * in + z1;
        z1 = coefficients.b1 * in - coefficients.a1 * out + z2;
        z2 = coefficients.b0 * in - coefficients.a2 * out;
        y = (float) out;
    }
    lastFiltered = y;
    const float a = std::fabs (y);

    // Not prepared yet: no window to slide over, report the sample itself.
    if (capacity == 0)
        return levelOf (a);

    // The queue keeps falling values, so the newest entry drops each older one that is not larger.
    // The entry at head is then the window's peak.
    while (count > 0 && a >= values[(size_t) ((head + count - 1) % capacity)])
        --count;
    const auto back = (size_t) ((head + count) % capacity);
    values[back] = a;
    stamps[back] = counter;
    ++count;
    // Entries at least window samples old leave from the front. With a window of 1, only the
    // current sample stays.
    while (counter - stamps[(size_t) head] >= window)
    {
        head = (head + 1) % capacity;
        --count;
    }
    ++counter;

    // An envelope that is not a finite number (or absurdly large) is not kept:
    // the window's peak replaces it.
    const float decayed = envelope * decay;
    // The peak takes over at once; otherwise the envelope falls by decay each sample.
    envelope = std::max (values[(size_t) head], decayed <= maxEnvelope ? decayed : 0.0f);
    if (envelope < 1.0e-20f)
    {
        envelope = 0.0f;
        return -120.0f;
    }
    return levelOf (envelope);
}
