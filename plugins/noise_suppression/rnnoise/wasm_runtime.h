/* The wasm2c runtime as this project configures it (see wasm_runtime.c).
 * SPDX-License-Identifier: GPL-3.0-or-later */
#ifndef KORVALE_WASM_RUNTIME_H
#define KORVALE_WASM_RUNTIME_H

#include <wasm-rt.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Runs fn(context) with this thread's trap target set. Returns
 * WASM_RT_TRAP_NONE, or the trap that ended the call early. Calls may nest. */
wasm_rt_trap_t wasm_guarded_call(void (*fn)(void*), void* context);

#ifdef __cplusplus
}
#endif

#endif
