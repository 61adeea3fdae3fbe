/* RNNoise's compute_linear (the dense and GRU matrix-vector product of its
 * neural network) as native code, called by the translated module in place of
 * its own body (cmake/rnnoise_wasm.py routes it here). It reads the layer
 * description and the vectors from the instance's linear memory and gives bit
 * for bit the result of the module's own code.
 *
 * Every range is checked against the memory before it is read or written: a
 * layer reaching outside the memory traps, as the module would. The kernel
 * also traps on layers the pinned model never has, where the module would not
 * trap but compute something that depends on bytes outside the layer or on
 * its order of reads and writes:
 * - a negative input count;
 * - more than RNN_LINEAR_MAX_INPUTS inputs (the module's buffer for the
 *   quantised inputs would overflow into its stack);
 * - a block of a sparse layer not wholly within the inputs, or a dense int8
 *   layer whose input count is not a multiple of 4 (the module reads past its
 *   inputs);
 * - a sparse group of more than RNN_LINEAR_MAX_INPUTS / 4 blocks (more than
 *   the inputs have: some repeated; the kernel keeps no longer list);
 * - a layer computed in groups of 8 rows (int8 weights, or sparse float
 *   weights) whose output count is not a multiple of 8: the module clears only
 *   the outputs, then adds onto the last group's rows beyond them, which hold
 *   whatever was there before (the model's layers have 128, 384 and 1152 rows);
 * - an output range that overlaps the input range.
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

/* The most inputs of a layer: the size of the module's buffer for them. */
#define RNN_LINEAR_MAX_INPUTS 2048

/* The kernel's working memory (13 KiB), one per wasm instance (whose calls
 * run one at a time), made with the instance: it is not taken from the stack
 * of the audio thread, which some hosts keep small. Needs no initialisation;
 * its contents are the kernel's own. */
typedef struct RnnLinearScratch {
  float in[RNN_LINEAR_MAX_INPUTS];
  int32_t blocks[RNN_LINEAR_MAX_INPUTS / 4];
  float rows[256];
  int8_t quantized[RNN_LINEAR_MAX_INPUTS];
} RnnLinearScratch;

/* compute_linear(layer, out, in) with the module's wasm32 addresses. */
void rnn_linear_compute(wasm_rt_memory_t* memory, RnnLinearScratch* scratch, uint32_t layer, uint32_t out,
                        uint32_t in);

/* The scratch of the instance whose import environment is env (defined by
 * the embedder, rnnoise_wasm.c; the translated module passes it on). */
struct Z_a_instance_t;
RnnLinearScratch* rnnoise_linear_scratch(struct Z_a_instance_t* env);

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
