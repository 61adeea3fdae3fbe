// SPDX-License-Identifier: GPL-3.0-or-later
// Stand-ins for RNNoise: they keep RNNoise's 960-sample lag but are simple
// enough to say exactly what the channel must output.
#pragma once

#include "plugins/noise_suppression/dsp/ChannelDenoiser.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace standin
{
struct Counters
{
    int created = 0, destroyed = 0, restarted = 0, frames = 0;
    int poisonFrame = -1; // this frame's output is NaN
    bool failCreate = false;
    int live() const { return created - destroyed; }
};
inline Counters counters;

struct State
{
    std::array<std::array<float, suppressorFrameSize>, 2> pending {};
    int frames = 0;
};

inline void* create()
{
    if (counters.failCreate)
        return nullptr;
    ++counters.created;
    return new State();
}

inline bool restart (void* s)
{
    ++counters.restarted;
    *static_cast<State*> (s) = State();
    return true;
}

/** Identity with a lag of two frames; the voice probability is the frame's
    index / 100. */
inline float identity (void* s, float* out, const float* in)
{
    auto& st = *static_cast<State*> (s);
    std::copy (st.pending[0].begin(), st.pending[0].end(), out);
    st.pending[0] = st.pending[1];
    std::copy (in, in + suppressorFrameSize, st.pending[1].begin());
    if (counters.frames++ == counters.poisonFrame)
        out[7] = std::numeric_limits<float>::quiet_NaN();
    return float (st.frames++ % 100) / 100.0f;
}

inline void destroy (void* s)
{
    ++counters.destroyed;
    delete static_cast<State*> (s);
}

inline const SuppressorApi api { create, restart, identity, destroy };

inline void resetCounters() { counters = Counters(); }

/** Prepares d at the rate with no suppressor (its creation fails) and a dry
    gain of 0.25: only the delayed dry path is heard. d must use `api`. */
inline void prepareDryPathOnly (ChannelDenoiser& d, double rate)
{
    counters.failCreate = true;
    DenoiserSettings s;
    s.dryGain = 0.25f;
    d.setSettings (s);
    d.prepare (rate);
}
} // namespace standin
