// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

/** A Kaiser-windowed sinc interpolator: 513 rows for the fractional positions
    i / 512, each of 2 * halfTaps coefficients, blended linearly between
    neighbouring rows. Coefficient j of a row belongs to the sample at offset
    j - halfTaps + 1 from the integer position. */
struct SincTable
{
    static constexpr int phases = 512;

    int halfTaps = 16;
    std::vector<float> coefficients; // (phases + 1) rows of 2 * halfTaps

    const float* row (int r) const noexcept { return coefficients.data() + (size_t) r * (size_t) (2 * halfTaps); }
};

/** The modified Bessel function of the first kind, order 0. */
double besselI0 (double x) noexcept;

/** Fills a table whose passband edge is `cutoff` times the sample rate of the
    signal it interpolates; every row has a DC gain of exactly 1. Allocates. */
void designSincTable (SincTable& table, double cutoff, int halfTaps);

/** The value of the signal in `ring` at position + fraction (0 <= fraction < 1).
    [audio thread] */
float interpolatePolyphase (const SincTable& table, const float* ring, int64_t position, double fraction, int64_t mask) noexcept;
