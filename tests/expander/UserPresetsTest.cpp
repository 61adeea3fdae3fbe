// SPDX-License-Identifier: GPL-3.0-or-later
#include "ExpanderTestSupport.h"

#include "plugins/expander/presets/PresetFile.h"
#include "support/ChildRun.h"
#include "support/StateBlob.h"

#include <atomic>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using korvale::PresetSaveStatus;

namespace
{
// Builds the text of a preset document from a parameter fragment and the root's attributes. The
// version attribute is always 9.9, and the "versioned" case in LoadErrors loads without error, so
// that version is not refused.
juce::String presetText (const juce::String& params, const juce::String& root = "plugin=\"expander\" format=\"1\"")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KorvalePreset " + root + " version=\"9.9\">" + params
           + "</KorvalePreset>";
}
} // namespace

class UserPresetsTest : public ExpanderFixture
{
protected:
    korvale::UserPresets& store() { return processor->userPresets; }

    void writeFile (const juce::String& name, const juce::String& text)
    {
        // Joined by hand (getChildFile reads a leading "~" as a home folder)
        // and written byte for byte.
        pluginFolder().createDirectory();
        // An empty name gives a file named just ".kvpreset", and a trailing space stays in the
        // name. Tests can therefore create files whose names the store itself would not produce.
        const juce::File file (pluginFolder().getFullPathName() + "/" + name + ".kvpreset");
        // Writes strlen of the UTF-8 text, so no terminator, byte order mark or line-end change
        // reaches the file. ASSERT_TRUE in a void helper only returns from the helper, so the
        // calling test carries on after a failed write.
        ASSERT_TRUE (file.replaceWithData (text.toRawUTF8(), std::strlen (text.toRawUTF8())));
    }
};

TEST_F (UserPresetsTest, SaveListApplyDelete)
{
    // A fresh fixture folder holds no presets, so the listing starts empty.
    EXPECT_TRUE (store().listPresets().isEmpty());
    set ("threshold", -30.0f);
    set ("link", 50.0f);
    // Spaces around the typed name are trimmed before it becomes a file name, giving "Voice".
    const auto saved = store().saveAs ("  Voice  ");
    ASSERT_EQ (saved.status, PresetSaveStatus::saved) << saved.message;
    EXPECT_EQ (saved.name, "Voice");
    // Saving makes the new preset the current program. The test expects index 5 here and again
    // after the preset is applied later, while program 0 is a different entry.
    EXPECT_EQ (processor->programIndex.load(), 5);
    EXPECT_EQ (store().getCurrentPresetName(), "Voice");

    // The exact file text, locale-free numbers and CR LF line ends.
    const auto text = pluginFolder().getChildFile ("Voice.kvpreset").loadFileAsString();
    // Root attributes come out in alphabetical order with the store's own version. A blank line
    // follows the declaration, each parameter sits on its own line indented by two spaces, and
    // -30.0 is written without a decimal part.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<KorvalePreset format=\"1\" "
                                  "plugin=\"expander\" version=\"1.0.0\">\r\n  <Param id=\"threshold\" value=\"-30\"/>"))
        << text;
    // Attack was never set, yet its value 2 is written: every parameter goes into the file, not
    // only the ones that moved.
    EXPECT_TRUE (text.contains ("<Param id=\"attack\" value=\"2\"/>"));
    // The bypass parameter is left out of presets.
    EXPECT_FALSE (text.contains ("bypass"));

    ASSERT_EQ (store().saveAs ("another").status, PresetSaveStatus::saved);
    // In byte order the uppercase "V" would sort before "a". The listing puts "another" first, so
    // it does not sort by raw bytes.
    EXPECT_EQ (store().listPresets(), juce::StringArray ({ "another", "Voice" }));

    // Moving a control makes the preset stop being current; moving it back restores it.
    set ("threshold", -31.0f);
    EXPECT_EQ (store().getCurrentPresetName(), "");
    set ("threshold", -30.0f);
    // Both files now hold identical values, and the name that comes back is the one saved last,
    // not the first in the listing.
    EXPECT_EQ (store().getCurrentPresetName(), "another");

    // Selecting program 0 sets threshold to -45 and clears the user preset name.
    processor->setCurrentProgram (0);
    EXPECT_EQ (store().getCurrentPresetName(), "");
    EXPECT_EQ (get ("threshold"), -45.0f);
    ASSERT_TRUE (store().applyPreset ("Voice").wasOk());
    EXPECT_EQ (get ("threshold"), -30.0f);
    EXPECT_EQ (get ("link"), 50.0f);
    EXPECT_EQ (store().getCurrentPresetName(), "Voice");
    // Applying a user preset selects the same program index that saving did.
    EXPECT_EQ (processor->getCurrentProgram(), 5);

    ASSERT_TRUE (store().deletePreset ("Voice").wasOk());
    // Deleting the current preset also clears the current name.
    EXPECT_EQ (store().getCurrentPresetName(), "");
    EXPECT_EQ (store().listPresets(), juce::StringArray ({ "another" }));
    // A second delete of the same name fails with the missing-file message rather than quietly
    // succeeding.
    EXPECT_EQ (store().deletePreset ("Voice").getErrorMessage(), "The preset file does not exist.");
}

