/* compute_linear of RNNoise 0.2 as the pinned module runs it (its portable C
 * build, compiled to wasm32), in native code. See linear_kernel.h.
 *
 * What the module computes, for a layer with M inputs and N outputs:
 * - float weights, dense (column-major, N rows): out[r] = 0, then for each
 *   input l in order out[r] = w[l*N + r] * in[l] + out[r];
 * - float weights, sparse 8x4 blocks: per group of 8 rows, per listed block
 *   at column p, for c = 0..3 in order out[r] = w[8c + r] * in[p + c] + out[r];
 * - int8 weights: the inputs quantised to x = the low byte of
 *   floor(in * 127 + 0.5) (the product in float, the rest in double); per
 *   group of 8 rows, per 4-column block (dense: every block in order, sparse:
 *   the listed ones), out[r] = out[r] + (float)(sum over c of w[4r + c] *
 *   x[p + c]) with the four products summed exactly as integers; then
 *   out[r] = scale[r] * out[r];
 * - then out[r] = bias[r] + out[r] when there is a bias, and for a GRU's
 *   recurrent weights out[i + kM] = diag[i + kM] * in[i] + out[i + kM]
 *   (k = 0, 1, 2).
 * Every float operation here is the same operation on the same operands in the
 * same order, so the result is the same bits on every level; there is no fused
 * multiply-add (it would round differently). The int8 block sums are at most
 * 4 x 128 x 128 in size, exact as integers and as floats.
 * SPDX-License-Identifier: GPL-3.0-or-later */
#include "linear_kernel.h"

#include <limits.h>
#include <math.h>
#include <stdatomic.h>
#include <string.h>

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the kernel reads the little-endian wasm memory directly"
#endif

#if defined(__x86_64__) || defined(__i386__)
#define RNN_LINEAR_X86 1
#include <immintrin.h>
#else
#define RNN_LINEAR_X86 0
#endif

/* RNNoise's LinearLayer in wasm32 (pointers are 32-bit addresses in the linear
 * memory). cmake/rnnoise_wasm.py checks the module against these offsets. */
enum {
  LAYER_BIAS = 0,
  LAYER_WEIGHTS = 8,
  LAYER_FLOAT_WEIGHTS = 12,
  LAYER_WEIGHTS_IDX = 16,
  LAYER_DIAG = 20,
  LAYER_SCALE = 24,
  LAYER_INPUTS = 28,
  LAYER_OUTPUTS = 32,
  LAYER_SIZE = 36
};

/* The module quantises the inputs into a 2048-byte buffer; larger layers (the
 * model has none) are refused. */
enum { MAX_INPUTS = RNN_LINEAR_MAX_INPUTS, MAX_BLOCKS = MAX_INPUTS / 4, DENSE_ROWS = 256 };
_Static_assert(sizeof(((RnnLinearScratch*)0)->rows) == DENSE_ROWS * sizeof(float), "scratch rows");

/* ---- memory access: every range is checked before it is read or written ---- */

static void need(const wasm_rt_memory_t* memory, uint64_t at, uint64_t bytes) {
  if (at + bytes > memory->size)
    wasm_rt_trap(WASM_RT_TRAP_OOB);
}

static uint32_t load_u32(const wasm_rt_memory_t* memory, uint64_t at) {
  uint32_t value;
  memcpy(&value, memory->data + at, sizeof value);
  return value;
}

static float load_f32(const uint8_t* at) {
  float value;
  memcpy(&value, at, sizeof value);
  return value;
}

static void store_f32(uint8_t* at, float value) { memcpy(at, &value, sizeof value); }

/* ---- the inner loops, one set per instruction-set level ---- */

typedef void (*Int8Group)(float sums[8], const int8_t* w, const int8_t* x, const int32_t* pos, int blocks);

typedef struct {
  /* The module's quantisation of n inputs (see above). */
  void (*quantize)(int8_t* x, const float* in, int n);
  /* One group of 8 output rows of an int8 layer: for each of the blocks, 32
   * weights (8 rows x 4 columns, row-major) against x[pos[b]] .. x[pos[b] + 3].
   * sums starts at zero. int8GroupNoMin is the same when no x is -128. */
  Int8Group int8Group, int8GroupNoMin;
  /* Rows [0, rows) of a dense float layer (column-major, stride floats per
   * column) against cols inputs. */
  void (*floatDense)(float* out, const uint8_t* w, const float* x, int rows, int cols, int stride);
} Kernels;

