// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/noise_suppression/dsp/Suppressor.h"

#include <rnnoise.h>

namespace
{
// Null asks RNNoise for its built-in model.
void* create() { return rnnoise_create (nullptr); }
// rnnoise_init reports success with 0.
bool restart (void* state) { return rnnoise_init (static_cast<DenoiseState*> (state), nullptr) == 0; }
float processFrame (void* state, float* out, const float* in)
{
    return rnnoise_process_frame (static_cast<DenoiseState*> (state), out, in);
}
void destroy (void* state) { rnnoise_destroy (static_cast<DenoiseState*> (state)); }

// Initialiser order must follow the field order of SuppressorApi: create, restart, processFrame,
// destroy.
constexpr SuppressorApi api { create, restart, processFrame, destroy };
} // namespace

const SuppressorApi& rnnoiseSuppressor() noexcept { return api; }