TEST_F (UserPresetsTest, CleaningNames)
{
    // Each case pairs typed text with its expected clean name. Forbidden characters and line
    // breaks become a single space and runs of spaces collapse. Dots and spaces are stripped from
    // both ends. Reserved device names such as "con" and "Com1.backup" gain a leading underscore,
    // while "COM10" is left as is. Text with nothing usable left becomes empty.
    struct Case { const char* typed; const char* clean; };
    const Case cases[] = {
        { "  My / voice  ", "My voice" }, { "a<>b", "a b" }, { "...x...", "x" },  { "con", "_con" },
        { "Com1.backup", "_Com1.backup" }, { "COM10", "COM10" }, { "\t\"*:?|", "" }, { ". . .", "" },
        { "a\nb", "a b" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (korvale::UserPresets::cleanPresetName (juce::String::fromUTF8 (c.typed)), c.clean) << c.typed;

    // Length is capped at 64 characters: 70 typed "x" become 64.
    EXPECT_EQ (korvale::UserPresets::cleanPresetName (juce::String::repeatedString ("x", 70)).length(), 64);

    // 64 four-byte characters would make a 265-byte file name: cut to fit 255.
    const auto wide = juce::String::repeatedString (juce::String::charToString ((juce::juce_wchar) 0x1F3A4), 64);
    const auto cleaned = korvale::UserPresets::cleanPresetName (wide);
    // The 9 added bytes are ".kvpreset". 61 four-byte characters give 244 + 9 = 253 bytes, while
    // 62 would give 248 + 9 = 257, over the 255-byte file name limit.
    EXPECT_LE (cleaned.getNumBytesAsUTF8() + 9, 255u);
    EXPECT_EQ (cleaned.length(), 61);
    // saveAs cleans the raw name itself, so the uncut string is accepted and stored under the
    // 61-character name.
    ASSERT_EQ (store().saveAs (wide).status, PresetSaveStatus::saved);
    EXPECT_TRUE (store().listPresets().contains (cleaned));
    // presetFile does no cleaning: a name that is not already clean maps to an empty juce::File
    // instead of a path.
    EXPECT_EQ (store().presetFile (wide), juce::File());
}

TEST_F (UserPresetsTest, SavingRefusals)
{
    // The reserved label is matched without regard to case.
    for (auto* typed : { "custom", "CUSTOM" })
    {
        const auto r = store().saveAs (typed);
        EXPECT_EQ (r.status, PresetSaveStatus::failed);
        EXPECT_EQ (r.message, "\"Custom\" is the label for unsaved settings; choose another name.");
    }
    // Slashes alone clean to an empty name, which is refused.
    EXPECT_EQ (store().saveAs ("///").message, "The name has no usable characters.");
    // Two slashes become one space and the outer spaces go, so the file is "a b.kvpreset".
    EXPECT_EQ (store().saveAs ("  a//b  ").name, "a b");
    EXPECT_TRUE (pluginFolder().getChildFile ("a b.kvpreset").existsAsFile());
    // A reserved device name is saved under its underscore-prefixed form, and the result reports
    // that form.
    EXPECT_EQ (store().saveAs ("nul").name, "_nul");
    EXPECT_TRUE (pluginFolder().getChildFile ("_nul.kvpreset").existsAsFile());

    // A folder or a dangling link under the name counts as taken.
    pluginFolder().getChildFile ("dir.kvpreset").createDirectory();
    // A directory already named dir.kvpreset blocks the save with nameExists instead of being
    // replaced.
    EXPECT_EQ (store().saveAs ("dir").status, PresetSaveStatus::nameExists);
    // The link's target does not exist, so a check that follows links would see no file; the store
    // still reports the name as taken.
    ASSERT_EQ (::symlink ("/nonexistent/target", pluginFolder().getChildFile ("dangling.kvpreset").getFullPathName().toRawUTF8()), 0);
    EXPECT_EQ (store().saveAs ("dangling").status, PresetSaveStatus::nameExists);
}

TEST_F (UserPresetsTest, ReplacingChecksTheStamp)
{
    ASSERT_EQ (store().saveAs ("p").status, PresetSaveStatus::saved);
    const auto again = store().saveAs ("p");
    // Without a stamp, saveAs does not replace an existing file.
    EXPECT_EQ (again.status, PresetSaveStatus::nameExists);
    EXPECT_EQ (again.message, "A preset with this name already exists.");

    // Replacing with the stamp taken now succeeds, and changes the stamp.
    const auto stamp = store().getFileStamp ("p");
    ASSERT_TRUE (stamp.exists);
    set ("range", 20.0f);
    EXPECT_EQ (store().saveAs ("p", stamp).status, PresetSaveStatus::saved);
    const auto replaced = store().getFileStamp ("p");
    // A successful replace produces a different stamp, so the old stamp cannot be reused for a
    // second replace.
    EXPECT_NE (replaced, stamp);

    // Another instance rewrites the file at once with the same size: the
    // second-resolution time of the file would not show it, the stamp does.
    const auto file = pluginFolder().getChildFile ("p.kvpreset");
    const auto text = file.loadFileAsString();
    // Swapping "20" for "30" keeps the file's size unchanged.
    ASSERT_TRUE (file.replaceWithText (text.replace ("value=\"20\"", "value=\"30\"")));
    const auto r = store().saveAs ("p", replaced);
    EXPECT_EQ (r.status, PresetSaveStatus::changedOnDisk);
    EXPECT_EQ (r.message, "The preset changed on disk while you were deciding.");
    // The refused save left the other writer's text in place.
    EXPECT_TRUE (file.loadFileAsString().contains ("value=\"30\""));

    const auto current = store().getFileStamp ("p");
    ASSERT_TRUE (file.deleteFile());
    // The stamp says the file existed. Once the file is gone the save is refused, and the file is
    // not recreated.
    EXPECT_EQ (store().saveAs ("p", current).status, PresetSaveStatus::changedOnDisk);
    EXPECT_FALSE (file.exists());

    // No temporary file is left behind by any of this.
    EXPECT_TRUE (pluginFolder().findChildFiles (juce::File::findFiles, false, "*.kvtmp").isEmpty());
}

TEST_F (UserPresetsTest, TwoInstancesSavingOneNameExactlyOneWins)
{
    // A second processor whose store must share the fixture's folder: one of the two saves can
    // only get nameExists if both see the same file.
    ExpanderProcessor other;
    for (int round = 0; round < 40; ++round)
    {
        // A new name each round keeps files from earlier rounds out of the contest.
        const juce::String name ("race " + juce::String (round));
        std::atomic<int> ready { 0 };
        PresetSaveStatus results[2] {};
        // Each thread counts itself in and spins until both have, so the two saveAs calls start as
        // close together as possible.
        auto save = [&] (korvale::UserPresets& s, PresetSaveStatus& out) {
            ++ready;
            while (ready.load() < 2) {}
            out = s.saveAs (name).status;
        };
        std::thread a (save, std::ref (store()), std::ref (results[0]));
        std::thread b (save, std::ref (other.userPresets), std::ref (results[1]));
        a.join();
        b.join();
        // Each comparison is a bool counted as 0 or 1. Exactly one save and one nameExists means
        // both calls never succeed together and are never both refused.
        const int saved = (results[0] == PresetSaveStatus::saved) + (results[1] == PresetSaveStatus::saved);
        const int exists = (results[0] == PresetSaveStatus::nameExists) + (results[1] == PresetSaveStatus::nameExists);
        ASSERT_EQ (saved, 1) << name << " " << (int) results[0] << " " << (int) results[1];
        ASSERT_EQ (exists, 1) << name << " " << (int) results[0] << " " << (int) results[1];
    }
}

TEST_F (UserPresetsTest, LoadErrors)
{
    std::vector<korvale::PresetValue> values;
    // Returns the error message, which is empty when loading succeeded.
    auto load = [&] (const juce::String& name) { return store().loadPreset (name, values).getErrorMessage(); };

    // The plugin attribute is compared case-sensitively, so "Expander" counts as a different
    // plugin.
    writeFile ("other", presetText ("", "plugin=\"Expander\" format=\"1\""));
    writeFile ("format2", presetText ("", "plugin=\"expander\" format=\"2\""));
    // A root with no format attribute is treated the same as an unknown format.
    writeFile ("noformat", presetText ("", "plugin=\"expander\""));
    // Well-formed XML with the wrong root element counts as damaged, as does text that is not XML.
    writeFile ("root", "<?xml version=\"1.0\"?><Preset plugin=\"expander\" format=\"1\"/>");
    writeFile ("text", "not xml at all");
    writeFile ("versioned", presetText ("<Param id=\"ratio\" value=\"3\"/>"));

    struct Case { const char* name; const char* message; };
    const Case cases[] = {
        { "missing", "The preset file does not exist." },
        { "a/b", "Not a valid preset name." },
        { "", "Not a valid preset name." },
        { "other", "The preset is for a different plugin." },
        { "format2", "The preset file has an unknown format." },
        { "noformat", "The preset file has an unknown format." },
        { "root", "The preset file is damaged." },
        { "text", "The preset file is damaged." },
        { "versioned", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (load (c.name), c.message) << c.name;
}

TEST_F (UserPresetsTest, ByteOrderMarksAreReadAsTheFileStartsWithThem)
{
    // A mark alone is damaged as an empty file is; so are UTF-16 of an odd
    // length and bytes that are not UTF-8; a mark before a preset is read
    // past. Each file holds exactly these bytes, so reading one byte past
    // them shows under valgrind and AddressSanitizer.
    using namespace std::string_literals;
    const auto preset = presetText ("<Param id=\"ratio\" value=\"3\"/>").toStdString();
    // Builds big-endian UTF-16 from ASCII text: the mark FE FF, then a zero byte before each
    // character.
    const auto utf16be = [] (const std::string& ascii) {
        std::string bytes = "\xfe\xff";
        for (const char c : ascii)
            bytes += { '\0', c };
        return bytes;
    };
    struct Case
    {
        const char* what;
        std::string bytes;
        const char* message;
    };
    const Case cases[] = {
        { "UTF-8 mark and a preset", "\xef\xbb\xbf" + preset, "" },
        { "UTF-16BE preset", utf16be (preset), "" },
        { "empty", ""s, "The preset file is damaged." },
        { "UTF-8 mark alone", "\xef\xbb\xbf"s, "The preset file is damaged." },
        { "UTF-8 mark and one byte", "\xef\xbb\xbf<"s, "The preset file is damaged." },
        { "UTF-16LE mark alone", "\xff\xfe"s, "The preset file is damaged." },
        { "UTF-16BE mark alone", "\xfe\xff"s, "The preset file is damaged." },
        { "UTF-16LE mark and one byte", "\xff\xfe<"s, "The preset file is damaged." },
        { "UTF-16LE mark and three bytes", "\xff\xfe<\0<"s, "The preset file is damaged." },
        { "UTF-16BE preset and one byte", utf16be (preset) + "\n", "The preset file is damaged." },
        { "Windows-1252", preset.substr (0, preset.size() - 16) + "<!-- caf\xe9 -->" + preset.substr (preset.size() - 16),
          "The preset file is damaged." },
    };
    std::vector<korvale::PresetValue> values;
    for (const auto& c : cases)
    {
        // Created each round, since ofstream does not create folders.
        pluginFolder().createDirectory();
        const auto file = pluginFolder().getChildFile ("marked.kvpreset");
        {
            // Binary and truncating, so each case replaces the previous bytes exactly, with no
            // newline translation. The inner scope closes the stream, so the bytes are on disk
            // before the size check.
            std::ofstream out (file.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc);
            out.write (c.bytes.data(), (std::streamsize) c.bytes.size());
        }
        ASSERT_TRUE (file.existsAsFile()) << c.what;
        ASSERT_EQ (file.getSize(), (juce::int64) c.bytes.size()) << c.what;
        EXPECT_EQ (store().loadPreset ("marked", values).getErrorMessage(), juce::String (c.message)) << c.what;
        // Success yields exactly the one ratio value and failure leaves none, even though the same
        // vector is reused after earlier successful cases. loadPreset does not append to what it
        // is given.
        EXPECT_EQ (values.size(), *c.message == 0 ? 1u : 0u) << c.what;
    }
}

TEST_F (UserPresetsTest, SizeLimit)
{
    std::vector<korvale::PresetValue> values;
    const auto head = presetText ("<Param id=\"ratio\" value=\"3\"/>");
    for (int extra : { 0, 1 })
    {
        // The 7 bytes are "<!--" and "-->", so the file is exactly maxPresetFileBytes long, and
        // then one byte more.
        const int pad = (int) korvale::maxPresetFileBytes - (int) head.getNumBytesAsUTF8() - 7 + extra;
        writeFile ("big", head + "<!--" + juce::String::repeatedString ("x", pad) + "-->");
        ASSERT_EQ (pluginFolder().getChildFile ("big.kvpreset").getSize(), korvale::maxPresetFileBytes + extra);
        const auto r = store().loadPreset ("big", values);
        // A file of exactly the limit loads, and one byte more is refused.
        if (extra == 0)
            EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
        else
            EXPECT_EQ (r.getErrorMessage(), "The preset file is too large.");
    }
}

TEST_F (UserPresetsTest, OnlyRegularFilesAreRead)
{
    pluginFolder().createDirectory();
    const auto fifo = pluginFolder().getChildFile ("fifo.kvpreset");
    // Opening a FIFO for reading waits for a writer, and /dev/zero never ends. Both are reported
    // as absent.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_EQ (::symlink ("/dev/zero", pluginFolder().getChildFile ("zero.kvpreset").getFullPathName().toRawUTF8()), 0);

    std::vector<korvale::PresetValue> values;
    for (auto* name : { "fifo", "zero" })
        EXPECT_EQ (store().loadPreset (name, values).getErrorMessage(), "The preset file does not exist.") << name;
}

TEST_F (UserPresetsTest, DeeplyNestedPresetIsDamagedWhenAppliedOrNamedByAState)
{
    // Nesting 150,000 deep overflowed even a main thread's stack in JUCE's
    // parser; so did 61,668 levels written in the three-byte forms of '<',
    // '/' and '>' (just under the 1 MiB limit), which a byte-wise count
    // took for text.
    const auto overlong = presetText (kvtest::overlongNesting (61668));
    // Kept within the size limit so that the refusal comes from the nesting, not from the size
    // check.
    ASSERT_LE (std::strlen (overlong.toRawUTF8()), (size_t) korvale::maxPresetFileBytes);
    // 150,000 three-byte opening tags make 450,000 bytes, also under the limit.
    writeFile ("deep", presetText (juce::String::repeatedString ("<a>", 150000)));
    writeFile ("overlong", overlong);
    // A known value that shows a refused apply changes nothing.
    set ("threshold", -30.0f);

    for (const char* name : { "deep", "overlong" })
    {
        EXPECT_EQ (store().applyPreset (name).getErrorMessage(), "The preset file is damaged.") << name;
        EXPECT_EQ (get ("threshold"), -30.0f) << name;

        // A restored state naming the preset queues it for checking. resolvePendingPreset runs
        // that check, reports false when the file cannot be read and leaves no current name.
        juce::ValueTree state ("STATE");
        state.setProperty ("userPreset", name, nullptr);
        store().readState (state);
        EXPECT_FALSE (store().resolvePendingPreset()) << name;
        EXPECT_EQ (store().getCurrentPresetName(), "") << name;
    }
}

TEST_F (UserPresetsTest, ApplyingValidatesEverythingFirst)
{
    // Ratio is valid but knee is not a number, so this file shows an earlier good entry is not
    // applied when a later one fails.
    writeFile ("nan", presetText ("<Param id=\"ratio\" value=\"4\"/><Param id=\"knee\" value=\"abc\"/>"));
    writeFile ("clamped", presetText ("<Param id=\"threshold\" value=\"0.005\"/>"));
    // Threshold 0.01 is refused as out of range, while 0.005 in "clamped" is accepted and set to
    // 0.
    writeFile ("outside", presetText ("<Param id=\"ratio\" value=\"4\"/><Param id=\"threshold\" value=\"0.01\"/>"));
    // Holds a duplicate ratio, a bypass entry, an unknown id, a Param without an id and a
    // non-Param element. All but the ratios are skipped without error.
    writeFile ("mixed", presetText ("<Param id=\"ratio\" value=\"3\"/><Param id=\"ratio\" value=\"5\"/>"
                                    "<Param id=\"bypass\" value=\"1\"/><Param id=\"unknown\" value=\"1\"/>"
                                    "<Param value=\"7\"/><Other id=\"range\" value=\"1\"/>"));

    set ("link", 40.0f);
    auto r = store().applyPreset ("nan");
    EXPECT_EQ (r.getErrorMessage(), "The preset has an invalid value for \"knee\". Nothing was changed.");
    r = store().applyPreset ("outside");
    EXPECT_EQ (r.getErrorMessage(),
               "The preset has a value for \"threshold\" that is out of range (0.01, allowed -80 to 0). Nothing was changed.");
    // Neither refused file changed anything: ratio keeps 2 and link keeps 40.
    EXPECT_EQ (get ("ratio"), 2.0f);
    EXPECT_EQ (get ("link"), 40.0f);
    EXPECT_EQ (store().getCurrentPresetName(), "");

    // Parameters absent from the file are reset rather than kept, so link moves from 40 to 100.
    ASSERT_TRUE (store().applyPreset ("clamped").wasOk());
    EXPECT_EQ (get ("threshold"), 0.0f);
    EXPECT_EQ (get ("link"), 100.0f); // no entry: default

    ASSERT_TRUE (store().applyPreset ("mixed").wasOk());
    EXPECT_EQ (get ("ratio"), 5.0f); // the later entry wins
    // The Other element named range is ignored, leaving range at its default of 12.
    EXPECT_EQ (get ("range"), 12.0f);
    // The bypass entry in the file is ignored, so bypass stays off.
    EXPECT_FALSE (processor->monitor.bypass->get());
}

TEST_F (UserPresetsTest, NamesNeverLeaveThePluginFolder)
{
    // A leading tilde, dash or double dot stays a literal part of a name inside the folder.
    for (auto* name : { "~x", "~", "-x", "..x" })
    {
        const auto file = store().presetFile (name);
        EXPECT_EQ (file.getParentDirectory(), pluginFolder()) << name;
    }
    // Dot names, paths, backslashes, blank names and names ending in a dot or space all map to an
    // empty juce::File.
    for (auto* name : { "..", ".", "../x", "~/x", "a\\b", " ", "x.", "x " })
        EXPECT_EQ (store().presetFile (name), juce::File()) << name;

    // A restored state that names a preset outside the folder is dropped.
    writeFile ("~x", presetText (""));
    // The processor's parameter state as XML; each escaping name is attached to it and restored
    // the way a host would.
    auto xml = processor->parameters.copyState().createXml();
    for (auto* name : { "../../escape", "~/escape" })
    {
        xml->setAttribute ("userPreset", name);
        juce::MemoryBlock blob;
        juce::AudioProcessor::copyXmlToBinary (*xml, blob);
        processor->setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_FALSE (store().resolvePendingPreset()) << name;
    }
    // The literal "~x" file applies and becomes current, so the tilde did not stand for a home
    // folder.
    ASSERT_TRUE (store().applyPreset ("~x").wasOk());
    EXPECT_EQ (store().getCurrentPresetName(), "~x");
}

TEST_F (UserPresetsTest, CurrentPresetSurvivesTheHostState)
{
    set ("ratio", 3.0f);
    ASSERT_EQ (store().saveAs ("Keep").status, PresetSaveStatus::saved);
    juce::MemoryBlock blob;
    // The saved host state carries the current preset name.
    processor->getStateInformation (blob);

    // Restores the blob into a fresh processor and checks that a save taken before the name is
    // checked still names "Keep". It then runs the queued check at once.
    auto restoreInto = [&] (ExpanderProcessor& p) {
        p.setStateInformation (blob.getData(), (int) blob.getSize());
        // A host that saves at once keeps the pending name.
        juce::MemoryBlock early;
        p.getStateInformation (early);
        EXPECT_EQ (juce::AudioProcessor::getXmlFromBinary (early.getData(), (int) early.getSize())
                       ->getStringAttribute ("userPreset"),
                   "Keep");
        p.userPresets.handleUpdateNowIfNeeded();
    };

    ExpanderProcessor same;
    restoreInto (same);
    // The file still matches the restored values, so the name is kept.
    EXPECT_EQ (same.userPresets.getCurrentPresetName(), "Keep");

    // The file changed meanwhile: the name is dropped.
    set ("ratio", 4.0f);
    // Replaces "Keep" with ratio 4, while the blob still holds ratio 3.
    ASSERT_EQ (store().saveAs ("Keep", store().getFileStamp ("Keep")).status, PresetSaveStatus::saved);
    ExpanderProcessor changed;
    restoreInto (changed);
    EXPECT_EQ (changed.userPresets.getCurrentPresetName(), "");
    juce::MemoryBlock after;
    changed.getStateInformation (after);
    // Once dropped, the name is left out of later saved state altogether.
    EXPECT_FALSE (juce::AudioProcessor::getXmlFromBinary (after.getData(), (int) after.getSize())->hasAttribute ("userPreset"));
}

TEST_F (UserPresetsTest, StateSavedWhileTheRestoredPresetIsCheckedStillNamesIt)
{
    set ("ratio", 3.0f);
    ASSERT_EQ (store().saveAs ("Keep").status, PresetSaveStatus::saved);
    juce::MemoryBlock blob;
    processor->getStateInformation (blob);

    // The check of the restored name runs on the message thread while a host
    // saves the state on another: every save must name the preset.
    for (int round = 0; round < 50; ++round)
    {
        ExpanderProcessor restored;
        restored.setStateInformation (blob.getData(), (int) blob.getSize());
        std::atomic<bool> done { false };
        std::atomic<int> unnamed { 0 };
        // Saves the state repeatedly until the check ends, counting any save that lacks the name.
        std::thread host ([&] {
            while (! done.load())
            {
                juce::ValueTree tree ("STATE");
                restored.userPresets.writeState (tree);
                if (tree.getProperty ("userPreset").toString() != "Keep")
                    ++unnamed;
            }
        });
        restored.userPresets.handleUpdateNowIfNeeded();
        done = true;
        host.join();
        ASSERT_EQ (unnamed.load(), 0) << "round " << round;
        // After the check, the restored name is current.
        ASSERT_EQ (restored.userPresets.getCurrentPresetName(), "Keep");
    }
}

TEST_F (UserPresetsTest, ListingSkipsWhatTheStoreCannotAddress)
{
    writeFile ("good", presetText (""));
    // Files named ".kvpreset" and "trailing .kvpreset" and the temporary ".abc.kvtmp" are all left
    // out. Only "good" is a name the store accepts.
    writeFile ("", presetText (""));
    writeFile ("trailing ", presetText (""));
    pluginFolder().getChildFile (".abc.kvtmp").replaceWithText ("x");
    EXPECT_EQ (store().listPresets(), juce::StringArray ({ "good" }));
}

TEST (PresetNumbers, StrictParsing)
{
    struct Case { const char* text; bool ok; float value; };
    // Accepted: surrounding spaces, exponents, a leading dot and a plus sign. Refused: a cut-off
    // exponent, trailing junk, hex, inf, nan, a value beyond float's range such as 1e39, an empty
    // string, two signs, a decimal comma and a lone sign.
    const Case cases[] = {
        { " -45 ", true, -45.0f }, { "1e3", true, 1000.0f }, { ".5", true, 0.5f },  { "+2", true, 2.0f },
        { "1e", false, 0 },        { "1-2", false, 0 },      { "0x10", false, 0 },  { "inf", false, 0 },
        { "nan", false, 0 },       { "1e39", false, 0 },     { "", false, 0 },      { "+-2", false, 0 },
        { "2,5", false, 0 },       { "-", false, 0 },
    };
    for (const auto& c : cases)
    {
        float v = 0.0f;
        EXPECT_EQ (korvale::parseStrictNumber (c.text, v), c.ok) << c.text;
        // The output value is checked only when parsing succeeds.
        if (c.ok)
        {
            EXPECT_EQ (v, c.value) << c.text;
        }
    }
}

TEST (PresetNumbers, WrittenIndependentOfTheLocale)
{
    // A host may switch the C locale to one with a decimal comma. Build a
    // minimal one in a temporary folder (the machine may have none installed;
    // localedef complains about the categories left out, and still writes it).
    const auto dir = juce::File::createTempFile ("kvlocale");
    dir.createDirectory();
    const auto source = dir.getChildFile ("comma.src");
    // Defines only LC_NUMERIC, with a comma as the decimal point and a dot as the group separator.
    source.replaceWithText ("LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"<U002E>\"\n"
                            "grouping 3;3\nEND LC_NUMERIC\n");
    // Compiles the source into a locale named "comma" inside the temporary folder.
    kvtest::runChild ({ kvtest::programOnPath ("localedef"), "-c", "-i", source.getFullPathName().toStdString(),
                        "-f", "ANSI_X3.4-1968", dir.getChildFile ("comma").getFullPathName().toStdString() },
                      60000);
    ::setenv ("LOCPATH", dir.getFullPathName().toRawUTF8(), 1);
    // With LOCPATH set, glibc looks up "comma" in the temporary folder. If that fails, the test
    // cleans up and is skipped.
    if (std::setlocale (LC_NUMERIC, "comma") == nullptr)
    {
        ::unsetenv ("LOCPATH");
        dir.deleteRecursively();
        GTEST_SKIP() << "no locale with a decimal comma";
    }
    EXPECT_EQ (std::strtod ("2.5", nullptr), 2.0); // the C library now stops at the point

    struct Case { float value; const char* text; };
    // 0.1f is written with nine significant digits, enough for a float to read back unchanged.
    // Whole numbers carry no decimal part.
    for (const auto& c : { Case { -45.0f, "-45" }, Case { 2.5f, "2.5" }, Case { 0.1f, "0.100000001" }, Case { 1.0f, "1" } })
    {
        EXPECT_EQ (korvale::formatPresetNumber (c.value), c.text);
        float back = 0.0f;
        EXPECT_TRUE (korvale::parseStrictNumber (c.text, back));
        EXPECT_EQ (back, c.value);
    }
    // Restores the C locale so later tests in the same process see a decimal point again.
    std::setlocale (LC_NUMERIC, "C");
    ::unsetenv ("LOCPATH");
    dir.deleteRecursively();
}
