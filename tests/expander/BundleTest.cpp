// SPDX-License-Identifier: GPL-3.0-or-later
// The built VST3, loaded by the project's console host in its own process.
#include "ExpanderTestSupport.h"
#include "support/HostRunner.h"
#include "support/SignalBursts.h"
#include "support/SmallStack.h"
#include "support/StateBlob.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdlib>

namespace
{
juce::File bundle() { return juce::File (KORVALE_EXPANDER_BINARY_DIR).getParentDirectory().getParentDirectory(); }

using kvtest::parameterLines;

kvtest::HostRun runHost (const juce::StringArray& actions) { return kvtest::runHost (bundle(), actions); }

void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (file.createOutputStream().release(), 48000.0, (unsigned) audio.getNumChannels(), 32, {}, 0));
    ASSERT_NE (writer, nullptr);
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

juce::AudioBuffer<float> readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

// Half a second of loud noise, then a second and a half at about -60 dBFS.
juce::AudioBuffer<float> loudThenQuiet()
{
    juce::AudioBuffer<float> b (2, 96000);
    juce::Random r (11);
    for (int i = 0; i < b.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
            b.setSample (c, i, (i < 24000 ? 0.3f : 0.001f) * (2.0f * r.nextFloat() - 1.0f));
    return b;
}

float rmsDb (const juce::AudioBuffer<float>& b, int start, int length)
{
    return juce::Decibels::gainToDecibels (b.getRMSLevel (0, start, length), -200.0f);
}
} // namespace

class ExpanderBundleTest : public ExpanderFixture
{
protected:
    ExpanderBundleTest()
    {
        // The plug-in in the host process keeps its presets below this folder.
        ::setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);
        korvale::UserPresets::setPresetsFolderOverride (folder.getChildFile ("Halvercoast/Korvale/Presets"));
    }
    ~ExpanderBundleTest() override { ::unsetenv ("XDG_CONFIG_HOME"); }

    juce::String path (const char* name) const { return folder.getChildFile (name).getFullPathName(); }
};

