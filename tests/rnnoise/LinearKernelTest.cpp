// SPDX-License-Identifier: GPL-3.0-or-later
// The wasm build of RNNoise with its native compute_linear against the plain
// translation of the same module: the same bits, frame by frame, on every
// instruction-set level this machine has; and layers that reach outside the
// module's memory, or have shapes the model never has, trap instead of being
// read. Built for Linux and, run under Wine, for Windows (tests/windows).
#include "linear_kernel.h"
#include "rnnoise.h"
#include "support/Wav.h"
#include "wasm_runtime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <random>

// The plain translation (korvale_rnnoise_reference): RNNoise's API renamed.
extern "C"
{
// The plain translation's entry points, with the same signatures as the rnnoise_ functions, so
// run() can drive both implementations.
DenoiseState* reference_rnnoise_create (RNNModel* model);
void reference_rnnoise_destroy (DenoiseState* st);
float reference_rnnoise_process_frame (DenoiseState* st, float* out, const float* in);
}

// This program is linked with --wrap=rnn_linear_compute: every call of the
// kernel, from the translated module or from a test, comes through here and
// is counted.
namespace
{
// Never reset. run() takes the difference before and after each frame, so the count a frame caused
// does not depend on earlier tests.
long kernelCalls = 0;
}

extern "C"
{
// Under --wrap the linker resolves this name to the kernel itself, so the wrapper below can
// forward to it.
void __real_rnn_linear_compute (wasm_rt_memory_t* memory, RnnLinearScratch* scratch, uint32_t layer, uint32_t out, uint32_t in);

void __wrap_rnn_linear_compute (wasm_rt_memory_t* memory, RnnLinearScratch* scratch, uint32_t layer, uint32_t out, uint32_t in)
{
    ++kernelCalls;
    __real_rnn_linear_compute (memory, scratch, layer, out, in);
}
}

namespace
{
// Samples in each call of process_frame. Inputs are trimmed to whole multiples of it, and run()
// steps through them by it.
constexpr int frame = 480;

// A named input. make builds the samples only when a test case runs, so a missing test file
// affects only its own cases.
struct Signal
{
    const char* name;
    std::vector<float> (*make)();
};

std::vector<float> noise (float amplitude, int frames)
{
    // The fixed seed gives the same samples on every run, so a failing frame can be reproduced.
    std::mt19937 random (99);
    std::uniform_real_distribution<float> uniform (-amplitude, amplitude);
    std::vector<float> x ((size_t) (frames * frame));
    for (auto& v : x)
        v = uniform (random);
    return x;
}

// Inputs in RNNoise's 16-bit scale.
const Signal signals[] = {
    { "NoisySpeech",
      [] {
          // The file's samples are scaled by 32768 into RNNoise's 16-bit scale.
          auto x = kvtest::readWavMono (kvtest::testData ("noisy_speech_48k.wav"));
          for (auto& v : x)
              v *= 32768.0f;
          // Drops the partial last frame: for example 1000 samples become 960.
          x.resize (x.size() / frame * frame);
          return x;
      } },
    { "WhiteNoise", [] { return noise (3000.0f, 300); } },
    // RNNoise skips its network (and so the kernel) on silent frames: speech
    // cut by stretches of digital silence runs both kinds of frame and the
    // changes between them.
    { "SpeechWithSilentGaps",
      [] {
          auto x = kvtest::readWavMono (kvtest::testData ("noisy_speech_48k.wav"));
          for (auto& v : x)
              v *= 32768.0f;
          x.resize (x.size() / frame * frame);
          // Zeroes every second run of 37 frames, so frames 37 to 73, 111 to 147 and so on are
          // digital silence and the rest stay speech.
          for (size_t i = 0; i < x.size(); ++i)
              if (i / (37 * frame) % 2 == 1)
                  x[i] = 0.0f;
          return x;
      } },
    { "FullScale", [] { return noise (32768.0f, 300); } },
    // The channel drives RNNoise up to 18 dB above full scale (sensitivity).
    { "DrivenAboveFullScale", [] { return noise (32768.0f * 7.94f, 200); } },
};

struct Frames
{
    std::vector<float> output;
    std::vector<float> voice;
    // The kernel calls counted during each frame, used to tell frames that ran the network from
    // frames that skipped it.
    std::vector<long> kernelCalls; // per frame
};

template <typename Create, typename Process, typename Destroy>
Frames run (const std::vector<float>& input, Create create, Process process, Destroy destroy)
{
    Frames result;
    // A null model is passed to both implementations alike. If creation fails, an empty result
    // comes back and the frame-count assertion in the test reports it.
    DenoiseState* state = create (nullptr);
    if (state == nullptr)
        return result;
    result.output.resize (input.size());
    for (size_t pos = 0; pos < input.size(); pos += frame)
    {
        const long callsBefore = kernelCalls;
        // Output goes to the same offset as the input it came from, so samples of both runs can be
        // compared index by index.
        result.voice.push_back (process (state, result.output.data() + pos, input.data() + pos));
        result.kernelCalls.push_back (kernelCalls - callsBefore);
    }
    destroy (state);
    return result;
}

// Compares the stored bits rather than values, so -0 and +0 differ and a NaN matches only the same
// NaN bits, where == would say otherwise.
bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof a) == 0; }

