/* The part of RNNoise's C API that the noise suppressor uses. Implemented by
 * rnnoise_wasm.c on top of the WebAssembly build of RNNoise, or by a native
 * librnnoise when the system has one (then its own header is used instead).
 * SPDX-License-Identifier: GPL-3.0-or-later */
#ifndef KORVALE_RNNOISE_H
#define KORVALE_RNNOISE_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct DenoiseState DenoiseState;
typedef struct RNNModel RNNModel;

/* Samples per frame: 480 at 48 kHz. */
int rnnoise_get_frame_size(void);

/* A new suppressor with the built-in model (model must be NULL), or NULL when
 * it cannot be created. */
DenoiseState* rnnoise_create(RNNModel* model);

void rnnoise_destroy(DenoiseState* st);

/* Starts the state afresh, as if just created, without allocating. Returns 0
 * on success. */
int rnnoise_init(DenoiseState* st, RNNModel* model);

/* Denoises one frame of 480 samples in 16-bit scale and returns the frame's
 * voice probability (0 to 1). The output lags the input by two frames. */
float rnnoise_process_frame(DenoiseState* st, float* out, const float* in);

#ifdef __cplusplus
}
#endif

#endif
