/* RNNoise's compute_linear (the dense and GRU matrix-vector product of its
 * neural network) as native code, called by the translated module in place of
 * its own body (cmake/rnnoise_wasm.py routes it here). It reads the layer
 * description and the vectors from the instance's linear memory, checks every
 * range against the memory first (an out-of-range layer traps, as the module
 * would) and gives bit for bit the result of the module's own code.
 * SPDX-License-Identifier: GPL-3.0-or-later */
#ifndef KORVALE_LINEAR_KERNEL_H
#define KORVALE_LINEAR_KERNEL_H

#include <wasm-rt.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Instruction-set levels of the kernel. Every level gives the same bits. */
enum RnnLinearLevel {
  RNN_LINEAR_SCALAR = 0, /* portable C */
  RNN_LINEAR_SSE41 = 1,  /* x86-64 with SSE4.1 */
  RNN_LINEAR_AVX2 = 2    /* x86-64 with AVX2 */
};

/* compute_linear(layer, out, in) with the module's wasm32 addresses. */
void rnn_linear_compute(wasm_rt_memory_t* memory, uint32_t layer, uint32_t out, uint32_t in);

/* Non-zero when this CPU (and this build) can run the level. */
int rnn_linear_level_supported(int level);

/* The level in use: the best supported one, chosen at the first call. */
int rnn_linear_level(void);

/* For tests: run the given level from now on (no other thread may be running
 * the kernel meanwhile). Returns 0 when the level is not supported. */
int rnn_linear_force_level(int level);

#ifdef __cplusplus
}
#endif

#endif
