// SPDX-License-Identifier: GPL-3.0-or-later
// Both plug-ins as a host sees them: the built VST3 bundles, loaded by our
// console host in a child process. What a VST3 validator checks (programs,
// units, parameter flags, bus arrangements, latency), and state restores
// that give the host back exactly the saved values.
#include "support/HostRunner.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <map>
#include <ostream>
#include <tuple>
#include <vector>

namespace
{
struct Plugin
{
    const char* name;
    const char* bundle;
    std::vector<const char*> programs;
    int latency48k, latency44k;
    /** Normalised values for every parameter, in the host's order: those
        the state is saved with, and off-grid ones of about the same meaning
        (a switch at 0.63) that a host has set before it restores. */
    std::vector<std::pair<const char*, const char*>> saved, offGrid;
    /** For the state with unreadable values: a parameter whose entry is
        good (id, plain value, its text after the restore). */
    const char *goodId, *goodValue, *goodText;
};

const Plugin plugins[] = {
    { "Korvale Tavro",
      KORVALE_TAVRO_BUNDLE,
      { "Default" },
      1440,
      1359,
      { { "dryBlend", "0.7" }, { "lowCutOn", "1" }, { "lowCutHz", "0.25" }, { "lowCutSlope", "1" },
        { "lowCutDepth", "0.3" }, { "sensitivity", "0.5" }, { "bypass", "1" }, { "listen", "0" } },
      { { "dryBlend", "0.70004" }, { "lowCutOn", "0.63" }, { "lowCutHz", "0.2541" }, { "lowCutSlope", "0.7" },
        { "lowCutDepth", "0.3021" }, { "sensitivity", "0.4987" }, { "bypass", "0.63" }, { "listen", "0.63" } },
      "sensitivity",
      "12",
      "+12.0 dB" },
    { "Korvale Expander",
      KORVALE_EXPANDER_BUNDLE,
      { "Default", "Voice: Room Control", "Gentle Cleanup", "Tight Dialogue", "Instrument Bleed", "Custom" },
      0,
      0,
      { { "threshold", "0.25" }, { "ratio", "0.5" }, { "range", "0.5" }, { "attack", "0.3" }, { "hold", "0.6" },
        { "release", "0.4" }, { "knee", "0.25" }, { "detectorLowCut", "1" }, { "detectorLowCutHz", "0.5" },
        { "link", "0.5" }, { "bypass", "1" }, { "listen", "0" } },
      { { "threshold", "0.25031" }, { "ratio", "0.50017" }, { "range", "0.49991" }, { "attack", "0.30004" },
        { "hold", "0.6004" }, { "release", "0.4002" }, { "knee", "0.2497" }, { "detectorLowCut", "0.63" },
        { "detectorLowCutHz", "0.5011" }, { "link", "0.5003" }, { "bypass", "0.63" }, { "listen", "0.63" } },
      "knee",
      "3",
      "3.0 dB" },
};

void PrintTo (const Plugin& plugin, std::ostream* os) { *os << plugin.name; }

/** One parameter listing by JUCE id: the value and text columns as printed. */
struct Listing
{
    std::map<juce::String, juce::String> values, texts;
};

/** One run of the host tool (support/HostRunner.h), with its parameter
    listings by JUCE id. */
struct HostRun : kvtest::HostRun
{
    std::vector<Listing> listings;
};

juce::String vst3IdOf (const juce::String& id) { return juce::String ((juce::uint32) id.hashCode() & 0x7fffffffu); }

HostRun runHost (const Plugin& plugin, const juce::StringArray& args)
{
    HostRun run { kvtest::runHost (juce::File (plugin.bundle), args), {} };

    std::map<juce::String, juce::String> idsByNumber;
    for (const auto& p : plugin.saved)
        idsByNumber[vst3IdOf (p.first)] = p.first;
    for (const auto& listing : run.parameterListings)
    {
        auto& byId = run.listings.emplace_back();
        for (const auto& p : listing)
            if (idsByNumber.count (p.vst3Id) > 0)
            {
                byId.values[idsByNumber[p.vst3Id]] = p.valueText;
                byId.texts[idsByNumber[p.vst3Id]] = p.text;
            }
    }
    return run;
}

class Conformance : public ::testing::TestWithParam<Plugin>
{
protected:
    // The plug-ins keep their settings and presets below the folder while
    // the tests run.
    Conformance() { ::setenv ("XDG_CONFIG_HOME", fileIn (temp, "config").getFullPathName().toRawUTF8(), 1); }
    ~Conformance() override { ::unsetenv ("XDG_CONFIG_HOME"); }

    kvtest::TempFolder temp;
};
} // namespace

