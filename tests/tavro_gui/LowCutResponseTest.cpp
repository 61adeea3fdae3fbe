// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/noise_suppression/gui/LowCutResponse.h"

#include <gtest/gtest.h>

namespace
{
TEST (LowCutResponseTest, FiguresOfBothSlopes)
{
    struct Case
    {
        double f, fc;
        int slope;
        double depth;
        float expectedDb, tolerance = 0.006f;
    };
    const Case cases[] = {
        // At the cutoff, full depth: -3.01 dB for both slopes.
        { 60, 60, 12, 1.0, -3.01f },
        { 60, 60, 24, 1.0, -3.01f },
        { 20, 20, 24, 1.0, -3.01f },
        // The blend is not monotonic in depth.
        { 60, 60, 12, 0.50, -4.26f },
        { 60, 60, 12, 0.67, -4.77f, 0.05f },
        { 60, 60, 24, 0.50, -16.7f, 0.05f },
        { 60, 60, 24, 0.58, -40.11f },
        { 60, 60, 24, 0.59, -42.86f },
        { 60, 60, 24, 0.60, -32.30f },
        // Below the 60 Hz default.
        { 20, 60, 12, 1.0, -19.14f },
        { 30, 60, 12, 1.0, -12.3f, 0.05f },
        { 20, 60, 24, 1.0, -38.17f },
        { 30, 60, 24, 1.0, -24.1f, 0.05f },
        // Depth 0 is flat.
        { 20, 60, 24, 0.0, 0.0f },
        { 60, 60, 12, 0.0, 0.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (kv::lowCutResponseDb (c.f, c.fc, c.slope, c.depth), c.expectedDb, c.tolerance)
            << c.f << " Hz, cutoff " << c.fc << ", " << c.slope << " dB/oct, depth " << c.depth;
}

TEST (LowCutResponseTest, FloorAndFarAbove)
{
    // Deep below the cutoff the 4th order falls 24 dB per octave; the result
    // never goes below -120 dB, and far above the cutoff it is flat.
    EXPECT_NEAR (kv::lowCutResponseDb (5, 80, 24, 1.0) - kv::lowCutResponseDb (10, 80, 24, 1.0), -24.0f, 0.1f);
    EXPECT_GE (kv::lowCutResponseDb (0.0, 80, 24, 1.0), -120.0f);
    EXPECT_NEAR (kv::lowCutResponseDb (20000, 60, 12, 1.0), 0.0f, 1e-4f);
    // A cutoff below 1 Hz counts as 1 Hz.
    EXPECT_FLOAT_EQ (kv::lowCutResponseDb (1, 0, 12, 1.0), kv::lowCutResponseDb (1, 1, 12, 1.0));
}
} // namespace
