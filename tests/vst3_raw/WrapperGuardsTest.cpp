// SPDX-License-Identifier: GPL-3.0-or-later
// JUCE's VST3 wrapper as our bundles carry it (cmake/patches/juce_VST3_Wrapper.patch),
// driven through korvale-rawhost with what a careless or hostile host sends: a
// state whose JUCEPrivateData trailer lies, blocks longer than the announced
// maximum, negative counts, no or an absurd maximum block size. Each case used
// to crash the host or read past a buffer.

#include "support/RawHostRunner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using kvtest::readBytes;
using kvtest::readFloatWav;
using Bytes = std::vector<char>;

struct PlugIn
{
    const char* name;
    const char* bundle;
    const char* parameter; // a parameter to move away from its default
};

void PrintTo (const PlugIn& p, std::ostream* out) { *out << p.name; }

const PlugIn plugIns[] = {
    { "Tavro", KORVALE_TAVRO_BUNDLE, "Dry Blend" },
    { "Expander", KORVALE_EXPANDER_BUNDLE, "Threshold" },
};

void writeBytes (const fs::path& file, const Bytes& bytes)
{
    std::ofstream (file, std::ios::binary).write (bytes.data(), (std::streamsize) bytes.size());
}

// Tavro takes most of the noise away and starts after its latency: what is
// left of 0.5 noise is still well above this.
constexpr double audible = 1.0e-3;

double peak (const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX)
{
    double p = 0.0;
    for (size_t i = from; i < std::min (to, x.size()); ++i)
        p = std::max (p, (double) std::fabs (x[i]));
    return p;
}

class WrapperGuards : public ::testing::TestWithParam<PlugIn>
{
protected:
    void SetUp() override { ASSERT_FALSE (scratch.path.empty()) << "no temporary folder"; }

    kvtest::RawHostRun run (const std::vector<std::string>& args) const
    {
        return kvtest::runRawHost (GetParam().bundle, args);
    }

    std::string file (const char* name) const { return (scratch.path / name).string(); }

    kvtest::TempFolder scratch { "korvale-wrapper" };
};

//==============================================================================
// A state ending in "JUCEPrivateData" carries, before that word, the size of
// the wrapper's private data. A size larger than the blob can hold made the
// wrapper's arithmetic wrap round and hand the plug-in a length past the end
// (or a negative one).

constexpr size_t identifierSize = 15; // "JUCEPrivateData"

void setTrailerSize (Bytes& blob, uint64_t size)
{
    std::memcpy (blob.data() + blob.size() - identifierSize - 8, &size, 8);
}

/** head, then the wrapper's trailer: a zero word, the stated size, the word. */
Bytes withTrailer (Bytes head, uint64_t statedSize)
{
    const auto at = head.size();
    head.resize (at + 16 + identifierSize, 0);
    std::memcpy (head.data() + at + 8, &statedSize, 8);
    std::memcpy (head.data() + at + 16, "JUCEPrivateData", identifierSize);
    return head;
}

struct LyingTrailer
{
    const char* name;
    Bytes (*make) (const Bytes& good);
};

const LyingTrailer lyingTrailers[] = {
    { "an 89-byte blob whose size wraps round to hand the plug-in 70,000 bytes", [] (const Bytes& good) {
         return withTrailer (Bytes (good.begin(), good.begin() + 89 - 31), uint64_t (89 - 31) - 70000);
     } },
    { "an 89-byte blob stating 70,000 bytes of private data", [] (const Bytes& good) {
         return withTrailer (Bytes (good.begin(), good.begin() + 89 - 31), 70000);
     } },
    { "the whole state stating 70,000 bytes", [] (const Bytes& good) {
         auto blob = good;
         setTrailerSize (blob, 70000);
         return blob;
     } },
    { "the largest size there is", [] (const Bytes& good) {
         auto blob = good;
         setTrailerSize (blob, UINT64_MAX);
         return blob;
     } },
    { "one byte more than the blob has room for", [] (const Bytes& good) {
         auto blob = good;
         setTrailerSize (blob, good.size() - identifierSize - 16 + 1);
         return blob;
     } },
    { "a size word and the word alone", [] (const Bytes&) {
         Bytes blob (8 + identifierSize, 0);
         std::memcpy (blob.data() + 8, "JUCEPrivateData", identifierSize);
         return blob;
     } },
};

TEST_P (WrapperGuards, StateWithLyingTrailerIsRefusedAndNothingChanges)
{
    // A state that differs from the defaults.
    const auto made = run ({ "--blocks", "64", "--param", std::string (GetParam().parameter) + "=0.9@0",
                             "--get-state", file ("good.state") });
    ASSERT_TRUE (made.completed()) << made.describe();
    const auto good = readBytes (file ("good.state"));
    ASSERT_GT (good.size(), 89u);
    ASSERT_EQ (std::string (good.end() - (long) identifierSize, good.end()), "JUCEPrivateData");

    for (const auto& lie : lyingTrailers)
    {
        SCOPED_TRACE (lie.name);
        writeBytes (file ("lie.state"), lie.make (good));
        const auto r = run ({ "--set-state", file ("good.state"), "--set-state", file ("lie.state"),
                              "--blocks", "64", "--get-state", file ("after.state") });
        ASSERT_TRUE (r.completed()) << r.describe();
        EXPECT_EQ (r.nthResult ("setState", 0), "kResultOk");
        EXPECT_EQ (r.nthResult ("setState", 1), "kResultFalse") << r.output;
        EXPECT_EQ (readBytes (file ("after.state")), good) << "the refused state changed something";
    }
}