static int8_t quantize_one(float in) {
  double rounded = floor((double)(in * 127.0f) + 0.5);
  int32_t q = fabs(rounded) < 2147483648.0 ? (int32_t)rounded : INT32_MIN;
  return (int8_t)((int32_t)((q & 0xff) ^ 0x80) - 0x80); /* the low byte, as the module stores it */
}

static void quantize_scalar(int8_t* x, const float* in, int n) {
  for (int i = 0; i < n; ++i)
    x[i] = quantize_one(in[i]);
}

static void int8_group_scalar(float sums[8], const int8_t* w, const int8_t* x, const int32_t* pos, int blocks) {
  for (int b = 0; b < blocks; ++b, w += 32) {
    const int8_t* xb = x + pos[b];
    for (int r = 0; r < 8; ++r) {
      const int8_t* wr = w + 4 * r;
      int32_t sum = wr[0] * xb[0] + wr[1] * xb[1] + wr[2] * xb[2] + wr[3] * xb[3];
      sums[r] = (float)sum + sums[r];
    }
  }
}

static void float_dense_scalar(float* out, const uint8_t* w, const float* x, int rows, int cols, int stride) {
  for (int r = 0; r < rows; ++r) {
    float sum = 0.0f;
    for (int l = 0; l < cols; ++l)
      sum = load_f32(w + 4 * ((size_t)l * (size_t)stride + (size_t)r)) * x[l] + sum;
    out[r] = sum;
  }
}

#if RNN_LINEAR_X86
/* floor(double(in * 127) + 0.5), truncated to int32 (out of range and NaN give
 * INT32_MIN, as the module's check does), low bytes of four lanes. */
__attribute__((target("sse4.1"))) static void quantize_sse41(int8_t* x, const float* in, int n) {
  const __m128i lowBytes = _mm_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    __m128 v = _mm_mul_ps(_mm_loadu_ps(in + i), _mm_set1_ps(127.0f));
    __m128d low = _mm_floor_pd(_mm_add_pd(_mm_cvtps_pd(v), _mm_set1_pd(0.5)));
    __m128d high = _mm_floor_pd(_mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(v, v)), _mm_set1_pd(0.5)));
    __m128i q = _mm_unpacklo_epi64(_mm_cvttpd_epi32(low), _mm_cvttpd_epi32(high));
    int32_t bytes = _mm_cvtsi128_si32(_mm_shuffle_epi8(q, lowBytes));
    memcpy(x + i, &bytes, sizeof bytes);
  }
  quantize_scalar(x + i, in + i, n - i);
}

/* With every x above -128, x * sign(w) fits a signed byte, |w| an unsigned one
 * and each pair of products 16 bits: maddubs gives the pairs, madd with ones
 * the block sums in row order. */
__attribute__((target("sse4.1"))) static void int8_group_nomin_sse41(float sums[8], const int8_t* w, const int8_t* x,
                                                                     const int32_t* pos, int blocks) {
  const __m128i ones = _mm_set1_epi16(1);
  __m128 low = _mm_setzero_ps(), high = _mm_setzero_ps();
  for (int b = 0; b < blocks; ++b, w += 32) {
    int32_t x4;
    memcpy(&x4, x + pos[b], sizeof x4);
    __m128i xs = _mm_set1_epi32(x4);
    __m128i w03 = _mm_loadu_si128((const __m128i*)(const void*)w);
    __m128i w47 = _mm_loadu_si128((const __m128i*)(const void*)(w + 16));
    __m128i s03 = _mm_madd_epi16(_mm_maddubs_epi16(_mm_abs_epi8(w03), _mm_sign_epi8(xs, w03)), ones);
    __m128i s47 = _mm_madd_epi16(_mm_maddubs_epi16(_mm_abs_epi8(w47), _mm_sign_epi8(xs, w47)), ones);
    low = _mm_add_ps(_mm_cvtepi32_ps(s03), low);
    high = _mm_add_ps(_mm_cvtepi32_ps(s47), high);
  }
  _mm_storeu_ps(sums, low);
  _mm_storeu_ps(sums + 4, high);
}