TEST_P (Conformance, ValidatorChecksPass)
{
    const auto& plugin = GetParam();
    for (const auto& [rate, latency] : { std::pair { "48000", plugin.latency48k }, std::pair { "44100", plugin.latency44k } })
    {
        const auto run = runHost (plugin, { "--rate", rate, "--check" });
        EXPECT_EQ (run.exitCode, 0) << run.output;
        EXPECT_TRUE (run.hasLine ({ "check", "ok" })) << run.output;
        EXPECT_TRUE (run.hasLine ({ "latency-after-activation", juce::String (latency) })) << rate << "\n" << run.output;

        // Every published program is named; the root unit holds the list.
        int programs = 0;
        for (const auto& line : run.lines)
            if (line[0] == "program")
            {
                ASSERT_LT (programs, (int) plugin.programs.size()) << run.output;
                EXPECT_EQ (line[3], plugin.programs[(size_t) programs]) << run.output;
                ++programs;
            }
        EXPECT_EQ (programs, (int) plugin.programs.size()) << run.output;
        const auto programList = juce::String ((juce::uint32) 0x70727374); // JUCE's list id, 'prst'
        EXPECT_TRUE (run.hasLine ({ "unit", "0", "-1", programList, "Root Unit" })) << run.output;

        EXPECT_TRUE (run.hasLine ({ "flags", juce::String ((int) plugin.saved.size() - 2), vst3IdOf ("bypass"), "Bypass",
                                    "automatable", "bypass" }))
            << run.output;
        EXPECT_TRUE (run.hasLine ({ "flags", juce::String ((int) plugin.saved.size() - 1), vst3IdOf ("listen"), "Listen",
                                    "not-automatable", "-" }))
            << run.output;

        for (const auto& [offer, answer, holds] : { std::tuple { "mono", "accepted", "1/1" }, std::tuple { "stereo", "accepted", "2/2" },
                                                    std::tuple { "mono-stereo", "refused", "2/2" },
                                                    std::tuple { "stereo-mono", "refused", "1/1" } })
            EXPECT_TRUE (run.hasLine ({ "offer", offer, answer, holds })) << offer << "\n" << run.output;
    }
}

TEST_P (Conformance, RestoredValuesAreExactlyTheSavedOnes)
{
    // A host that set raw values of about the same meaning (a switch at 0.63,
    // a value between two steps) must read back exactly the saved values,
    // snapped, as a fresh instance restoring the same state does.
    const auto& plugin = GetParam();
    juce::StringArray save;
    for (const auto& [id, value] : plugin.saved)
        save.addArray ({ "--set", juce::String (id) + "=" + value });
    save.addArray ({ "--save-state", fileIn (temp, "host.state").getFullPathName() });
    const auto saved = runHost (plugin, save);
    ASSERT_EQ (saved.exitCode, 0) << saved.output;

    const auto fresh = runHost (plugin, { "--load-state", fileIn (temp, "host.state").getFullPathName(), "--params" });
    juce::StringArray restore;
    for (const auto& [id, value] : plugin.offGrid)
        restore.addArray ({ "--set", juce::String (id) + "=" + value });
    restore.addArray ({ "--load-state", fileIn (temp, "host.state").getFullPathName(), "--params" });
    const auto restored = runHost (plugin, restore);
    ASSERT_EQ (fresh.exitCode, 0) << fresh.output;
    ASSERT_EQ (restored.exitCode, 0) << restored.output;
    ASSERT_EQ (fresh.listings.size(), 1u) << fresh.output;
    ASSERT_EQ (restored.listings.size(), 1u) << restored.output;
    const auto& expected = fresh.listings[0];
    const auto& got = restored.listings[0];
    ASSERT_EQ (got.values.size(), plugin.saved.size()) << restored.output;

    for (const auto& [id, value] : plugin.saved)
    {
        EXPECT_EQ (got.values.at (id), expected.values.at (id)) << id;
        // Switches: exactly on or off.
        if (juce::String (value) == "1" || juce::String (value) == "0")
        {
            EXPECT_EQ (got.values.at (id), juce::String (id) == "listen" ? "0.000000" : juce::String (value) + ".000000") << id;
        }
    }
    EXPECT_EQ (got.texts.at ("bypass"), "On");
}

TEST_P (Conformance, NonFiniteStateValuesAreRefused)
{
    // A state whose entries hold "nan", infinities, a number beyond the float
    // range or no number: those parameters keep their values, a good entry
    // beside them is restored.
    const auto& plugin = GetParam();
    const char* unreadable[] = { "nan", "inf", "-inf", "1e39", "abc" };
    juce::XmlElement state ("STATE");
    for (size_t i = 0; i < std::size (unreadable); ++i)
    {
        auto* entry = state.createNewChildElement ("PARAM");
        entry->setAttribute ("id", plugin.saved[i].first);
        entry->setAttribute ("value", unreadable[i]);
    }
    auto* good = state.createNewChildElement ("PARAM");
    good->setAttribute ("id", plugin.goodId);
    good->setAttribute ("value", plugin.goodValue);
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (state, blob);
    ASSERT_TRUE (fileIn (temp, "unreadable.state").replaceWithData (blob.getData(), blob.getSize()));

    juce::StringArray args;
    for (size_t i = 0; i < std::size (unreadable); ++i)
        args.addArray ({ "--set", juce::String (plugin.saved[i].first) + "=" + plugin.saved[i].second });
    args.addArray ({ "--params", "--load-raw-state", fileIn (temp, "unreadable.state").getFullPathName(), "--params" });
    const auto run = runHost (plugin, args);
    ASSERT_EQ (run.exitCode, 0) << run.output;
    ASSERT_EQ (run.listings.size(), 2u) << run.output;
    const auto& before = run.listings[0];
    const auto& after = run.listings[1];

    for (size_t i = 0; i < std::size (unreadable); ++i)
    {
        const auto id = juce::String (plugin.saved[i].first);
        EXPECT_EQ (after.texts.at (id), before.texts.at (id)) << id << " from \"" << unreadable[i] << "\"";
    }
    EXPECT_EQ (after.texts.at (plugin.goodId), plugin.goodText) << run.output;
}

INSTANTIATE_TEST_SUITE_P (BothPlugins, Conformance, ::testing::ValuesIn (plugins),
                          [] (const auto& test) { return juce::String (test.param.name).removeCharacters (" ").toStdString(); });