//==============================================================================
// A block longer than the maxSamplesPerBlock of setupProcessing overran the
// wrapper's scratch buffers. It is processed in pieces of the prepared size:
// the output is the same as the same input sent in those pieces.

struct LongBlocks
{
    const char* maxBlock;
    const char* blocks;
    const char* referenceMaxBlock; // the size the wrapper prepares
    const char* referenceBlocks;   // the same samples in pieces of it
    long length;
};

const LongBlocks longBlocks[] = {
    { "64", "64,8192,64", "64", "64x130", 8320 },
    { "512", "1024,512,3000", "512", "512x8,440", 4536 },
    // Buffers are prepared for at most 65536 samples, whatever the host announces.
    { "2147483647", "70000", "65536", "65536,4464", 70000 },
};

TEST_P (WrapperGuards, BlockLongerThanAnnouncedIsProcessedInAnnouncedPieces)
{
    for (const auto& c : longBlocks)
    {
        SCOPED_TRACE (std::string ("max ") + c.maxBlock + ", blocks " + c.blocks);
        const auto length = std::to_string (c.length);
        const auto r = run ({ "--max-block", c.maxBlock, "--blocks", c.blocks, "--signal", "noise:0.5",
                              "--length", length, "--out", file ("long.wav") });
        ASSERT_TRUE (r.completed()) << r.describe();
        EXPECT_EQ (r.result ("setupProcessing"), "kResultOk");
        for (int b = 0; ! r.processResult (b).empty(); ++b)
            EXPECT_EQ (r.processResult (b), "kResultOk") << "block " << b;

        const auto reference = run ({ "--max-block", c.referenceMaxBlock, "--blocks", c.referenceBlocks,
                                      "--signal", "noise:0.5", "--length", length, "--out", file ("reference.wav") });
        ASSERT_TRUE (reference.completed()) << reference.describe();

        const auto out = readFloatWav (file ("long.wav"));
        EXPECT_EQ (out.size(), 2u * (size_t) c.length);
        EXPECT_GT (peak (out), audible) << "no audio came out";
        EXPECT_TRUE (out == readFloatWav (file ("reference.wav"))) << "not the audio of announced-size blocks";
    }
}

//==============================================================================
// A negative sample or bus count reached the wrapper's copies as a huge size
// (SIGSEGV). It is refused before anything is touched, and the next block works.

struct NegativeCount
{
    const char* name;
    std::vector<std::string> args;
    bool countsSamples; // a refused negative block takes no input, an empty reference
};

TEST_P (WrapperGuards, NegativeCountIsRefusedAndTheNextBlockWorks)
{
    const NegativeCount cases[] = {
        { "numSamples -1", { "--blocks", "2048,-1,2048" }, true },
        { "numSamples -5", { "--blocks", "2048,-5,2048" }, true },
        { "numSamples INT32_MIN", { "--blocks", "2048,-2147483648,2048" }, true },
        { "numInputs -1", { "--blocks", "2048,2048,2048", "--bus-counts", "-1,1@1" }, false },
        { "numOutputs -3", { "--blocks", "2048,2048,2048", "--bus-counts", "1,-3@1" }, false },
    };
    const std::vector<std::string> common { "--max-block", "2048", "--signal", "noise:0.5", "--length", "6144" };
    auto referenceArgs = common;
    referenceArgs.insert (referenceArgs.end(), { "--blocks", "2048,2048", "--out", file ("reference.wav") });
    const auto reference = run (referenceArgs);
    ASSERT_TRUE (reference.completed()) << reference.describe();
    const auto expected = readFloatWav (file ("reference.wav"));
    ASSERT_GT (peak (expected), audible);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto args = c.args;
        args.insert (args.end(), common.begin(), common.end());
        args.insert (args.end(), { "--out", file ("out.wav") });
        const auto r = run (args);
        ASSERT_TRUE (r.completed()) << r.describe();
        EXPECT_EQ (r.processResult (0), "kResultOk");
        EXPECT_EQ (r.processResult (1), "kInvalidArgument");
        EXPECT_EQ (r.processResult (2), "kResultOk");

        const auto out = readFloatWav (file ("out.wav"));
        if (c.countsSamples)
            EXPECT_TRUE (out == expected) << "the refused block changed the audio";
        else
        {
            ASSERT_EQ (out.size(), 2u * 6144u);
            EXPECT_EQ (peak (out, 2 * 2048, 2 * 4096), 0.0) << "the refused block wrote output";
            EXPECT_GT (peak (out, 2 * 4096), audible) << "the next block gave no audio";
        }
    }
}

// setupProcessing with no block size prepared buffers for no samples (the next
// block overran them) or aborted on std::bad_alloc. It is refused; the host
// that carries on anyway is served by the previous set-up.
TEST_P (WrapperGuards, MaxBlockOfZeroOrLessIsRefused)
{
    for (const char* maxBlock : { "0", "-5", "-2147483648" })
    {
        SCOPED_TRACE (std::string ("max ") + maxBlock);
        const auto r = run ({ "--max-block", maxBlock, "--blocks", "64,4096", "--signal", "noise:0.5",
                              "--length", "4160", "--out", file ("out.wav") });
        ASSERT_TRUE (r.completed()) << r.describe();
        EXPECT_EQ (r.result ("setupProcessing"), "kInvalidArgument");
        EXPECT_EQ (r.processResult (0), "kResultOk");
        EXPECT_EQ (r.processResult (1), "kResultOk");
        EXPECT_GT (peak (readFloatWav (file ("out.wav"))), audible);
    }
}

INSTANTIATE_TEST_SUITE_P (Bundles, WrapperGuards, ::testing::ValuesIn (plugIns),
                          [] (const auto& test) { return std::string (test.param.name); });
} // namespace
