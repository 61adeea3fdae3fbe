// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/noise_suppression/gui/LowCutResponse.h"

#include <algorithm>
#include <cmath>

namespace kv
{
std::complex<double> highPassResponse (std::complex<double> s, double q)
{
    const auto s2 = s * s;
    return s2 / (s2 + s / q + 1.0);
}

// At f = fc with slope 12 and depth 1, s = j and h = 0.7071j, so |g| is about 0.707, or -3 dB;
// depth 0 gives g = 1, which is 0 dB.
float lowCutResponseDb (double f, double fc, int slope, double depth)
{
    // A cutoff below 1 Hz counts as 1 Hz, so s never divides by zero.
    const std::complex<double> s (0.0, f / std::max (fc, 1.0));
    const auto h = slope < 24 ? highPassResponse (s, 0.7071067811865476)
                              : highPassResponse (s, 1.3065629648763766) * highPassResponse (s, 0.541196100146197);
    const auto g = 1.0 + depth * (h - 1.0);
    return (float) (20.0 * std::log10 (std::max (1e-6, std::abs (g))));
}
} // namespace kv