class NativeLinear : public testing::TestWithParam<std::tuple<int, size_t>>
{
protected:
    // Forcing a level changes a global setting used by every later test, so each test ends on the
    // best level again.
    void TearDown() override { rnn_linear_force_level (bestLevel); }
    // Read once before any test forces a level, so it holds the level chosen for this CPU.
    static inline const int bestLevel = rnn_linear_level();
};
} // namespace

TEST_P (NativeLinear, GivesThePlainTranslationsBitsFrameByFrame)
{
    const auto [level, signalIndex] = GetParam();
    if (! rnn_linear_level_supported (level))
        GTEST_SKIP() << "level " << level << " not supported by this CPU";
    const auto input = signals[signalIndex].make();
    ASSERT_FALSE (input.empty()) << "test data missing";

    const auto expected = run (input, reference_rnnoise_create, reference_rnnoise_process_frame, reference_rnnoise_destroy);
    // The reference run comes first, and only the wasm build then runs at the forced level.
    ASSERT_TRUE (rnn_linear_force_level (level));
    const auto actual = run (input, rnnoise_create, rnnoise_process_frame, rnnoise_destroy);
    ASSERT_EQ (expected.voice.size(), input.size() / frame);
    ASSERT_EQ (actual.voice.size(), expected.voice.size());

    double loudest = 0.0;
    for (size_t f = 0; f < expected.voice.size(); ++f)
    {
        // ASSERT stops at the first differing frame, so a drift does not flood the log with every
        // later frame.
        ASSERT_TRUE (sameBits (actual.voice[f], expected.voice[f]))
            << "voice probability, frame " << f << ": " << actual.voice[f] << " vs " << expected.voice[f];
        for (size_t i = f * frame; i < (f + 1) * frame; ++i)
        {
            ASSERT_TRUE (sameBits (actual.output[i], expected.output[i]))
                << "frame " << f << " sample " << i - f * frame << ": " << actual.output[i] << " vs " << expected.output[i];
            loudest = std::max (loudest, (double) std::abs (expected.output[i]));
        }
    }
    // The comparison is worth something only when the suppressor produced
    // sound through the kernel.
    EXPECT_GT (loudest, 1.0);
    const long frames = (long) actual.kernelCalls.size();
    // Counts the frames in which the kernel ran at least once.
    const long framesWith = std::count_if (actual.kernelCalls.begin(), actual.kernelCalls.end(), [] (long n) { return n > 0; });
    if (std::string (signals[signalIndex].name) == "SpeechWithSilentGaps")
    {
        // Both kinds of frame must make up more than a third each, so the switches between them
        // are really exercised.
        EXPECT_GT (framesWith, frames / 3) << "frames that ran the kernel";
        EXPECT_GT (frames - framesWith, frames / 3) << "frames that skipped it";
    }
    else
    {
        // Without silence the network runs on every frame, and so must the kernel.
        EXPECT_EQ (framesWith, frames) << "frames that ran the kernel";
    }
}

namespace
{
std::string caseName (const testing::TestParamInfo<NativeLinear::ParamType>& info)
{
    // Names are looked up by the level's value, so this relies on the three levels being 0, 1 and
    // 2 in this order.
    static const char* const levelNames[] = { "Scalar", "Sse41", "Avx2" };
    return std::string (levelNames[std::get<0> (info.param)]) + "_" + signals[std::get<1> (info.param)].name;
}
} // namespace

// Three levels times five signals give fifteen cases, named for example Avx2_WhiteNoise.
INSTANTIATE_TEST_SUITE_P (Levels,
                          NativeLinear,
                          testing::Combine (testing::Values (RNN_LINEAR_SCALAR, RNN_LINEAR_SSE41, RNN_LINEAR_AVX2),
                                            testing::Range (size_t { 0 }, std::size (signals))),
                          caseName);