__attribute__((target("sse4.1"))) static void int8_group_sse41(float sums[8], const int8_t* w, const int8_t* x,
                                                               const int32_t* pos, int blocks) {
  __m128 low = _mm_setzero_ps(), high = _mm_setzero_ps();
  for (int b = 0; b < blocks; ++b, w += 32) {
    int32_t x4;
    memcpy(&x4, x + pos[b], sizeof x4);
    __m128i xs = _mm_cvtepi8_epi16(_mm_cvtsi32_si128(x4));
    xs = _mm_unpacklo_epi64(xs, xs); /* x0..x3 twice */
    /* Each 8-byte load is two rows; madd gives per row the two pair sums. */
    __m128i r01 = _mm_madd_epi16(_mm_cvtepi8_epi16(_mm_loadl_epi64((const __m128i*)(const void*)w)), xs);
    __m128i r23 = _mm_madd_epi16(_mm_cvtepi8_epi16(_mm_loadl_epi64((const __m128i*)(const void*)(w + 8))), xs);
    __m128i r45 = _mm_madd_epi16(_mm_cvtepi8_epi16(_mm_loadl_epi64((const __m128i*)(const void*)(w + 16))), xs);
    __m128i r67 = _mm_madd_epi16(_mm_cvtepi8_epi16(_mm_loadl_epi64((const __m128i*)(const void*)(w + 24))), xs);
    low = _mm_add_ps(_mm_cvtepi32_ps(_mm_hadd_epi32(r01, r23)), low);
    high = _mm_add_ps(_mm_cvtepi32_ps(_mm_hadd_epi32(r45, r67)), high);
  }
  _mm_storeu_ps(sums, low);
  _mm_storeu_ps(sums + 4, high);
}

__attribute__((target("sse4.1"))) static void float_dense_sse41(float* out, const uint8_t* w, const float* x, int rows,
                                                                int cols, int stride) {
  int r = 0;
  for (; r + 4 <= rows; r += 4) {
    __m128 sum = _mm_setzero_ps();
    for (int l = 0; l < cols; ++l) {
      __m128 wl = _mm_loadu_ps((const float*)(const void*)(w + 4 * ((size_t)l * (size_t)stride + (size_t)r)));
      sum = _mm_add_ps(_mm_mul_ps(wl, _mm_set1_ps(x[l])), sum);
    }
    _mm_storeu_ps(out + r, sum);
  }
  float_dense_scalar(out + r, w + 4 * (size_t)r, x, rows - r, cols, stride);
}

__attribute__((target("avx2"))) static void quantize_avx2(int8_t* x, const float* in, int n) {
  const __m128i lowBytes = _mm_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    __m128 v = _mm_mul_ps(_mm_loadu_ps(in + i), _mm_set1_ps(127.0f));
    __m256d d = _mm256_floor_pd(_mm256_add_pd(_mm256_cvtps_pd(v), _mm256_set1_pd(0.5)));
    int32_t bytes = _mm_cvtsi128_si32(_mm_shuffle_epi8(_mm256_cvttpd_epi32(d), lowBytes));
    memcpy(x + i, &bytes, sizeof bytes);
  }
  quantize_scalar(x + i, in + i, n - i);
}

__attribute__((target("avx2"))) static void int8_group_nomin_avx2(float sums[8], const int8_t* w, const int8_t* x,
                                                                  const int32_t* pos, int blocks) {
  const __m256i ones = _mm256_set1_epi16(1);
  __m256 sum = _mm256_setzero_ps();
  for (int b = 0; b < blocks; ++b, w += 32) {
    int32_t x4;
    memcpy(&x4, x + pos[b], sizeof x4);
    __m256i xs = _mm256_set1_epi32(x4);
    __m256i wv = _mm256_loadu_si256((const __m256i*)(const void*)w);
    __m256i s = _mm256_madd_epi16(_mm256_maddubs_epi16(_mm256_abs_epi8(wv), _mm256_sign_epi8(xs, wv)), ones);
    sum = _mm256_add_ps(_mm256_cvtepi32_ps(s), sum);
  }
  _mm256_storeu_ps(sums, sum);
}

