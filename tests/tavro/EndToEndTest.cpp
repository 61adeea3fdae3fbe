// SPDX-License-Identifier: GPL-3.0-or-later
// Korvale Tavro as users get it: the built VST3 bundle, loaded and driven by
// our console host in a child process.
#include "HostRunner.h"
#include "TavroTestSupport.h"
#include "support/SmallStack.h"
#include "support/StateBlob.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace tavro_test;

namespace
{
// Samples of delay the plug-in reports, by which the tests align its output; at the 48 kHz of the
// test material 1440 samples are 30 ms.
constexpr int latency = 1440;

// Gives the id the host prints for a parameter ID: JUCE's String hash of the ID with the top bit
// cleared so it stays non-negative, written in decimal.
juce::String vst3IdOf (const char* id) { return juce::String ((juce::uint32) juce::String (id).hashCode() & 0x7fffffffu); }

juce::String path (const juce::File& f) { return f.getFullPathName(); }

/** Renders input through the plug-in with extra arguments before the render. */
juce::AudioBuffer<float> render (const TempFolder& temp, const juce::File& input, const juce::StringArray& extra,
                                 const char* outputName)
{
    // The extra arguments go first, followed by --render, the input path and an output path inside
    // the temporary folder.
    juce::StringArray args (extra);
    args.addArray ({ "--render", path (input), path (fileIn (temp, outputName)) });
    const auto run = runHost (args);
    // A failed run is only an EXPECT, so the test goes on and reads back whatever the output file
    // holds; the host's output is printed with the failure.
    EXPECT_EQ (run.exitCode, 0) << run.output;
    return readWav (fileIn (temp, outputName));
}

/** Whole noisy-speech example, rendered once for the tests that need it. */
class TavroEndToEnd : public ::testing::Test
{
protected:
    // Runs once before the first test of the suite. The temporary folder must exist first because
    // the render writes default.wav into it, and every TEST_F below shares the input and the
    // rendered output.
    static void SetUpTestSuite()
    {
        temp = std::make_unique<TempFolder>();
        input = std::make_unique<juce::AudioBuffer<float>> (readWav (testDataFile ("noisy_speech_48k.wav")));
        // Setting a parameter hands the block settings to the plug-in before
        // the render's prepare, as in the renders this one is compared with.
        processed = std::make_unique<juce::AudioBuffer<float>> (
            render (*temp, testDataFile ("noisy_speech_48k.wav"), { "--set", "listen=0" }, "default.wav"));
    }
    // Drops the buffers and then the folder; destroying the TempFolder deletes it along with every
    // file the tests rendered into it.
    static void TearDownTestSuite()
    {
        processed.reset();
        input.reset();
        temp.reset();
    }

    // Channel 0 of the input shifted right by the latency, with zeros before it: delayedInput
    // (1440) is input sample 0 and delayedInput (1000) is 0.
    static float delayedInput (int n) { return n >= latency ? input->getSample (0, n - latency) : 0.0f; }

    // Static, so the one render in SetUpTestSuite serves every test of the fixture; they are null
    // outside the suite.
    static std::unique_ptr<TempFolder> temp;
    static std::unique_ptr<juce::AudioBuffer<float>> input, processed;
};

std::unique_ptr<TempFolder> TavroEndToEnd::temp;
std::unique_ptr<juce::AudioBuffer<float>> TavroEndToEnd::input, TavroEndToEnd::processed;
} // namespace

