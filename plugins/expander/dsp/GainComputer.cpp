// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/expander/dsp/GainComputer.h"

#include <algorithm>
#include <cmath>

float GainComputer (const TransferParams& p, float levelDb) noexcept
{
    // The slope is the extra reduction per dB below the threshold. Ratio 2 gives 1 dB per dB; a
    // ratio of 1 or less gives no reduction at all.
    const float s = p.ratio - 1.0f;
    const float d = p.threshold - levelDb; // dB below the threshold
    const float k = p.knee;

    float value = 0.0f;
    if (s <= 0.0f)
        return 0.0f;

    if (k <= 0.0f)
    {
        value = d > 0.0f ? d * s : 0.0f;
    }
    else if (2.0f * d < -k)
    {
        value = 0.0f;
    }
    else if (2.0f * d > k)
    {
        value = d * s;
    }
    else
    {
        // This is a quadratic knee that meets both straight parts at d = ±k/2. At threshold -45,
        // knee 6, ratio 2 and level -45: e = 3, so the value is 1 * 9 / 12 = 0.75 dB.
        const float e = d + k * 0.5f;
        value = s * e * e / (2.0f * k);
    }
    return std::min (p.range, value);
}

float reductionToGain (float reductionDb) noexcept
{
    if (reductionDb == 0.0f)
        return 1.0f;
    // The factor is ln 10 / 20, so the result equals 10^(-r/20). A reduction of 6 dB gives about
    // 0.501.
    return std::exp (-reductionDb * 0.115129254758358f);
}