__attribute__((target("avx2"))) static void int8_group_avx2(float sums[8], const int8_t* w, const int8_t* x,
                                                            const int32_t* pos, int blocks) {
  /* Lanes hold rows 0, 1, 4, 5, 2, 3, 6, 7 (the order hadd leaves them in). */
  __m256 sum = _mm256_setzero_ps();
  for (int b = 0; b < blocks; ++b, w += 32) {
    int32_t x4;
    memcpy(&x4, x + pos[b], sizeof x4);
    __m256i xs = _mm256_broadcastq_epi64(_mm_cvtepi8_epi16(_mm_cvtsi32_si128(x4)));
    __m256i r0123 = _mm256_madd_epi16(_mm256_cvtepi8_epi16(_mm_loadu_si128((const __m128i*)(const void*)w)), xs);
    __m256i r4567 = _mm256_madd_epi16(_mm256_cvtepi8_epi16(_mm_loadu_si128((const __m128i*)(const void*)(w + 16))), xs);
    sum = _mm256_add_ps(_mm256_cvtepi32_ps(_mm256_hadd_epi32(r0123, r4567)), sum);
  }
  _mm256_storeu_ps(sums, _mm256_permutevar8x32_ps(sum, _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7)));
}

__attribute__((target("avx2"))) static void float_dense_avx2(float* out, const uint8_t* w, const float* x, int rows,
                                                             int cols, int stride) {
  int r = 0;
  for (; r + 8 <= rows; r += 8) {
    __m256 sum = _mm256_setzero_ps();
    for (int l = 0; l < cols; ++l) {
      __m256 wl = _mm256_loadu_ps((const float*)(const void*)(w + 4 * ((size_t)l * (size_t)stride + (size_t)r)));
      sum = _mm256_add_ps(_mm256_mul_ps(wl, _mm256_set1_ps(x[l])), sum);
    }
    _mm256_storeu_ps(out + r, sum);
  }
  float_dense_scalar(out + r, w + 4 * (size_t)r, x, rows - r, cols, stride);
}
#endif

static const Kernels kernels[] = {
    {quantize_scalar, int8_group_scalar, int8_group_scalar, float_dense_scalar},
#if RNN_LINEAR_X86
    {quantize_sse41, int8_group_sse41, int8_group_nomin_sse41, float_dense_sse41},
    {quantize_avx2, int8_group_avx2, int8_group_nomin_avx2, float_dense_avx2},
#endif
};
enum { LEVEL_COUNT = sizeof kernels / sizeof kernels[0] };

/* ---- dispatch ---- */

static atomic_int chosenLevel = -1;

int rnn_linear_level_supported(int level) {
  if (level == RNN_LINEAR_SCALAR)
    return 1;
#if RNN_LINEAR_X86
  __builtin_cpu_init();
  if (level == RNN_LINEAR_SSE41)
    return __builtin_cpu_supports("sse4.1");
  if (level == RNN_LINEAR_AVX2)
    return __builtin_cpu_supports("avx2");
#endif
  return 0;
}

int rnn_linear_level(void) {
  int level = atomic_load_explicit(&chosenLevel, memory_order_relaxed);
  if (level < 0) {
    level = LEVEL_COUNT - 1;
    while (!rnn_linear_level_supported(level))
      --level;
    atomic_store_explicit(&chosenLevel, level, memory_order_relaxed);
  }
  return level;
}

int rnn_linear_force_level(int level) {
  if (level < 0 || level >= LEVEL_COUNT || !rnn_linear_level_supported(level))
    return 0;
  atomic_store_explicit(&chosenLevel, level, memory_order_relaxed);
  return 1;
}

/* ---- the layer ---- */

typedef struct {
  uint32_t bias, weights, floatWeights, index, diag, scale;
  int32_t inputs, outputs;
} Layer;

static Layer read_layer(const wasm_rt_memory_t* memory, uint32_t at) {
  need(memory, at, LAYER_SIZE);
  Layer layer;
  layer.bias = load_u32(memory, (uint64_t)at + LAYER_BIAS);
  layer.weights = load_u32(memory, (uint64_t)at + LAYER_WEIGHTS);
  layer.floatWeights = load_u32(memory, (uint64_t)at + LAYER_FLOAT_WEIGHTS);
  layer.index = load_u32(memory, (uint64_t)at + LAYER_WEIGHTS_IDX);
  layer.diag = load_u32(memory, (uint64_t)at + LAYER_DIAG);
  layer.scale = load_u32(memory, (uint64_t)at + LAYER_SCALE);
  layer.inputs = (int32_t)load_u32(memory, (uint64_t)at + LAYER_INPUTS);
  layer.outputs = (int32_t)load_u32(memory, (uint64_t)at + LAYER_OUTPUTS);
  return layer;
}