namespace
{
// A small linear memory holding one layer description (RNNoise's LinearLayer
// in wasm32: nine 32-bit fields) and its arrays.
struct Memory
{
    // One zeroed 64 KiB page, so every field and array not set below reads as zero.
    std::vector<uint8_t> bytes = std::vector<uint8_t> (65536, 0);
    wasm_rt_memory_t memory {};
    std::unique_ptr<RnnLinearScratch> scratch = std::make_unique<RnnLinearScratch>();

    enum : uint32_t { layer = 64, weights = 1024, index = 4096, scale = 8192, input = 12288, output = 16384 };

    Memory()
    {
        // A single page that cannot grow. size is the bound the kernel checks each address
        // against.
        memory.data = bytes.data();
        memory.pages = 1;
        memory.max_pages = 1;
        memory.size = (uint32_t) bytes.size();
        // A sparse int8 layer, 8 inputs, 8 outputs, one block at column 4.
        setLayer (8, weights);
        setLayer (16, index);
        setLayer (24, scale);
        setLayer (28, 8);
        setLayer (32, 8);
        // The block list is a count followed by the columns: one block, starting at column 4.
        put (index, 1);
        put (index + 4, 4);
        // 32 weight bytes fill one block of 8 rows by 4 columns.
        for (uint32_t i = 0; i < 32; ++i)
            bytes[weights + i] = 1;
        for (uint32_t r = 0; r < 8; ++r)
            putFloat (scale + 4 * r, 0.5f);
        for (uint32_t i = 0; i < 8; ++i)
            putFloat (input + 4 * i, 1.0f);
    }

    void put (uint32_t at, uint32_t value) { std::memcpy (&bytes[at], &value, 4); }
    void putFloat (uint32_t at, float value) { std::memcpy (&bytes[at], &value, 4); }
    void setLayer (uint32_t field, uint32_t value) { put (layer + field, value); }
    float out (int row) const
    {
        float v;
        std::memcpy (&v, &bytes[output + 4 * (uint32_t) row], 4);
        return v;
    }

    // wasm_guarded_call turns an out-of-bounds access into a returned trap code. The lambda
    // captures nothing so it can pass as a plain function, and the arguments travel through the
    // Call struct.
    wasm_rt_trap_t compute (uint32_t layerAt = layer, uint32_t out = output, uint32_t in = input)
    {
        struct Call
        {
            Memory* self;
            uint32_t layer, out, in;
        } call { this, layerAt, out, in };
        return wasm_guarded_call ([] (void* context) {
            auto* c = static_cast<Call*> (context);
            rnn_linear_compute (&c->self->memory, c->self->scratch.get(), c->layer, c->out, c->in);
        },
                                  &call);
    }
};
} // namespace

TEST (NativeLinearBounds, AValidLayerComputes)
{
    Memory m;
    ASSERT_EQ (m.compute(), WASM_RT_TRAP_NONE);
    for (int r = 0; r < 8; ++r)
        EXPECT_EQ (m.out (r), 0.5f * 4 * 127) << r; // four weights of 1 against 127, scaled by 0.5
}

TEST (NativeLinearBounds, ALayerReachingOutsideTheMemoryTraps)
{
    // One past the last byte of the module's memory.
    const uint32_t end = 65536;
    const struct
    {
        const char* what;
        void (*change) (Memory&);
        uint32_t layer, out, in;
    } cases[] = {
        { "layer description past the end", nullptr, end - 20, Memory::output, Memory::input },
        { "output past the end", nullptr, Memory::layer, end - 16, Memory::input },
        { "input past the end", nullptr, Memory::layer, Memory::output, end - 8 },
        { "input overlapping the output", nullptr, Memory::layer, Memory::output, Memory::output + 4 },
        { "weights past the end", [] (Memory& m) { m.setLayer (8, end - 16); }, Memory::layer, Memory::output, Memory::input },
        { "block list past the end", [] (Memory& m) { m.setLayer (16, end - 2); }, Memory::layer, Memory::output, Memory::input },
        { "block past the inputs", [] (Memory& m) { m.put (Memory::index + 4, 6); }, Memory::layer, Memory::output, Memory::input },
        { "negative block column", [] (Memory& m) { m.put (Memory::index + 4, 0xfffffffcu); }, Memory::layer, Memory::output, Memory::input },
        { "scale past the end", [] (Memory& m) { m.setLayer (24, end - 4); }, Memory::layer, Memory::output, Memory::input },
        { "bias past the end", [] (Memory& m) { m.setLayer (0, end - 4); }, Memory::layer, Memory::output, Memory::input },
        { "diagonal past the end", [] (Memory& m) { m.setLayer (20, end - 40); }, Memory::layer, Memory::output, Memory::input },
        { "float weights past the end", [] (Memory& m) { m.setLayer (12, end - 64); m.setLayer (16, 0); }, Memory::layer, Memory::output, Memory::input },
        { "more inputs than the module's buffer", [] (Memory& m) { m.setLayer (28, 4096); }, Memory::layer, Memory::output, Memory::input },
        { "negative output count", [] (Memory& m) { m.setLayer (32, 0xfffffff8u); }, Memory::layer, Memory::output, Memory::input },
        { "address wrapping past 4 GiB", [] (Memory& m) { m.setLayer (8, 0xffffffe0u); }, Memory::layer, Memory::output, Memory::input },
    };
    for (const auto& c : cases)
    {
        // A fresh memory for each case, so one case's change never carries into the next.
        Memory m;
        if (c.change != nullptr)
            c.change (m);
        EXPECT_EQ (m.compute (c.layer, c.out, c.in), WASM_RT_TRAP_OOB) << c.what;
    }
}