TEST (TavroHost, IdentityAndParameters)
{
    // --info prints tab-separated field and value lines and one line per parameter, which runHost
    // parses into fields and parameters.
    const auto run = runHost ({ "--info" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const std::pair<const char*, const char*> identity[] = {
        { "name", "Korvale Tavro" }, { "vendor", "Halvercoast" }, { "manufacturer-code", "Hlvc" },
        { "plugin-code", "Kvtv" },   { "category", "Fx|Restoration" }, { "version", "1.0.4" },
        { "latency", "1440" },       { "inputs", "2" }, { "outputs", "2" }, { "tail-seconds", "0.030000" },
    };
    // A missing field compares as "<missing>" instead of calling at() on an absent key, which
    // would throw.
    for (const auto& [field, expected] : identity)
        EXPECT_EQ (run.fields.count (field) ? run.fields.at (field) : juce::String ("<missing>"), expected) << field;

    struct Row
    {
        const char* id;
        const char* name;
        const char* text;
    };
    // Listed in the order the host prints the parameters: the check below goes by index, so
    // reordering the plug-in's parameters fails it.
    const Row rows[] = {
        { "dryBlend", "Dry Blend", "-40.0 dB" },       { "lowCutOn", "Low Cut", "Off" },
        { "lowCutHz", "Low Cut Frequency", "60" },     { "lowCutSlope", "Low Cut Slope", "12 dB/oct" },
        { "lowCutDepth", "Low Cut Depth", "100" },     { "sensitivity", "Sensitivity", "+0.0 dB" },
        { "bypass", "Bypass", "Off" },                 { "listen", "Listen", "Off" },
    };
    // Fatal, so the loop never reads past the end of run.parameters.
    ASSERT_EQ (run.parameters.size(), std::size (rows));
    for (size_t i = 0; i < std::size (rows); ++i)
    {
        const auto& p = run.parameters[i];
        EXPECT_EQ (p.name, rows[i].name) << i;
        EXPECT_EQ (p.vst3Id, vst3IdOf (rows[i].id)) << rows[i].id;
        EXPECT_EQ (p.text, rows[i].text) << rows[i].id;
    }
}

TEST (TavroHost, ValueTextsFollowTheValues)
{
    struct Case
    {
        const char* assignment;
        const char* name;
        const char* text;
    };
    // --set takes the normalised 0..1 value: dryBlend=1 is the top of its range and reads -10.0
    // dB, sensitivity=1 reads +18.0 dB, and lowCutSlope=1 picks the 24 dB/oct choice.
    const Case cases[] = {
        { "dryBlend=0", "Dry Blend", "Off" },          { "dryBlend=1", "Dry Blend", "-10.0 dB" },
        { "sensitivity=1", "Sensitivity", "+18.0 dB" }, { "lowCutSlope=1", "Low Cut Slope", "24 dB/oct" },
        { "lowCutOn=1", "Low Cut", "On" },
    };
    for (const auto& c : cases)
    {
        // Each case starts its own host process, so one assignment never carries into the next.
        const auto run = runHost ({ "--set", c.assignment, "--params" });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        const auto* p = run.parameter (c.name);
        ASSERT_NE (p, nullptr) << c.name;
        EXPECT_EQ (p->text, c.text) << c.assignment;
    }

    // --set-text goes through the parameter's text parsing instead: 100 for the dry blend lands on
    // the same -10.0 dB as the normalised 1 above.
    const auto text = runHost ({ "--set-text", "dryBlend=100", "--params" });
    ASSERT_NE (text.parameter ("Dry Blend"), nullptr);
    EXPECT_EQ (text.parameter ("Dry Blend")->text, "-10.0 dB");
}

TEST (TavroHost, BusLayouts)
{
    const auto run = runHost ({ "--layouts" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const std::pair<const char*, const char*> expected[] = {
        { "mono", "yes" }, { "stereo", "yes" }, { "mono-stereo", "no" }, { "stereo-mono", "no" }
    };
    // Each answer must be a whole line made of "layout", the name and yes or no, separated by tabs
    // and ended by a newline, so a last line without a newline fails.
    for (const auto& [layout, answer] : expected)
        EXPECT_TRUE (run.output.contains (juce::String ("layout\t") + layout + "\t" + answer + "\n")) << layout;
}

TEST (TavroHost, ErrorsHaveTheirExitCodes)
{
    TempFolder temp;
    struct Case
    {
        juce::StringArray args;
        int code;
    };
    // Exit codes by kind: 1 for an unknown option or a zero block size, 4 for an assignment with
    // an unknown ID, an out-of-range value or no '=', and 3 for a state or audio file that does
    // not exist.
    const Case cases[] = {
        { { "--frobnicate" }, 1 },
        { { "--blocks", "64,0" }, 1 },
        { { "--set", "noSuchParameter=0.5" }, 4 },
        { { "--set", "dryBlend=2" }, 4 },
        { { "--set", "dryBlend" }, 4 },
        { { "--render", path (fileIn (temp, "missing.wav")), path (fileIn (temp, "out.wav")) }, 3 },
        { { "--load-state", path (fileIn (temp, "missing.state")) }, 3 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (runHost (c.args).exitCode, c.code) << c.args.joinIntoString (" ");

    // The host on a folder without a plug-in, in place of the bundle.
    const auto run = kvtest::runHost (folderOf (temp), {});
    // Code 2 is for a plug-in that cannot be loaded: here the host is pointed at the empty
    // temporary folder instead of the bundle.
    EXPECT_EQ (run.exitCode, 2) << "a folder without a plug-in\n" << run.output;
}

TEST_F (TavroEndToEnd, LatencyMeasuredOnTheAudio)
{
    // speechRegion gives the first and last sample of speech in the test material; only the start
    // is needed here.
    const auto [first, last] = speechRegion();
    juce::ignoreUnused (last);
    // A two-second window at 48 kHz starting at the speech, searched over lags up to 3000 samples,
    // about twice the latency.
    constexpr int window = 96000, maxLag = 3000;
    // Fatal, so the lagged reads of the processed buffer stay inside it.
    ASSERT_GE (processed->getNumSamples(), first + window + maxLag);
    // The input and the output are compared from the same start, so the lag found must equal the
    // reported latency exactly.
    EXPECT_EQ (bestLag (input->getReadPointer (0, first), processed->getReadPointer (0, first), window, maxLag), latency);
}

TEST_F (TavroEndToEnd, NoiseRemovedAndSpeechLevelKept)
{
    const auto [first, last] = speechRegion();
    const auto clean = readWav (testDataFile ("clean_speech_48k.wav"));

    // Noise-only lead-in, after the suppressor has settled (0.1 s).
    const int from = 4800, to = first;
    // The noise is measured on the input from 0.1 s up to the speech, and on the output over the
    // same span moved by the latency; it must drop by more than 30 dB.
    const double noiseIn = rmsDb (*input, 0, from, to);
    const double noiseOut = rmsDb (*processed, 0, from + latency, to + latency);
    EXPECT_LT (noiseOut, noiseIn - 30.0) << "noise in " << noiseIn << " dB, out " << noiseOut << " dB";

    // The speech level is judged against the clean recording, not the noisy input, and must come
    // within 1 dB of it.
    const double speechClean = rmsDb (clean, 0, first, last);
    const double speechOut = rmsDb (*processed, 0, first + latency, last + latency);
    EXPECT_NEAR (speechOut, speechClean, 1.0);
    // RecordProperty puts the measured figures into the test report, rounded to one and two
    // decimals.
    RecordProperty ("noiseReductionDb", juce::String (noiseIn - noiseOut, 1).toStdString());
    RecordProperty ("speechLevelChangeDb", juce::String (speechOut - speechClean, 2).toStdString());
}

TEST_F (TavroEndToEnd, BypassGivesTheDelayedInput)
{
    // A separate render with only bypass set, written to its own file so the shared render is left
    // alone.
    const auto bypassed = render (*temp, testDataFile ("noisy_speech_48k.wav"), { "--set", "bypass=1" }, "bypass.wav");
    // The output keeps the input's length, so the delayed tail is cut off rather than appended.
    ASSERT_EQ (bypassed.getNumSamples(), input->getNumSamples());
    int mismatches = 0;
    // The first 480 samples are left out; from there every sample must equal the delayed input bit
    // for bit, not just closely.
    for (int n = 480; n < bypassed.getNumSamples(); ++n)
        mismatches += bypassed.getSample (0, n) != delayedInput (n);
    EXPECT_EQ (mismatches, 0);
}

TEST_F (TavroEndToEnd, ListenGivesWhatIsRemoved)
{
    // Listen must output what the suppressor takes away: the delayed input minus the shared
    // render, compared bit for bit from sample 720 on.
    const auto listening = render (*temp, testDataFile ("noisy_speech_48k.wav"), { "--set", "listen=1" }, "listen.wav");
    // Both renders must have the same length for the sample-by-sample subtraction.
    ASSERT_EQ (listening.getNumSamples(), processed->getNumSamples());
    int mismatches = 0;
    for (int n = 720; n < listening.getNumSamples(); ++n)
        mismatches += listening.getSample (0, n) != delayedInput (n) - processed->getSample (0, n);
    EXPECT_EQ (mismatches, 0);
}

TEST_F (TavroEndToEnd, BlockSizesDoNotChangeTheOutput)
{
    // Three seconds of stereo with different material on each side.
    const auto [first, last] = speechRegion();
    juce::ignoreUnused (last);
    const int length = 3 * 48000;
    juce::AudioBuffer<float> stereo (2, length);
    // The left channel starts half a second before the speech and the right one a second after its
    // start, so each side carries different material.
    stereo.copyFrom (0, 0, *input, 0, first - 24000, length);
    stereo.copyFrom (1, 0, *input, 0, first + 48000, length);
    const auto clip = fileIn (*temp, "stereo.wav");
    writeWav (clip, stereo, 48000.0);

    // 64-sample blocks give the reference; every other block setting must reproduce it bit for bit
    // on both channels.
    const auto reference = render (*temp, clip, { "--layout", "stereo", "--blocks", "64" }, "blocks64.wav");
    ASSERT_EQ (reference.getNumChannels(), 2);
    ASSERT_EQ (reference.getNumSamples(), length);
    // Fixed sizes above and below the reference, then a list of mixed sizes ranging from 1 to
    // 4096.
    for (const char* blocks : { "1500", "2048", "1,333,2048,17,4096" })
    {
        // Each pass overwrites blocks.wav, which is read back before the next pass starts.
        const auto other = render (*temp, clip, { "--layout", "stereo", "--blocks", blocks }, "blocks.wav");
        ASSERT_EQ (other.getNumSamples(), length);
        int mismatches = 0;
        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < length; ++n)
                mismatches += other.getSample (c, n) != reference.getSample (c, n);
        EXPECT_EQ (mismatches, 0) << "blocks " << blocks;
    }
}

TEST (TavroHost, StateSurvivesARestore)
{
    TempFolder temp;
    // Sets all eight parameters away from their defaults, some by normalised value and some by
    // text, then prints them and saves both the host's state file and the plug-in's raw blob.
    const auto saved = runHost ({ "--set", "bypass=1", "--set", "listen=1", "--set", "dryBlend=0.7", "--set", "lowCutOn=1",
                                  "--set-text", "lowCutHz=45", "--set", "lowCutSlope=1", "--set-text", "lowCutDepth=30",
                                  "--set-text", "sensitivity=12", "--params", "--save-state", path (fileIn (temp, "host.state")),
                                  "--save-raw-state", path (fileIn (temp, "plugin.state")) });
    ASSERT_EQ (saved.exitCode, 0) << saved.output;

    // The plug-in's own blob: one "STATE" element with "bypass" and the six parameters.
    juce::MemoryBlock raw;
    // The raw blob must be readable with getXmlFromBinary; a failed read or a null result stops
    // the test.
    ASSERT_TRUE (fileIn (temp, "plugin.state").loadFileAsData (raw));
    auto xml = juce::AudioProcessor::getXmlFromBinary (raw.getData(), (int) raw.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "STATE");
    EXPECT_EQ (xml->getStringAttribute ("bypass"), "1");
    // Listen is not stored: the blob carries bypass as an attribute and only the six other
    // parameters as children.
    EXPECT_FALSE (xml->hasAttribute ("listen"));
    EXPECT_EQ (xml->getNumChildElements(), 6);

    // Each form of the state is loaded by a fresh host process, so nothing but the file can carry
    // the settings across.
    for (const char* load : { "--load-state", "--load-raw-state" })
    {
        const auto restored = runHost ({ load, path (fileIn (temp, juce::String (load) == "--load-state" ? "host.state" : "plugin.state")),
                                         "--params" });
        ASSERT_EQ (restored.exitCode, 0) << restored.output;
        ASSERT_EQ (restored.parameters.size(), saved.parameters.size());
        // Only the first six parameters, the ones stored as children, must match in value and
        // text; bypass and listen are checked by name below.
        for (size_t i = 0; i < 6; ++i)
        {
            EXPECT_EQ (restored.parameters[i].text, saved.parameters[i].text) << saved.parameters[i].name;
            EXPECT_FLOAT_EQ (restored.parameters[i].value, saved.parameters[i].value) << saved.parameters[i].name;
        }
        EXPECT_EQ (restored.parameter ("Bypass")->text, "On") << load;
        // Listen was on when saved but comes back off, since the state does not carry it.
        EXPECT_EQ (restored.parameter ("Listen")->text, "Off") << load;
    }
}

TEST (TavroHost, UnreadableStateChangesNothing)
{
    TempFolder temp;

    // A well-formed blob whose root is not STATE, though it carries a bypass attribute and a dry
    // blend value.
    juce::XmlElement other ("OTHER");
    other.setAttribute ("bypass", 1);
    auto* param = other.createNewChildElement ("PARAM");
    param->setAttribute ("id", "dryBlend");
    param->setAttribute ("value", 90.0);
    juce::MemoryBlock otherRoot;
    juce::AudioProcessor::copyXmlToBinary (other, otherRoot);

    // A valid STATE blob cut to half its size, so the XML cannot be read whole.
    juce::XmlElement state ("STATE");
    state.setAttribute ("bypass", 1);
    state.addChildElement (new juce::XmlElement (*param));
    juce::MemoryBlock truncated;
    juce::AudioProcessor::copyXmlToBinary (state, truncated);
    truncated.setSize (truncated.getSize() / 2);

    // 777 bytes from a fixed seed, so every run tries the same bytes.
    juce::MemoryBlock randomBytes (777);
    juce::Random random (42);
    for (size_t i = 0; i < randomBytes.getSize(); ++i)
        randomBytes[i] = (char) random.nextInt (256);

    // Nested 30,000 deep (210 kB): took the host down inside JUCE's parser.
    // Nested 65 deep: within the size bound, one level too deep.
    const auto deep = kvtest::stateBlob (kvtest::deepState ({}, 30000));
    const auto paramText = param->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    // The same PARAM line, which on its own would set the dry blend, wrapped in 64 levels of
    // nesting.
    const auto tooDeep = kvtest::stateBlob (kvtest::deepState (paramText, 64));
    // Nested 3,800 deep in the three-byte forms of '<', '/' and '>' (64,615
    // bytes): took a host down on a 1 MiB stack.
    const auto overlongDeep = kvtest::stateBlob ("<STATE>" + kvtest::overlongNesting (3800) + "</STATE>");

    // Each name is also the name of the file the blob is written to.
    const std::pair<const char*, const juce::MemoryBlock*> blobs[] = {
        { "other-root", &otherRoot }, { "truncated", &truncated }, { "random", &randomBytes },
        { "nested-30000", &deep }, { "nested-65", &tooDeep }, { "overlong-nested-3800", &overlongDeep }
    };
    // The host on the stack many hosts give the threads that load state.
    const kvtest::SmallStackForChildProcesses smallStack;
    // The small-stack object stays alive across the whole loop, so every host started here gets
    // it.
    for (const auto& [name, blob] : blobs)
    {
        const auto file = fileIn (temp, name);
        ASSERT_TRUE (file.replaceWithData (blob->getData(), blob->getSize()));
        // listen=1 and sensitivity=0.5 are set before the load, so a rejected blob must leave them
        // in place: sensitivity 0.5 reads +9.0 dB and listen stays on.
        const auto run = runHost ({ "--set", "listen=1", "--set", "sensitivity=0.5", "--load-raw-state", path (file), "--params" });
        // Exit code 0 means the host survived the blob rather than crashing.
        ASSERT_EQ (run.exitCode, 0) << name << "\n" << run.output;
        ASSERT_EQ (run.parameters.size(), 8u) << name;
        // Dry blend and bypass keep their defaults, so no value from any of the blobs, not even
        // the bypass attribute in the foreign or truncated one, got through.
        EXPECT_EQ (run.parameter ("Dry Blend")->text, "-40.0 dB") << name;
        EXPECT_EQ (run.parameter ("Sensitivity")->text, "+9.0 dB") << name;
        EXPECT_EQ (run.parameter ("Bypass")->text, "Off") << name;
        EXPECT_EQ (run.parameter ("Listen")->text, "On") << name;
    }
}
