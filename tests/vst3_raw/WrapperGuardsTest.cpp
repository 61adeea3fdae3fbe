// SPDX-License-Identifier: GPL-3.0-or-later
// JUCE's VST3 wrapper as our bundles carry it (cmake/patches/juce_VST3_Wrapper.patch),
// driven through korvale-rawhost with what a careless or hostile host sends: a
// state whose JUCEPrivateData trailer lies, that is cut short or not the
// plug-in's, or that comes in short reads or stops part-way, edits
// that are not numbers, blocks longer than the announced maximum (with
// automation inside), negative counts, null bus arrays, no or an absurd maximum
// block size. Each case used to crash the host, read past a buffer or lose the
// user's settings.

#include "support/RawHostRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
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

/** A parameter as the controller lists it (korvale-rawhost --list-params). */
struct Listed
{
    std::string id, title;
    double defaultValue;
};

std::vector<Listed> listParameters (const kvtest::RawHostRun& r)
{
    std::vector<Listed> listed;
    std::istringstream lines (r.output);
    for (std::string line; std::getline (lines, line);)
        if (line.rfind ("param ", 0) == 0)
        {
            std::istringstream fields (line.substr (6));
            Listed p;
            std::getline (fields, p.id, '\t');
            std::getline (fields, p.title, '\t');
            fields >> p.defaultValue;
            listed.push_back (p);
        }
    return listed;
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

    /** A state with the plug-in's own parameter moved away from its default, as a user leaves it. */
    Bytes userState()
    {
        const auto made = run ({ "--blocks", "64", "--param", std::string (GetParam().parameter) + "=0.9@0",
                                 "--get-state", file ("user.state") });
        EXPECT_TRUE (made.completed()) << made.describe();
        return readBytes (file ("user.state"));
    }

    /** Every parameter the controller lists. */
    std::vector<Listed> listedParameters() const
    {
        const auto listing = run ({ "--list-params", "--blocks", "0" });
        EXPECT_TRUE (listing.completed()) << listing.describe();
        return listParameters (listing);
    }

    kvtest::TempFolder scratch { "korvale-wrapper" };
};

//==============================================================================
// A state ending in "JUCEPrivateData" carries, before that word, the size of
// the wrapper's private data. A size larger than the blob can hold made the
// wrapper's arithmetic wrap round and hand the plug-in a length past the end
// (or a negative one). A state the plug-in does not take (cut short, another
// root element, nothing before the trailer) left its settings as they were
// while the host heard kResultOk, as though the project's settings were back.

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

/** bytes with every root tag "<STATE" / "</STATE" named "<OTHER" / "</OTHER" (the same length:
    the blob's own sizes still hold). */
Bytes withOtherRoot (Bytes bytes)
{
    for (const std::string tag : { "<STATE", "</STATE" })
    {
        auto renamed = tag.substr (0, tag.size() - 5) + "OTHER";
        for (auto at = std::search (bytes.begin(), bytes.end(), tag.begin(), tag.end()); at != bytes.end();
             at = std::search (at, bytes.end(), tag.begin(), tag.end()))
            at = std::copy (renamed.begin(), renamed.end(), at);
    }
    return bytes;
}

struct RefusedState
{
    const char* name;
    Bytes (*make) (const Bytes& good);
};

const RefusedState refusedStates[] = {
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
    // Refused by the plug-in, which the wrapper asks (kv::StateTakenQuery).
    { "the first 200 bytes of the state", [] (const Bytes& good) { return Bytes (good.begin(), good.begin() + 200); } },
    { "the state with another root element", [] (const Bytes& good) {
         auto blob = withOtherRoot (good);
         EXPECT_NE (blob, good) << "no root element \"STATE\"";
         return blob;
     } },
    { "the trailer alone, nothing for the plug-in", [] (const Bytes&) { return withTrailer ({}, 0); } },
};