// Layers the model never has, where the module would compute something that
// depends on what its memory held (see linear_kernel.h): the kernel traps
// and leaves the output alone.
TEST (NativeLinearBounds, ALayerOfAShapeTheModelNeverHasTraps)
{
    const struct
    {
        const char* what;
        void (*change) (Memory&);
    } cases[] = {
        { "sparse int8 layer, 12 outputs", [] (Memory& m) { m.setLayer (32, 12); } },
        { "dense int8 layer, 12 outputs", [] (Memory& m) { m.setLayer (16, 0); m.setLayer (32, 12); } },
        { "sparse float layer, 12 outputs", [] (Memory& m) { m.setLayer (12, 20480); m.setLayer (32, 12); } },
        { "sparse int8 layer, 4 outputs", [] (Memory& m) { m.setLayer (32, 4); } },
        // Counts near INT_MAX: nothing computed from them overflows before the checks.
        { "output count INT_MAX", [] (Memory& m) { m.setLayer (32, (uint32_t) INT_MAX); } },
        { "output count INT_MAX - 1", [] (Memory& m) { m.setLayer (32, (uint32_t) INT_MAX - 1); } },
        { "output count INT_MAX - 7", [] (Memory& m) { m.setLayer (32, (uint32_t) INT_MAX - 7); } },
    };
    for (const auto& c : cases)
    {
        Memory m;
        c.change (m);
        // Fills the first 16 output floats with 0x55 bytes. Comparing the whole memory afterwards
        // shows that the trap came before any write.
        for (uint32_t i = 0; i < 64; ++i)
            m.bytes[Memory::output + i] = 0x55;
        const auto before = m.bytes;
        EXPECT_EQ (m.compute(), WASM_RT_TRAP_OOB) << c.what;
        EXPECT_TRUE (m.bytes == before) << c.what << ": the output was written";
    }
}