/* Reads the next group's block list of a sparse layer (a count, then the
 * first column of each block) into pos, each checked against the inputs.
 * Returns the block count; *index moves past the list. */
static int read_blocks(const wasm_rt_memory_t* memory, uint32_t* index, int inputs, int32_t* pos) {
  need(memory, *index, 4);
  int32_t blocks = (int32_t)load_u32(memory, *index);
  if (blocks < 0)
    blocks = 0; /* the module's loop runs no block then */
  if (blocks > MAX_BLOCKS)
    wasm_rt_trap(WASM_RT_TRAP_OOB);
  need(memory, (uint64_t)*index + 4, 4 * (uint64_t)blocks);
  /* Every block within the inputs: 0 <= p <= inputs - 4 (unsigned compare). */
  const uint8_t* list = memory->data + *index + 4;
  const uint32_t last = (uint32_t)(inputs - 4);
  uint32_t outside = blocks > 0 && inputs < 4;
  for (int b = 0; b < blocks; ++b) {
    uint32_t p;
    memcpy(&p, list + 4 * b, sizeof p);
    pos[b] = (int32_t)p;
    outside |= p > last;
  }
  if (outside)
    wasm_rt_trap(WASM_RT_TRAP_OOB);
  *index += 4 + 4 * (uint32_t)blocks;
  return blocks;
}

/* Sparse float layer: left portable (the model has none). */
static void float_sparse(const wasm_rt_memory_t* memory, RnnLinearScratch* scratch, const Layer* layer, uint32_t out,
                         const float* x) {
  uint32_t index = layer->index, w = layer->floatWeights;
  int32_t* const pos = scratch->blocks;
  for (int row = 0; row < layer->outputs; row += 8) {
    int blocks = read_blocks(memory, &index, layer->inputs, pos);
    if (blocks == 0)
      continue;
    need(memory, w, 128 * (uint64_t)blocks);
    float sums[8] = {0};
    for (int b = 0; b < blocks; ++b, w += 128)
      for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 8; ++r)
          sums[r] = load_f32(memory->data + w + 32 * c + 4 * r) * x[pos[b] + c] + sums[r];
    for (int r = 0; r < 8; ++r)
      store_f32(memory->data + out + 4 * (uint32_t)(row + r), sums[r]);
  }
}

static void int8_layer(const wasm_rt_memory_t* memory, RnnLinearScratch* scratch, const Kernels* kernel,
                       const Layer* layer, uint32_t out, const float* in) {
  const int inputs = layer->inputs, outputs = layer->outputs;
  int8_t* const x = scratch->quantized;
  kernel->quantize(x, in, inputs);
  int hasMin = 0;
  for (int i = 0; i < inputs; ++i)
    hasMin |= x[i] == -128;
  const Int8Group group = hasMin ? kernel->int8Group : kernel->int8GroupNoMin;

  int32_t* const pos = scratch->blocks;
  int denseBlocks = 0;
  if (layer->index == 0) {
    if (inputs % 4 != 0) /* the module would read past its inputs */
      wasm_rt_trap(WASM_RT_TRAP_OOB);
    denseBlocks = inputs / 4;
    for (int b = 0; b < denseBlocks; ++b)
      pos[b] = 4 * b;
  }

  uint32_t index = layer->index, w = layer->weights;
  for (int row = 0; row < outputs; row += 8) {
    int blocks = layer->index != 0 ? read_blocks(memory, &index, inputs, pos) : denseBlocks;
    if (blocks == 0)
      continue;
    need(memory, w, 32 * (uint64_t)blocks);
    float sums[8] = {0};
    group(sums, (const int8_t*)(memory->data + w), x, pos, blocks);
    w += 32 * (uint32_t)blocks;
    for (int r = 0; r < 8; ++r)
      store_f32(memory->data + out + 4 * (uint32_t)(row + r), sums[r]);
  }

  need(memory, layer->scale, 4 * (uint64_t)outputs);
  uint8_t* const o = memory->data + out; /* local pointers: the stores cannot move them */
  const uint8_t* const scale = memory->data + layer->scale;
  for (int r = 0; r < outputs; ++r)
    store_f32(o + 4 * r, load_f32(scale + 4 * r) * load_f32(o + 4 * r));
}