TEST_P (WrapperGuards, StateDamagedOrNotTakenIsRefusedAndNothingChanges)
{
    const auto good = userState();
    ASSERT_GT (good.size(), 200u);
    ASSERT_EQ (std::string (good.end() - (long) identifierSize, good.end()), "JUCEPrivateData");

    for (const auto& refused : refusedStates)
    {
        SCOPED_TRACE (refused.name);
        writeBytes (file ("refused.state"), refused.make (good));
        const auto r = run ({ "--set-state", file ("user.state"), "--set-state", file ("refused.state"),
                              "--blocks", "64", "--get-state", file ("after.state") });
        ASSERT_TRUE (r.completed()) << r.describe();
        EXPECT_EQ (r.nthResult ("setState", 0), "kResultOk");
        EXPECT_EQ (r.nthResult ("setState", 1), "kResultFalse") << r.output;
        EXPECT_EQ (readBytes (file ("after.state")), good) << "the refused state changed something";
    }
}

//==============================================================================
// Edits through the controller (IEditController::setParamNormalized), as a
// host's generic editor or automation lane makes them. A value that is not a
// number reached the parameter, the saved state and what the host reads back;
// on JUCE's program parameter it was cast to a program number (undefined: the
// first factory program was loaded over the user's settings).

TEST_P (WrapperGuards, EditThatIsNotANumberChangesNothing)
{
    const auto parameters = listedParameters();
    ASSERT_GE (parameters.size(), 8u) << "the controller lists too few parameters";

    // The user's own edit, then every parameter handed NaN and both infinities.
    const std::string userEdit = std::string (GetParam().parameter) + "=0.9";
    const auto reference = run ({ "--edit", userEdit, "--blocks", "64", "--get-state", file ("reference.state") });
    ASSERT_TRUE (reference.completed()) << reference.describe();
    std::vector<std::string> args { "--edit", userEdit };
    std::vector<const Listed*> edited;
    for (const auto& p : parameters)
        for (const char* value : { "nan", "inf", "-inf" })
        {
            args.insert (args.end(), { "--edit", "#" + p.id + "=" + value });
            edited.push_back (&p);
        }
    args.insert (args.end(), { "--blocks", "64", "--get-state", file ("after.state") });
    const auto r = run (args);
    ASSERT_TRUE (r.completed()) << r.describe();

    EXPECT_EQ (readBytes (file ("after.state")), readBytes (file ("reference.state")))
        << "an edit that is not a number changed the saved state";
    for (size_t i = 0; i < edited.size(); ++i)
    {
        SCOPED_TRACE (edited[i]->title);
        const auto readBack = std::strtod (r.nthResult ("getParamNormalized", (int) i + 1).c_str(), nullptr);
        const auto before = edited[i]->title == GetParam().parameter ? 0.9 : edited[i]->defaultValue;
        EXPECT_NEAR (readBack, before, 1.0e-5) << "the host reads back something else than the value it had";
    }
}

// A finite value out of range acts as the end of the range it lies beyond, on
// every parameter, the program included.
TEST_P (WrapperGuards, EditOutOfRangeActsAsTheNearestEnd)
{
    const auto parameters = listedParameters();
    ASSERT_GE (parameters.size(), 8u) << "the controller lists too few parameters";

    const auto editAll = [&] (const std::string& value, const char* stateFile)
    {
        std::vector<std::string> args;
        for (const auto& p : parameters)
            args.insert (args.end(), { "--edit", "#" + p.id + "=" + value });
        args.insert (args.end(), { "--blocks", "64", "--get-state", file (stateFile) });
        const auto r = run (args);
        EXPECT_TRUE (r.completed()) << r.describe();
        return std::make_pair (r, readBytes (file (stateFile)));
    };

    for (const auto& [value, actsAs] : { std::pair { "2", "1" }, { "1e300", "1" }, { "-1", "0" }, { "-1e300", "0" } })
    {
        SCOPED_TRACE (std::string (value) + " acts as " + actsAs);
        const auto [out, outState] = editAll (value, "out.state");
        const auto [end, endState] = editAll (actsAs, "end.state");
        EXPECT_EQ (outState, endState);
        for (size_t i = 0; i < parameters.size(); ++i)
            EXPECT_EQ (out.nthResult ("getParamNormalized", (int) i), end.nthResult ("getParamNormalized", (int) i))
                << parameters[i].title;
    }
}

