// SPDX-License-Identifier: GPL-3.0-or-later
// Parameter values and sample rates no sane host sends, through the VST3
// interfaces of the built bundles (korvale-rawhost): a NaN in the input
// parameter queue used to turn the Expander's output into NaN for good and
// Tavro's while it was set; a sample rate of 1e9 Hz or more hung Tavro's
// set-up or ended it in std::bad_alloc.

#include "support/RateCases.h"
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

struct PlugIn
{
    const char* name;
    const char* bundle;
    const char* signal;                  // quiet enough for the plug-in to act on it
    std::vector<std::string> setUp;      // --param points every run starts with
    std::vector<const char*> parameters; // the titles the controller lists
};

void PrintTo (const PlugIn& p, std::ostream* out) { *out << p.name; }

const PlugIn plugIns[] = {
    { "Tavro", KORVALE_TAVRO_BUNDLE, "noise:0.1", { "Low Cut=1@0" },
      { "Dry Blend", "Low Cut", "Low Cut Frequency", "Low Cut Slope", "Low Cut Depth", "Sensitivity", "Bypass", "Listen" } },
    { "Expander", KORVALE_EXPANDER_BUNDLE, "noise:0.003", {},
      { "Threshold", "Ratio", "Range", "Attack", "Hold", "Release", "Knee", "Detector Low Cut",
        "Detector Low Cut Frequency", "Stereo Link", "Bypass", "Listen" } },
};

/** The first sample that is not finite, or -1. */
long firstNonFinite (const std::vector<float>& x)
{
    for (size_t i = 0; i < x.size(); ++i)
        if (! std::isfinite (x[i]))
            return (long) i;
    return -1;
}

class HostValues : public ::testing::TestWithParam<PlugIn>
{
protected:
    void SetUp() override { ASSERT_FALSE (scratch.path.empty()) << "no temporary folder"; }

    /** One run of 48000 samples in blocks of 512 with the plug-in's set-up
        points and these; the output's samples (empty if the run failed). */
    std::vector<float> render (std::vector<std::string> args)
    {
        const auto out = (scratch.path / "out.wav").string();
        args.insert (args.end(), { "--max-block", "512", "--signal", GetParam().signal, "--length", "48000", "--out", out });
        for (const auto& point : GetParam().setUp)
            args.insert (args.end(), { "--param", point });
        const auto r = kvtest::runRawHost (GetParam().bundle, args);
        EXPECT_TRUE (r.completed()) << r.describe();
        EXPECT_EQ (r.result ("setupProcessing"), "kResultOk") << r.describe();
        return r.completed() ? readFloatWav (out) : std::vector<float> {};
    }

    kvtest::TempFolder scratch { "korvale-hostvalues" };
};

// Every parameter gets a NaN, an infinity (or 1e300) in the queue of block 20,
// then 0.5 in block 60. A value that is not a number changes nothing: the
// output is the run's with 0.5 alone, finite throughout, and so is the state
// the host saves afterwards. 1e300 is a number out of range and acts as 1.
TEST_P (HostValues, ParameterValueThatIsNotANumberChangesNothing)
{
    for (const char* title : GetParam().parameters)
    {
        SCOPED_TRACE (title);
        const auto back = std::string (title) + "=0.5@60";
        const auto reference = render ({ "--param", back, "--get-state", (scratch.path / "reference.state").string() });
        ASSERT_EQ (reference.size(), 2u * 48000u);
        EXPECT_EQ (firstNonFinite (reference), -1);
        const auto referenceState = readBytes (scratch.path / "reference.state");
        ASSERT_FALSE (referenceState.empty());

        for (const char* bad : { "nan", "inf", "-inf" })
        {
            SCOPED_TRACE (bad);
            const auto out = render ({ "--param", std::string (title) + "=" + bad + "@20", "--param", back,
                                       "--get-state", (scratch.path / "out.state").string() });
            EXPECT_EQ (firstNonFinite (out), -1) << "a sample is not finite";
            EXPECT_TRUE (out == reference) << "the value changed the output";
            EXPECT_TRUE (readBytes (scratch.path / "out.state") == referenceState) << "the value reached the saved state";
        }

        const auto huge = render ({ "--param", std::string (title) + "=1e300@20", "--param", back });
        EXPECT_TRUE (huge == render ({ "--param", std::string (title) + "=1@20", "--param", back }))
            << "1e300 does not act as 1";
    }
}

// Rates the plug-ins cannot serve run as 48 kHz: the set-up returns (it used
// to hang or abort) and the output is what 48 kHz gives. That takes in a rate
// of 1000 Hz or less, an unset one (0) and a denormal too: the Expander used
// to run those as given. A rate just above 1000 Hz runs as given, finite.
TEST_P (HostValues, RateItCannotServeRunsAs48kHz)
{
    const auto at48k = render ({ "--rate", "48000" });
    ASSERT_EQ (at48k.size(), 2u * 48000u);
    for (const auto& c : kvtest::rateCases())
    {
        SCOPED_TRACE ("rate " + c.text());
        const auto out = render ({ "--rate", c.text() });
        ASSERT_EQ (out.size(), at48k.size());
        EXPECT_EQ (firstNonFinite (out), -1);
        if (c.runsAs48k)
            EXPECT_TRUE (out == at48k) << "not what 48 kHz gives";
        else
            EXPECT_FALSE (out == at48k) << "runs as 48 kHz";
    }
}

INSTANTIATE_TEST_SUITE_P (Bundles, HostValues, ::testing::ValuesIn (plugIns),
                          [] (const auto& test) { return std::string (test.param.name); });
} // namespace
