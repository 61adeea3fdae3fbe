/* RNNoise's C API over the WebAssembly build of RNNoise 0.2 (turned into C by
 * wasm2c at build time). Each suppressor state is one wasm instance with its
 * own linear memory (about 1.5 MiB resident), so states never share anything
 * and may run on different threads. A trap inside the module never reaches the
 * host: the state is marked broken and from then on returns silence and a
 * voice probability of 0, as a missing state would.
 * SPDX-License-Identifier: GPL-3.0-or-later */
#include "rnnoise.h"

#include "linear_kernel.h"
#include "rnnoise_wasm_module.h"
#include "wasm_runtime.h"

#include <stdlib.h>
#include <string.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif

enum { FRAME = 480 };

/* The module's import environment "a" is the state itself. */
struct Z_a_instance_t {
  Z_rnnoise_instance_t module;
  u32 state;    /* the wasm's DenoiseState* */
  u32 inFrame;  /* 480 floats in wasm memory */
  u32 outFrame; /* 480 floats in wasm memory */
  int broken;
  RnnLinearScratch linear; /* the native compute_linear's working memory */
};

struct DenoiseState {
  struct Z_a_instance_t env;
};

/* emscripten_resize_heap: grow the memory to at least the requested bytes. */
u32 Z_aZ_a(struct Z_a_instance_t* env, u32 requested) {
  wasm_rt_memory_t* memory = &env->module.w2c_c;
  if (requested <= memory->size)
    return 1;
  uint64_t pages = ((uint64_t)requested + 65535u) / 65536u;
  return wasm_rt_grow_memory(memory, (uint32_t)(pages - memory->pages)) != UINT32_MAX;
}

/* emscripten_memcpy_big: memmove inside the linear memory. */
void Z_aZ_b(struct Z_a_instance_t* env, u32 dest, u32 src, u32 count) {
  wasm_rt_memory_t* memory = &env->module.w2c_c;
  if ((uint64_t)dest + count > memory->size || (uint64_t)src + count > memory->size)
    wasm_rt_trap(WASM_RT_TRAP_OOB);
  memmove(memory->data + dest, memory->data + src, count);
}

RnnLinearScratch* rnnoise_linear_scratch(struct Z_a_instance_t* env) { return &env->linear; }

static void initialise_runtime(void) {
  wasm_rt_init();
  Z_rnnoise_init_module();
  (void)rnn_linear_level(); /* the kernel's instruction set, chosen here rather than on the audio thread */
}

#ifdef _WIN32
static BOOL CALLBACK run_initialise(PINIT_ONCE once, PVOID parameter, PVOID* context) {
  (void)once;
  (void)parameter;
  (void)context;
  initialise_runtime();
  return TRUE;
}
#endif

/* Runtime and module are set up once per process, by whichever thread comes first. */
static int runtime_ready(void) {
#ifdef _WIN32
  static INIT_ONCE once = INIT_ONCE_STATIC_INIT;
  return InitOnceExecuteOnce(&once, run_initialise, NULL, NULL) != 0;
#else
  static pthread_once_t once = PTHREAD_ONCE_INIT;
  return pthread_once(&once, initialise_runtime) == 0;
#endif
}

static void instantiate(void* context) {
  struct Z_a_instance_t* env = context;
  Z_rnnoise_instantiate(&env->module, env);
  Z_rnnoiseZ_d(&env->module); /* the module's constructors (heap set-up) */
  env->state = Z_rnnoiseZ_h(&env->module, 0);
  env->inFrame = Z_rnnoiseZ_e(&env->module, FRAME * sizeof(float));
  env->outFrame = Z_rnnoiseZ_e(&env->module, FRAME * sizeof(float));
}

int rnnoise_get_frame_size(void) { return FRAME; }

DenoiseState* rnnoise_create(RNNModel* model) {
  if (model != NULL || !runtime_ready())
    return NULL;
  DenoiseState* st = calloc(1, sizeof *st);
  if (st == NULL)
    return NULL;
  if (wasm_guarded_call(instantiate, &st->env) != WASM_RT_TRAP_NONE ||
      st->env.state == 0 || st->env.inFrame == 0 || st->env.outFrame == 0) {
    Z_rnnoise_free(&st->env.module);
    free(st);
    return NULL;
  }
  return st;
}

void rnnoise_destroy(DenoiseState* st) {
  if (st == NULL)
    return;
  Z_rnnoise_free(&st->env.module);
  free(st);
}

static void reinitialise(void* context) {
  struct Z_a_instance_t* env = context;
  if (Z_rnnoiseZ_g(&env->module, env->state, 0) != 0)
    wasm_rt_trap(WASM_RT_TRAP_UNREACHABLE);
}

int rnnoise_init(DenoiseState* st, RNNModel* model) {
  if (st == NULL || model != NULL)
    return -1;
  /* After a trap the module's heap may be inconsistent: such a state stays
   * silent until it is destroyed. */
  if (st->env.broken || wasm_guarded_call(reinitialise, &st->env) != WASM_RT_TRAP_NONE) {
    st->env.broken = 1;
    return -1;
  }
  return 0;
}

struct FrameCall {
  struct Z_a_instance_t* env;
  float probability;
};

static void process(void* context) {
  struct FrameCall* call = context;
  struct Z_a_instance_t* env = call->env;
  call->probability = Z_rnnoiseZ_j(&env->module, env->state, env->outFrame, env->inFrame);
}

float rnnoise_process_frame(DenoiseState* st, float* out, const float* in) {
  struct Z_a_instance_t* env = &st->env;
  if (!env->broken) {
    /* The memory may move when the module grows it: take its address afresh. */
    memcpy(env->module.w2c_c.data + env->inFrame, in, FRAME * sizeof(float));
    struct FrameCall call = {env, 0.0f};
    if (wasm_guarded_call(process, &call) == WASM_RT_TRAP_NONE) {
      memcpy(out, env->module.w2c_c.data + env->outFrame, FRAME * sizeof(float));
      return call.probability;
    }
    env->broken = 1;
  }
  memset(out, 0, FRAME * sizeof(float));
  return 0.0f;
}