//==============================================================================
// IBStream::read may hand over fewer bytes than asked. JUCE read each chunk
// into the start of its buffer, so the plug-in got the last chunk and
// uninitialised bytes, kept its defaults and the host heard kResultOk. The
// state is read whole, however the stream hands it over; a stream that fails
// refuses it and nothing changes. A stream that stops part-way (a read handing
// over nothing, or kResultFalse, taken for the end) hands over a state cut
// short, which the plug-in does not take: refused too, not kResultOk.

struct StreamCase
{
    const char* name;
    const char* stream; // korvale-rawhost --stream
    bool restores;      // else: refused, kResultFalse
};

const StreamCase streamCases[] = {
    { "one byte per read", "reads=1", true },
    { "seven bytes per read", "reads=7", true },
    { "a hundred bytes per read", "reads=100", true },
    { "not sizeable, seven bytes per read", "plain,reads=7", true },
    { "stating 1000 bytes more than it holds", "size=+1000,reads=7", true },
    { "stating 20 bytes fewer than it holds", "size=-20,reads=7", true },
    { "stating a negative size", "size=-100000", true },
    { "answering kResultFalse at the end", "end=false,reads=7", true },
    { "failing at its first read", "fail-at=0", false },
    { "failing after 100 bytes", "fail-at=100,reads=50", false },
    { "handing over nothing with kResultOk after 200 bytes", "stop-at=200,reads=7", false },
    { "answering kResultFalse with the bytes up to 200", "stop-at=200:false,reads=7", false },
    { "answering kResultFalse with nothing after 203 bytes", "stop-at=203:false,reads=7", false },
};

TEST_P (WrapperGuards, StateInShortReadsIsRestoredWholeOrRefused)
{
    const auto user = userState();
    ASSERT_GT (user.size(), 210u);
    const auto defaults = run ({ "--blocks", "64", "--get-state", file ("defaults.state") });
    ASSERT_TRUE (defaults.completed()) << defaults.describe();
    ASSERT_NE (readBytes (file ("defaults.state")), user) << "the user's state is the default one";

    for (const auto& c : streamCases)
    {
        SCOPED_TRACE (c.name);
        // Restored over the defaults; refused after the defaults were loaded plainly.
        const auto r = run ({ "--set-state", file ("defaults.state"), "--stream", c.stream, "--set-state", file ("user.state"),
                              "--blocks", "64", "--get-state", file ("after.state") });
        ASSERT_TRUE (r.completed()) << r.describe();
        EXPECT_EQ (r.nthResult ("setState", 1), c.restores ? "kResultOk" : "kResultFalse") << r.output;
        EXPECT_EQ (readBytes (file ("after.state")), c.restores ? user : readBytes (file ("defaults.state")));
    }
}

//==============================================================================
// A block longer than the maxSamplesPerBlock of setupProcessing overran the
// wrapper's scratch buffers. It is processed in pieces of the prepared size:
// the output is the same as the same input and automation sent in those
// pieces. (An automation point inside the long block acted from its first
// sample.)

struct LongBlocks
{
    const char* maxBlock;
    const char* blocks;
    const char* point;             // where an automation point lies: @BLOCK+OFFSET
    const char* referenceMaxBlock; // the size the wrapper prepares
    const char* referenceBlocks;   // the same samples in pieces of it
    const char* referencePoint;    // the same point in those pieces
    long length;
};

const LongBlocks longBlocks[] = {
    { "64", "64,8192,64", "@1+4000", "64", "64x130", "@63+32", 8320 },
    { "512", "1024,512,3000", "@2+2000", "512", "512x8,440", "@6+464", 4536 },
    // Buffers are prepared for at most 65536 samples, whatever the host announces.
    { "2147483647", "70000", "@0+66000", "65536", "65536,4464", "@1+464", 70000 },
};

