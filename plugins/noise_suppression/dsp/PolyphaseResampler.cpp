// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/noise_suppression/dsp/PolyphaseResampler.h"

#include <algorithm>
#include <cmath>

namespace
{
// Kaiser window shape parameter used by designSincTable; a larger value trades a wider transition
// band for lower stopband ripple.
constexpr double pi = 3.14159265358979323846;
constexpr double kaiserBeta = 8.0;
} // namespace

// Sums the power series of ((x/2)^k / k!)^2, building each term from the previous one by
// multiplying by (x/2k)^2. It stops once a term drops below 1e-12 of the running sum, or after 63
// terms; for x = 0 the first term is already zero, so the result is 1.
double besselI0 (double x) noexcept
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k <= 63; ++k)
    {
        const double t = x / (2.0 * k);
        term *= t * t;
        sum += term;
        if (term < sum * 1.0e-12)
            break;
    }
    return sum;
}

void designSincTable (SincTable& table, double cutoff, int halfTaps)
{
    const int taps = 2 * halfTaps;
    table.halfTaps = halfTaps;
    // There is one more row than there are phases, so that interpolatePolyphase can always read
    // row r + 1 even when r is 511.
    table.coefficients.assign ((size_t) (SincTable::phases + 1) * (size_t) taps, 0.0f);
    // Dividing by the window's value at its centre (u = 0) scales the window peak to 1.
    const double windowNorm = besselI0 (kaiserBeta);
    std::vector<double> row ((size_t) taps);

    for (int i = 0; i <= SincTable::phases; ++i)
    {
        const double f = double (i) / SincTable::phases;
        double sum = 0.0;
        for (int j = 0; j < taps; ++j)
        {
            // Distance from the fractional point to the sample that tap j covers. With halfTaps 16
            // and f = 0, tap 15 gets t = 0, the centre tap.
            const double t = double (j - halfTaps + 1) - f;
            const double arg = pi * 2.0 * cutoff * t;
            // At t = 0 the sinc would divide zero by zero, so its limit of 1 is used there
            // instead.
            const double sinc = std::abs (2.0 * cutoff * t) < 1.0e-12 ? 1.0 : std::sin (arg) / arg;
            const double u = t / halfTaps;
            // The window is zero where |u| reaches 1. For example, row 0's last tap has t =
            // halfTaps and row 512's first tap has t = -halfTaps, so both get no weight.
            const double window = std::abs (u) < 1.0 ? besselI0 (kaiserBeta * std::sqrt (1.0 - u * u)) / windowNorm : 0.0;
            row[(size_t) j] = 2.0 * cutoff * sinc * window;
            sum += row[(size_t) j];
        }
        float* out = table.coefficients.data() + (size_t) i * (size_t) taps;
        // Dividing by the row sum makes every row add up to exactly 1, whatever the cutoff scaling
        // and window did to the gain.
        for (int j = 0; j < taps; ++j)
            out[j] = (float) (row[(size_t) j] / sum);
    }
}

float interpolatePolyphase (const SincTable& table, const float* ring, int64_t position, double fraction, int64_t mask) noexcept
{
    // Fraction is in [0, 1), so scaled is in [0, 512). The clamp keeps r + 1 within the 513 rows.
    // For example, fraction 0.3 gives scaled 153.6, r 153 and w 0.6.
    const double scaled = fraction * SincTable::phases;
    const int r = std::min ((int) scaled, SincTable::phases - 1);
    const float w = (float) (scaled - r);
    const float* lower = table.row (r);
    const float* upper = table.row (r + 1);
    const int taps = 2 * table.halfTaps;
    // Index of the oldest sample the taps cover. The AND with mask wraps indices, including
    // negative ones, into the ring, which only works when the ring size is a power of two and mask
    // is that size minus one.
    const int64_t first = position - table.halfTaps + 1;

    float sum = 0.0f;
    for (int j = 0; j < taps; ++j)
    {
        // Linear blend between the two neighbouring phase rows, which gives finer fractional steps
        // than the 512 stored rows.
        const float coefficient = lower[j] + (upper[j] - lower[j]) * w;
        sum += coefficient * ring[(first + j) & mask];
    }
    return sum;
}