namespace
{
enum class Shape
{
    Int8DenseGru,
    Int8Sparse,
    FloatDense,
    FloatSparse
};

// A random layer of the given shape in m: weights, block lists, scale, bias
// (and the diagonal of a GRU's recurrent weights), inputs within +-range.
void randomLayer (Memory& m, Shape shape, float range, std::mt19937& random)
{
    // The GRU layer has 16 inputs and 48 = 3 × 16 outputs. The float dense layer's 37 inputs and
    // 21 outputs are not multiples of 4 or 8, which exercises the tail handling.
    const bool gru = shape == Shape::Int8DenseGru;
    const uint32_t inputs = gru ? 16u : shape == Shape::FloatDense ? 37u : 64u;
    const uint32_t outputs = gru ? 48u : shape == Shape::FloatDense ? 21u : 32u;
    const bool sparse = shape == Shape::Int8Sparse || shape == Shape::FloatSparse;
    const bool floats = shape == Shape::FloatDense || shape == Shape::FloatSparse;
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    std::uniform_int_distribution<int> byte (-128, 127);

    // Offsets for the bias, diagonal and float weights, past the fixed arrays of Memory.
    const uint32_t bias = 20480, diag = 24576, floatWeights = 28672;
    m.setLayer (0, bias);
    m.setLayer (8, floats ? 0u : (uint32_t) Memory::weights);
    m.setLayer (12, floats ? floatWeights : 0);
    m.setLayer (16, sparse ? (uint32_t) Memory::index : 0u);
    m.setLayer (20, gru ? diag : 0);
    m.setLayer (28, inputs);
    m.setLayer (32, outputs);
    for (uint32_t i = 0; i < inputs; ++i)
        m.putFloat (Memory::input + 4 * i, range * uniform (random));
    // Sets one input to -1.01 so the wide range surely includes a value that quantises to -128.
    if (range > 1.0f)
        m.putFloat (Memory::input + 4, -1.01f); // quantises to -128
    // Fills max(3 × inputs, outputs) rows of scale, bias and diagonal: 48 for the GRU, 192 for the
    // 64-input layers.
    for (uint32_t r = 0; r < 3 * inputs || r < outputs; ++r)
    {
        m.putFloat (Memory::scale + 4 * r, uniform (random) / 128.0f);
        m.putFloat (bias + 4 * r, uniform (random));
        m.putFloat (diag + 4 * r, uniform (random));
    }
    // A dense layer counts as blocks of 4 columns by 8 rows: the GRU has 16 / 4 × 6 = 24 blocks,
    // or 768 weight bytes.
    uint32_t blocks = inputs / 4 * ((outputs + 7) / 8); // dense
    if (sparse)
    {
        uint32_t at = Memory::index;
        blocks = 0;
        // For each group of 8 outputs, each 4-column block is kept with chance 2/3. The list is
        // written as the count followed by the columns, with the groups back to back.
        for (uint32_t group = 0; group < outputs / 8; ++group)
        {
            std::vector<uint32_t> columns;
            for (uint32_t c = 0; c < inputs; c += 4)
                if (random() % 3 != 0)
                    columns.push_back (c);
            m.put (at, (uint32_t) columns.size());
            for (size_t k = 0; k < columns.size(); ++k)
                m.put (at + 4 + 4 * (uint32_t) k, columns[k]);
            at += 4 + 4 * (uint32_t) columns.size();
            blocks += (uint32_t) columns.size();
        }
    }
    for (uint32_t i = 0; i < blocks * 32; ++i)
        m.bytes[Memory::weights + i] = (uint8_t) byte (random);
    // Float weights for a sparse layer follow the same blocks. A dense one needs inputs × outputs,
    // for example 37 × 21 = 777.
    for (uint32_t i = 0; i < (sparse ? blocks * 32 : inputs * outputs); ++i)
        m.putFloat (floatWeights + 4 * i, uniform (random));
}
} // namespace

// Shapes and inputs the model never produces, on every level against the
// portable one: inputs beyond +-1 quantise to -128 and wrap around.
TEST (NativeLinearLevels, AgreeOnLayersOfEveryShape)
{
    if (! rnn_linear_level_supported (RNN_LINEAR_SSE41) && ! rnn_linear_level_supported (RNN_LINEAR_AVX2))
        GTEST_SKIP() << "no SIMD level on this CPU: nothing to compare the portable level with";
    // Kept here and restored at the end, since this test forces levels without the fixture's
    // TearDown.
    const int bestLevel = rnn_linear_level();
    std::mt19937 random (7);
    for (auto shape : { Shape::Int8DenseGru, Shape::Int8Sparse, Shape::FloatDense, Shape::FloatSparse })
        for (float range : { 1.0f, 2.5f })
        {
            Memory m;
            randomLayer (m, shape, range, random);
            // The portable level computes the reference, and the whole memory after that run is
            // the expected state.
            ASSERT_TRUE (rnn_linear_force_level (RNN_LINEAR_SCALAR));
            ASSERT_EQ (m.compute(), WASM_RT_TRAP_NONE);
            const auto expected = m.bytes;
            for (int level : { RNN_LINEAR_SSE41, RNN_LINEAR_AVX2 })
            {
                // A level this CPU lacks is refused and skipped.
                if (! rnn_linear_force_level (level))
                    continue;
                Memory again;
                again.bytes = expected;
                uint32_t outputs;
                std::memcpy (&outputs, &expected[Memory::layer + 32], 4);
                // Overwrites the portable level's results, so a level that leaves the output
                // untouched cannot pass.
                for (uint32_t i = 0; i < 4 * outputs; ++i)
                    again.bytes[Memory::output + i] = 0x55; // the output must be written afresh
                // Re-points the descriptor at this Memory's buffer after the assignment, so the
                // kernel reads the copied layer.
                again.memory.data = again.bytes.data();
                ASSERT_EQ (again.compute(), WASM_RT_TRAP_NONE);
                // Whole-memory equality needs bit-identical outputs and no write anywhere else.
                EXPECT_TRUE (again.bytes == expected) << "shape " << (int) shape << ", range " << range << ", level " << level;
            }
        }
    rnn_linear_force_level (bestLevel);
}