TEST_F (ExpanderBundleTest, Identity)
{
    ASSERT_TRUE (bundle().isDirectory()) << bundle().getFullPathName();
    const auto run = runHost ({ "--info" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    for (auto* line : { "name\tKorvale Expander", "vendor\tHalvercoast", "manufacturer-code\tHlvc", "plugin-code\tKvex",
                        "category\tFx|Dynamics", "version\t1.0.0", "latency\t0", "inputs\t2", "outputs\t2" })
        EXPECT_TRUE (run.output.contains (line)) << line << "\n" << run.output;
}

TEST_F (ExpanderBundleTest, ExpansionOffPassesTheSignalUnchanged)
{
    writeWav (folder.getChildFile ("in.wav"), loudThenQuiet());
    // Ratio 1 (normalised 0), then range 0 in a second run; irregular blocks.
    for (auto* setting : { "ratio=0", "range=0" })
    {
        const auto run = runHost ({ "--blocks", "64,480,1031", "--set", setting, "--render", path ("in.wav"), path ("out.wav") });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        const auto in = readWav (folder.getChildFile ("in.wav"));
        const auto out = readWav (folder.getChildFile ("out.wav"));
        ASSERT_EQ (out.getNumSamples(), in.getNumSamples());
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < in.getNumSamples(); ++i)
                ASSERT_EQ (out.getSample (c, i), in.getSample (c, i)) << setting << " channel " << c << " sample " << i;
    }
}

TEST_F (ExpanderBundleTest, QuietPassageIsTurnedDownWithZeroLatency)
{
    const auto input = loudThenQuiet();
    writeWav (folder.getChildFile ("in.wav"), input);
    const auto run = runHost ({ "--render", path ("in.wav"), path ("out.wav") });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto out = readWav (folder.getChildFile ("out.wav"));
    ASSERT_EQ (out.getNumSamples(), input.getNumSamples());

    // Loud part: unity gain, sample-aligned (no latency).
    for (int i = 0; i < 20000; ++i)
        ASSERT_EQ (out.getSample (0, i), input.getSample (0, i)) << i;
    // Quiet part, after hold and release: the full 12 dB range.
    EXPECT_NEAR (rmsDb (out, 72000, 24000) - rmsDb (input, 72000, 24000), -12.0f, 0.05f);
}

TEST_F (ExpanderBundleTest, BadInputIsSilenceAndLeavesNoTrace)
{
    // Noise moving through the knee with the bursts on both channels,
    // rendered with and without them. Right after a burst the output must be
    // the clean render's again.
    const kvtest::BurstLayout layout { 4800, 9600 };
    const int length = layout.length();
    juce::AudioBuffer<float> clean (2, length);
    expander_test::fillWithKneeNoise (clean);
    const auto damaged = layout.silenceAndDamage (clean);

    const auto render = [&] (const juce::AudioBuffer<float>& audio, const char* name)
    {
        writeWav (folder.getChildFile (name), audio);
        const auto run = runHost ({ "--blocks", "700,64", "--render", path (name), path ("out.wav") });
        EXPECT_EQ (run.exitCode, 0) << run.output;
        return readWav (folder.getChildFile ("out.wav"));
    };
    const auto reference = render (clean, "clean.wav");
    const auto out = render (damaged, "damaged.wav");
    ASSERT_TRUE (std::isnan (readWav (folder.getChildFile ("damaged.wav")).getSample (0, layout.start (0))))
        << "the file carries the bursts";
    layout.expectRecoveredChannels (out, reference, 0, 0, 1.0e-6f, "bundle");
}

TEST_F (ExpanderBundleTest, StateRoundTripKeepsTheCurrentPreset)
{
    // A state made by this process: a saved user preset is current.
    set ("threshold", -30.0f);
    set ("hold", 120.0f);
    ASSERT_EQ (processor->userPresets.saveAs ("Voice").status, korvale::PresetSaveStatus::saved);
    processor->monitor.bypass->setValueNotifyingHost (1.0f);
    juce::MemoryBlock blob;
    processor->getStateInformation (blob);
    ASSERT_TRUE (folder.getChildFile ("in.state").replaceWithData (blob.getData(), blob.getSize()));

    const auto run = runHost ({ "--load-raw-state", path ("in.state"), "--save-raw-state", path ("out.state") });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    juce::MemoryBlock saved;
    ASSERT_TRUE (folder.getChildFile ("out.state").loadFileAsData (saved));
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("userPreset"), "Voice");
    EXPECT_EQ (xml->getIntAttribute ("program", -1), 5);
    EXPECT_EQ (xml->getIntAttribute ("bypass", -1), 1);

    ExpanderProcessor restored;
    restored.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (get ("threshold", &restored), -30.0f);
    EXPECT_EQ (get ("hold", &restored), 120.0f);
    restored.userPresets.handleUpdateNowIfNeeded();
    EXPECT_EQ (restored.userPresets.getCurrentPresetName(), "Voice");
}

TEST_F (ExpanderBundleTest, DamagedStatesChangeNothing)
{
    // Nested 30,000 deep (210 kB): took the host down inside JUCE's parser.
    // Nested 65 deep: within the size bound, one level too deep.
    // Nested 3,800 deep in the three-byte forms of '<', '/' and '>' (64,615
    // bytes): took the host down on a 1 MiB stack.
    const std::pair<const char*, juce::MemoryBlock> blobs[] = {
        { "unreadable.state", kvtest::stateBlob ("not XML") },
        { "deep.state", kvtest::stateBlob (kvtest::deepState ({}, 30000)) },
        { "too-deep.state", kvtest::stateBlob (kvtest::deepState ("<PARAM id=\"threshold\" value=\"-10\"/>", 64)) },
        { "overlong-deep.state", kvtest::stateBlob ("<STATE>" + kvtest::overlongNesting (3800) + "</STATE>") },
    };
    // The host on the stack many hosts give the threads that load state.
    const kvtest::SmallStackForChildProcesses smallStack;
    juce::StringArray actions { "--set", "ratio=0.5" };
    for (const auto& [name, blob] : blobs)
    {
        ASSERT_TRUE (folder.getChildFile (name).replaceWithData (blob.getData(), blob.getSize()));
        actions.addArray ({ "--load-raw-state", path (name) });
    }
    actions.add ("--params");
    const auto run = runHost (actions);
    ASSERT_EQ (run.exitCode, 0) << run.output;

    // The same as after a state that is plainly unreadable.
    const auto lines = parameterLines (run.output);
    EXPECT_GT (lines.size(), 10);
    EXPECT_EQ (lines, parameterLines (runHost ({ "--set", "ratio=0.5", "--load-raw-state", path ("unreadable.state"), "--params" }).output));
}
