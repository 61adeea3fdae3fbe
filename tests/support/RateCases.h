// SPDX-License-Identifier: GPL-3.0-or-later
// The sample rates both plug-ins are tried at, one table for the processor
// and the bundle tests: every kind the plug-ins cannot serve (run as 48 kHz)
// and the lowest rates they serve (run as given).
#pragma once

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace kvtest
{
struct RateCase
{
    double rate;
    bool runsAs48k;

    /** The rate as a host's command line takes it (strtod reads it back exactly). */
    std::string text() const
    {
        char buffer[32];
        std::snprintf (buffer, sizeof (buffer), "%.17g", rate);
        return buffer;
    }
};

inline std::vector<RateCase> rateCases()
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double denormal = std::numeric_limits<double>::denorm_min();
    return {
        // above 768 kHz, infinite or not a number
        { 768001.0, true }, { 1.0e7, true }, { 1.0e9, true }, { 1.0e12, true }, { 1.0e300, true },
        { inf, true }, { -inf, true }, { std::nan (""), true },
        // 1000 Hz or less
        { -48000.0, true }, { -1.0e300, true }, { 0.0, true }, { denormal, true }, { 1.0, true },
        { 500.0, true }, { 1000.0, true },
        // just above 1000 Hz: as given
        { 1001.0, false }, { 2000.0, false },
    };
}
} // namespace kvtest