void rnn_linear_compute(wasm_rt_memory_t* memory, RnnLinearScratch* scratch, uint32_t layerAt, uint32_t out,
                        uint32_t in) {
  const Kernels* kernel = &kernels[rnn_linear_level()];
  const Layer layer = read_layer(memory, layerAt);
  const int inputs = layer.inputs, outputs = layer.outputs;
  if (inputs < 0 || outputs < 0 || inputs > MAX_INPUTS)
    wasm_rt_trap(WASM_RT_TRAP_OOB);

  /* A layer computed in groups of 8 rows must have whole groups: the module
   * would add the last group's extra rows onto whatever its memory held there
   * (see linear_kernel.h). */
  const int grouped = layer.index != 0 || (layer.floatWeights == 0 && layer.weights != 0);
  if (grouped && outputs % 8 != 0)
    wasm_rt_trap(WASM_RT_TRAP_OOB);
  const uint64_t outBytes = 4 * (uint64_t)outputs;
  const uint64_t inBytes = 4 * (uint64_t)inputs;
  need(memory, out, outBytes);
  need(memory, in, inBytes);
  /* RNNoise never computes a layer in place; the module's result would then
   * depend on its order of reads and writes. */
  if ((uint64_t)out < (uint64_t)in + inBytes && (uint64_t)in < (uint64_t)out + outBytes)
    wasm_rt_trap(WASM_RT_TRAP_OOB);

  float* const x = scratch->in;
  for (int i = 0; i < inputs; ++i)
    x[i] = load_f32(memory->data + in + 4 * (uint32_t)i);
  /* The module clears the N outputs first; a group of 8 rows is then written
   * when it has any block. */
  memset(memory->data + out, 0, 4 * (size_t)outputs);

  if (layer.floatWeights != 0) {
    if (layer.index != 0) {
      float_sparse(memory, scratch, &layer, out, x);
    } else {
      need(memory, layer.floatWeights, 4 * (uint64_t)outputs * (uint64_t)inputs);
      float* const sums = scratch->rows;
      for (int row = 0; row < outputs; row += DENSE_ROWS) {
        const int rows = outputs - row < DENSE_ROWS ? outputs - row : DENSE_ROWS;
        kernel->floatDense(sums, memory->data + layer.floatWeights + 4 * (uint32_t)row, x, rows, inputs, outputs);
        memcpy(memory->data + out + 4 * (uint32_t)row, sums, 4 * (size_t)rows);
      }
    }
  } else if (layer.weights != 0) {
    int8_layer(memory, scratch, kernel, &layer, out, x);
  }

  uint8_t* const o = memory->data + out;
  if (layer.bias != 0) {
    need(memory, layer.bias, 4 * (uint64_t)outputs);
    const uint8_t* const bias = memory->data + layer.bias;
    for (int r = 0; r < outputs; ++r)
      store_f32(o + 4 * r, load_f32(bias + 4 * r) + load_f32(o + 4 * r));
  }

  if (layer.diag != 0 && inputs > 0) {
    /* Three gates of M rows each: the module writes 3M outputs whatever N is. */
    const uint64_t gateBytes = 12 * (uint64_t)inputs;
    need(memory, layer.diag, gateBytes);
    need(memory, out, gateBytes);
    if ((uint64_t)out < (uint64_t)in + inBytes && (uint64_t)in < (uint64_t)out + gateBytes)
      wasm_rt_trap(WASM_RT_TRAP_OOB);
    const uint8_t* const diag = memory->data + layer.diag;
    for (int i = 0; i < inputs; ++i)
      for (int k = 0; k < 3; ++k) {
        const size_t at = 4 * (size_t)(i + k * inputs);
        store_f32(o + at, load_f32(diag + at) * x[i] + load_f32(o + at));
      }
  }
}