TEST_P (WrapperGuards, BlockLongerThanAnnouncedIsProcessedInAnnouncedPieces)
{
    for (const auto& c : longBlocks)
    {
        SCOPED_TRACE (std::string ("max ") + c.maxBlock + ", blocks " + c.blocks);
        const auto length = std::to_string (c.length);
        // Listen: heard from its point on in both plug-ins (loud noise passes the Expander
        // unchanged, bypassed or not, and its hold would keep a threshold change silent for
        // longer than these blocks last).
        const std::string edit = "Listen=1";
        const auto r = run ({ "--max-block", c.maxBlock, "--blocks", c.blocks, "--signal", "noise:0.5",
                              "--length", length, "--param", edit + c.point, "--out", file ("long.wav") });
        ASSERT_TRUE (r.completed()) << r.describe();
        EXPECT_EQ (r.result ("setupProcessing"), "kResultOk");
        for (int b = 0; ! r.processResult (b).empty(); ++b)
            EXPECT_EQ (r.processResult (b), "kResultOk") << "block " << b;

        const auto referenceRun = [&] (std::vector<std::string> extra, const char* wav)
        {
            std::vector<std::string> args { "--max-block", c.referenceMaxBlock, "--blocks", c.referenceBlocks,
                                            "--signal", "noise:0.5", "--length", length, "--out", file (wav) };
            args.insert (args.end(), extra.begin(), extra.end());
            const auto ran = run (args);
            EXPECT_TRUE (ran.completed()) << ran.describe();
            return readFloatWav (file (wav));
        };
        const auto reference = referenceRun ({ "--param", edit + c.referencePoint }, "reference.wav");
        ASSERT_FALSE (reference == referenceRun ({}, "unautomated.wav")) << "the automation point changes nothing";

        const auto out = readFloatWav (file ("long.wav"));
        EXPECT_EQ (out.size(), 2u * (size_t) c.length);
        EXPECT_GT (peak (out), audible) << "no audio came out";
        EXPECT_TRUE (out == reference) << "not the audio of announced-size blocks";
    }
}

//==============================================================================
// A negative sample or bus count reached the wrapper's copies as a huge size,
// and a null bus array with a count of 1 was read from (SIGSEGV, in blocks of
// any size, 0 included). It is refused before anything is touched, whether
// the block goes whole or in pieces, and the next block works.

struct WrongCount
{
    const char* name;
    std::vector<std::string> args;
    long refusedLength; // what the refused block adds to the output (0: nothing, an empty reference)
};

TEST_P (WrapperGuards, WrongCountOrBusArrayIsRefusedAndTheNextBlockWorks)
{
    const WrongCount cases[] = {
        { "numSamples -1", { "--blocks", "2048,-1,2048" }, 0 },
        { "numSamples -5", { "--blocks", "2048,-5,2048" }, 0 },
        { "numSamples INT32_MIN", { "--blocks", "2048,-2147483648,2048" }, 0 },
        { "numInputs -1", { "--blocks", "2048,2048,2048", "--bus-counts", "-1,1@1" }, 2048 },
        { "numOutputs -3", { "--blocks", "2048,2048,2048", "--bus-counts", "1,-3@1" }, 2048 },
        { "no inputs array, 0 samples", { "--blocks", "2048,0,2048", "--null-buses", "in@1" }, 0 },
        { "no outputs array, 0 samples", { "--blocks", "2048,0,2048", "--null-buses", "out@1" }, 0 },
        { "no inputs array", { "--blocks", "2048,64,2048", "--null-buses", "in@1" }, 64 },
        { "no outputs array", { "--blocks", "2048,2048,2048", "--null-buses", "out@1" }, 2048 },
        { "neither array", { "--blocks", "2048,2048,2048", "--null-buses", "both@1" }, 2048 },
        { "no inputs array, longer than announced", { "--blocks", "2048,4096,2048", "--null-buses", "in@1" }, 4096 },
        { "no outputs array, longer than announced", { "--blocks", "2048,4096,2048", "--null-buses", "out@1" }, 4096 },
    };
    const std::vector<std::string> common { "--max-block", "2048", "--signal", "noise:0.5", "--length", "8192" };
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
        if (c.refusedLength == 0)
            EXPECT_TRUE (out == expected) << "the refused block changed the audio";
        else
        {
            const auto refusedEnd = 2u * (2048u + (size_t) c.refusedLength);
            ASSERT_EQ (out.size(), refusedEnd + 2u * 2048u);
            EXPECT_EQ (peak (out, 2 * 2048, refusedEnd), 0.0) << "the refused block wrote output";
            EXPECT_GT (peak (out, refusedEnd), audible) << "the next block gave no audio";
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
