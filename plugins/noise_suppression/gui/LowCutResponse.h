// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <complex>

namespace kv
{
/** One second-order analog high-pass section at the complex frequency s
    (normalised to the cutoff): s^2 / (s^2 + s/Q + 1). [any thread] */
std::complex<double> highPassResponse (std::complex<double> s, double q);

/** The low cut's magnitude response in dB at f for a cutoff fc, a slope of
    12 or 24 dB/oct (Butterworth, 2nd or 4th order) and a depth 0..1 that
    blends the filter with the unfiltered signal, as the channel low cut
    does. Never below -120 dB. [any thread] */
float lowCutResponseDb (double f, double fc, int slope, double depth);
} // namespace kv
