// SPDX-License-Identifier: GPL-3.0-or-later
#include "KitTestSupport.h"

#include "kit/gui/UpdateNotice.h"
#include "platform/Paths.h"
#include "support/SmallStack.h"
#include "support/Utf16Bytes.h"

#include <cstring>
#include <fstream>
#include <string>
#include <utility>

namespace
{
using kv::UpdateNotice;

class UpdateNoticeTest : public ::testing::Test
{
protected:
    // Each test writes into the same scratch folder, so it is removed after every test.
    void TearDown() override { folder.deleteRecursively(); }

    juce::File write (const juce::String& text)
    {
        folder.createDirectory();
        const auto file = folder.getChildFile ("update.json");
        // No Unicode header is written and lines end in "\n". For ASCII text, the file size in
        // bytes then equals the text length.
        file.replaceWithText (text, false, false, "\n");
        return file;
    }

    UpdateNotice readText (const juce::String& text) { return UpdateNotice::read (write (text)); }

    /** A file of exactly these bytes, also of none. */
    juce::File writeBytes (const std::string& bytes)
    {
        folder.createDirectory();
        const auto file = folder.getChildFile ("update.json");
        // Binary and truncating, so the file holds exactly these bytes; an empty string leaves an
        // existing file of size 0.
        std::ofstream out (file.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc);
        out.write (bytes.data(), (std::streamsize) bytes.size());
        return file;
    }

    /** A valid offer padded with a "pad" text to exactly size bytes. */
    static juce::String offerOfSize (int size)
    {
        const juce::String head = R"({"fmt": 1, "available": true, "version": "1.2.0", "pad": ")";
        const juce::String tail = "\"}";
        // The padding fills the gap between head and tail. With ASCII only, characters equal
        // bytes, so offerOfSize (16384) is a 16384-byte file.
        return head + juce::String::repeatedString ("x", size - head.length() - tail.length()) + tail;
    }

    juce::File folder = kvtest::scratchFolder().getChildFile ("notice");
};

// The empty record that every rejected notice must give: not available, no version, no notes and
// no plugins.
void expectEmpty (const UpdateNotice& notice, const juce::String& what)
{
    EXPECT_FALSE (notice.available) << what;
    EXPECT_TRUE (notice.version.isEmpty()) << what;
    EXPECT_TRUE (notice.notes.isEmpty()) << what;
    EXPECT_EQ (notice.plugins.size(), 0) << what;
}

TEST_F (UpdateNoticeTest, FileLevelChecksGiveTheEmptyRecord)
{
    // Guards the helper itself, so the limit cases below really are 16384 and 16385 bytes.
    ASSERT_EQ (offerOfSize (16384).length(), 16384);

    // Exactly 16384 bytes is still read, so the size limit includes its last byte.
    const auto atLimit = readText (offerOfSize (16384));
    EXPECT_TRUE (atLimit.available);
    EXPECT_EQ (atLimit.version, "1.2.0");

    struct Case
    {
        const char* what;
        juce::String text;
    };
    const Case cases[] = {
        { "16385 bytes", offerOfSize (16385) },
        { "fmt 2", R"({"fmt": 2, "available": true, "version": "1.2.0"})" },
        { "no fmt", R"({"available": true, "version": "1.2.0"})" },
        { "available false", R"({"fmt": 1, "available": false, "version": "1.2.0"})" },
        { "no available", R"({"fmt": 1, "version": "1.2.0"})" },
        { "not JSON", "fmt=1 available=true version=1.2.0" },
        { "an array", R"([{"fmt": 1, "available": true, "version": "1.2.0"}])" },
        { "empty file", "" },
        { "version missing", R"({"fmt": 1, "available": true})" },
        { "version empty", R"({"fmt": 1, "available": true, "version": ""})" },
        { "version with a letter", R"({"fmt": 1, "available": true, "version": "1.2.0b"})" },
        { "version with a dash", R"({"fmt": 1, "available": true, "version": "1.2-0"})" },
        { "version of 18 characters", R"({"fmt": 1, "available": true, "version": "12345.12345.123456"})" },
    };

    for (const auto& c : cases)
        expectEmpty (readText (c.text), c.what);

    // A missing path and a folder give the same empty record as a bad file.
    expectEmpty (UpdateNotice::read (folder.getChildFile ("missing.json")), "missing file");
    folder.getChildFile ("a-folder").createDirectory();
    expectEmpty (UpdateNotice::read (folder.getChildFile ("a-folder")), "a folder");
}

TEST_F (UpdateNoticeTest, ByteOrderMarksAreReadAsTheFileStartsWithThem)
{
    // The same text as the settings file and presets: a mark before the
    // notice is read past, a mark alone is an empty file, UTF-16 of an odd
    // length is no notice.
    using namespace std::string_literals;
    const auto offer = R"({"fmt": 1, "available": true, "version": "1.2.0"})"s;
    struct Case
    {
        const char* what;
        std::string bytes;
        bool available;
    };
    const Case cases[] = {
        { "UTF-8 mark and the notice", "\xef\xbb\xbf" + offer, true },
        { "UTF-16LE notice", kvtest::utf16leBytes (offer), true },
        { "empty", ""s, false },
        { "UTF-8 mark alone", "\xef\xbb\xbf"s, false },
        { "UTF-8 mark and one byte", "\xef\xbb\xbf{"s, false },
        { "UTF-16LE mark alone", "\xff\xfe"s, false },
        { "UTF-16BE mark alone", "\xfe\xff"s, false },
        { "UTF-16LE mark and three bytes", "\xff\xfe{\0{"s, false },
        { "UTF-16LE notice and one byte", kvtest::utf16leBytes (offer) + "\n", false },
    };
    for (const auto& c : cases)
    {
        const auto file = writeBytes (c.bytes);
        ASSERT_TRUE (file.existsAsFile()) << c.what;
        // Confirms writeBytes produced exactly these bytes, so the result depends only on how the
        // reader treats them.
        ASSERT_EQ (file.getSize(), (juce::int64) c.bytes.size()) << c.what;
        const auto notice = UpdateNotice::read (file);
        if (c.available)
            EXPECT_EQ (notice.version, "1.2.0") << c.what;
        else
            expectEmpty (notice, c.what);
    }
}

TEST_F (UpdateNoticeTest, OfferFieldsAreTakenAndNotesCut)
{
    // 1000 characters of notes, of which only the first 300 are kept.
    const auto notes = juce::String::repeatedString ("0123456789", 100);
    const auto notice = readText (R"({"fmt": 1, "available": true, "version": "12345.12345.12345", "notes": ")" + notes
                                  + R"(", "checked": "2026-12-14T10:00:00.000Z", "other": [1, 2]})");
    EXPECT_TRUE (notice.available);
    EXPECT_EQ (notice.version, "12345.12345.12345"); // 17 characters: the longest accepted
    EXPECT_EQ (notice.notes, notes.substring (0, 300));
    EXPECT_EQ (notice.plugins.size(), 0);

    // Notes may be missing; a non-object "plugins" adds nothing.
    const auto bare = readText (R"({"fmt": 1, "available": true, "version": "1.2.0", "plugins": ["expander"]})");
    EXPECT_TRUE (bare.available);
    EXPECT_TRUE (bare.notes.isEmpty());
    EXPECT_EQ (bare.plugins.size(), 0);
}

TEST_F (UpdateNoticeTest, OnlyTheFormTheManagerWritesIsTaken)
{
    // Splices raw JSON tokens into the offer, so each case can change one field's type or text.
    const auto offer = [] (const char* fmt, const char* version) {
        return juce::String (R"({"fmt": )") + fmt + R"(, "available": true, "version": )" + version + "}";
    };
    // Leading zeros are allowed, as long as each part has at most five digits.
    EXPECT_TRUE (UpdateNotice::parse (offer ("1", "\"00001.0.0\"")).available);
    const char* notUtf8 = "{\"fmt\": 1, \"available\": true, \"version\": \"1.2.0\", \"notes\": \"\xff\"}";

    struct Case
    {
        const char* what;
        juce::String text;
    };
    const Case cases[] = {
        { "fmt as text", offer ("\"1\"", "\"1.2.0\"") },
        { "fmt 1.9", offer ("1.9", "\"1.2.0\"") },
        { "fmt 1.0", offer ("1.0", "\"1.2.0\"") },
        { "fmt 2^32 + 1", offer ("4294967297", "\"1.2.0\"") }, // 1 once cut to 32 bits
        { "fmt 1e300", offer ("1e300", "\"1.2.0\"") },       // no int can hold it
        { "fmt true", offer ("true", "\"1.2.0\"") },
        { "version as a number", offer ("1", "1.2") },
        { "version of dots", offer ("1", "\"...\"") },
        { "version of one part", offer ("1", "\"2\"") },
        { "version of four parts", offer ("1", "\"1.2.0.0\"") },
        { "single quotes", "{'fmt': 1, 'available': true, 'version': '1.2.0'}" },
        { "text after the object", offer ("1", "\"1.2.0\"") + " x" },
        { "a number JUCE would overflow on", R"({"fmt": 1, "available": true, "version": "1.2.0", "n": 99999999999999999999})" },
        { "not UTF-8", juce::String::fromUTF8 (notUtf8, (int) std::strlen (notUtf8)) },
        { "available 1", R"({"fmt": 1, "available": 1, "version": "1.2.0"})" },
        { "available as text", R"({"fmt": 1, "available": "true", "version": "1.2.0"})" },
        { "available false", R"({"fmt": 1, "available": false, "version": "1.2.0"})" },
        { "no available", R"({"fmt": 1, "version": "1.2.0"})" },
    };
    for (const auto& c : cases)
        expectEmpty (UpdateNotice::parse (c.text), c.what);
}

TEST_F (UpdateNoticeTest, NestingIsBoundedBeforeTheParserRecurses)
{
    // Nests the given number of arrays inside the outer object's "other" field.
    const auto withNested = [] (int levels) {
        return R"({"fmt": 1, "available": true, "version": "1.2.0", "other": )"
               + juce::String::repeatedString ("[", levels) + juce::String::repeatedString ("]", levels) + "}";
    };
    EXPECT_TRUE (UpdateNotice::parse (withNested (63)).available); // 64 levels with the outer object
    expectEmpty (UpdateNotice::parse (withNested (64)), "65 levels");

    // A notice of 16 KiB of "[" took down threads with a 1 MiB stack; so did
    // one whose brackets are inside a string for a byte-wise count, behind
    // quotes written in the three-byte form E0 80 A2 that JUCE's decoder
    // reads as '"' (its parser sees "n": "", "m": [[[...).
    const std::string quote = "\xe0\x80\xa2";
    std::string hidden = R"({"fmt": 1, "available": true, "version": "1.2.0", "n": ")" + quote + ", " + quote + "m"
                         + quote + ": ";
    // Fills with "[" so that, with the closing quote and brace, the text is exactly maxFileBytes
    // long.
    hidden += std::string ((size_t) UpdateNotice::maxFileBytes - hidden.size() - 2, '[') + "\"}";
    const std::pair<const char*, juce::String> texts[] = {
        { "16 KiB of [", juce::String::repeatedString ("[", (int) UpdateNotice::maxFileBytes) },
        { "brackets behind an overlong quote", juce::String::fromUTF8 (hidden.data(), (int) hidden.size()) },
    };
    for (const auto& [what, text] : texts)
    {
        const auto file = write (text);
        // Each text reaches the reader at the full size limit. So the size limit cannot reject it,
        // and only the nesting bound can.
        ASSERT_EQ (file.getSize(), UpdateNotice::maxFileBytes) << what;
        UpdateNotice notice;
        // Starts as available, so expectEmpty can only pass if read really replaced the record.
        notice.available = true;
        // Parsing on a small stack turns unbounded recursion into a crash of the test, instead of
        // a pass that happens to fit a large stack.
        kvtest::runOnSmallStack ([&] { notice = UpdateNotice::read (file); });
        expectEmpty (notice, what);
    }
}

TEST_F (UpdateNoticeTest, PluginEntriesAreCheckedOneByOne)
{
    // 32 characters is the longest plug-in name kept; 33 is dropped.
    const auto name32 = juce::String::repeatedString ("a", 32);
    const auto name33 = juce::String::repeatedString ("a", 33);
    // Of the fourteen entries, only three pass the checks: the 32-character name,
    // "noise-suppression" and "expander". Bad ones are skipped one by one without rejecting the
    // notice.
    const auto notice = readText (R"({"fmt": 1, "available": true, "version": "1.2.0", "plugins": {)"
                                  R"("-lead": "1.0.0", "Expander": "1.0.0", "noise_suppression": "1.0.0", )"
                                  R"(")" + name33 + R"(": "1.0.0", ")" + name32 + R"(": "1.0.0", )"
                                  R"("two-parts": "1.0", "four-parts": "1.0.0.0", "letter": "1.0.a", )"
                                  R"("six-digits": "123456.0.0", "empty-part": "1..0", "number": 1, "object": {}, )"
                                  R"("noise-suppression": "1.0.5", "expander": "00001.0.0"}})");
    ASSERT_TRUE (notice.available);

    // The kept entries come out in file order.
    EXPECT_EQ (notice.plugins.getAllKeys(), juce::StringArray (name32, "noise-suppression", "expander"));
    EXPECT_EQ (notice.plugins.getAllValues(), juce::StringArray ("1.0.0", "1.0.5", "00001.0.0"));
    // Lookups ignore case, so "EXPANDER" finds the lower-case entry.
    EXPECT_EQ (notice.versionFor ("EXPANDER"), "00001.0.0");
    // A rejected entry is not stored, so it has no version.
    EXPECT_TRUE (notice.versionFor ("two-parts").isEmpty());
}

TEST_F (UpdateNoticeTest, AtMostSixtyFourEntriesInFileOrder)
{
    juce::String entries;
    // Names for 0..25 are "plugin-a".."plugin-z". From 26 on, a first letter 'a' + i / 26 - 1 is
    // added. For example, 63 gives 63 / 26 = 2, so 'b', and 63 % 26 = 11, so 'l': "plugin-bl". 64
    // gives "plugin-bm".
    for (int i = 0; i < 70; ++i)
    {
        // Names of letters only: "plugin-a", ... "plugin-bs".
        juce::String name ("plugin-");
        if (i >= 26)
            name << juce::String::charToString ((juce::juce_wchar) ('a' + i / 26 - 1));
        name << juce::String::charToString ((juce::juce_wchar) ('a' + i % 26));
        entries << (i > 0 ? ", " : "") << "\"" << name << "\": \"1.0." << i << "\"";
    }

    const auto notice = readText (R"({"fmt": 1, "available": true, "version": "1.2.0", "plugins": {)" + entries + "}}");
    // The first 64 entries are kept and the other 6 are dropped.
    ASSERT_EQ (notice.plugins.size(), 64);
    EXPECT_EQ (notice.plugins.getAllKeys()[0], "plugin-a");
    EXPECT_EQ (notice.plugins.getAllValues()[63], "1.0.63");
    EXPECT_TRUE (notice.versionFor ("plugin-bl").isNotEmpty()); // entry 63
    EXPECT_TRUE (notice.versionFor ("plugin-bm").isEmpty());    // entry 64
}

TEST_F (UpdateNoticeTest, NewerIsDecidedPartByPartAsNumbers)
{
    const auto listed = UpdateNotice::parse (
        R"({"fmt": 1, "available": true, "version": "1.2.0", "plugins": {"noise-suppression": "1.0.5"}})");
    const auto unlisted = UpdateNotice::parse (R"({"fmt": 1, "available": true, "version": "1.2.0"})");
    // A default-constructed notice is not available, so it is never newer for any plug-in.
    const UpdateNotice none;

    struct Case
    {
        const UpdateNotice& notice;
        const char* id;
        const char* installed;
        bool newer;
    };
    const Case cases[] = {
        { listed, "noise-suppression", "1.0.4", true },
        { listed, "noise-suppression", "1.0.5", false },
        { listed, "noise-suppression", "1.0.10", false }, // 10 > 5 as numbers, though "10" < "5" as text
        { listed, "noise-suppression", "1.0", true },      // not a valid installed version
        { listed, "noise-suppression", "01.00.04", true },
        { listed, "noise-suppression", "2.0.0", false },
        { listed, "Noise-Suppression", "1.0.4", true },    // ids ignore case
        { listed, "expander", "0.0.1", false },            // not offered to this plug-in
        { unlisted, "expander", "9.9.9", true },           // no list: newer for every plug-in
        { unlisted, "noise-suppression", "1.2.0", true },
        { none, "expander", "0.0.1", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.notice.isNewerFor (c.id, c.installed), c.newer) << c.id << " " << c.installed;
}

TEST (KitVersionRule, ExactlyThreePartsOfOneToFiveDigits)
{
    // Exactly three parts, each of one to five digits; leading zeros are allowed.
    for (const char* valid : { "1.0.0", "0.0.0", "00001.0.0", "12345.12345.12345", "1.0.10" })
        EXPECT_TRUE (kv::isValidVersion (valid)) << valid;

    for (const char* invalid : { "", "1", "1.0", "1.0.0.0", "1..0", ".1.0", "1.0.", "123456.0.0", "1.0.a", " 1.0.0",
                                 "1.0.0 ", "-1.0.0", "1,0,0", "+1.0.0" })
        EXPECT_FALSE (kv::isValidVersion (invalid)) << invalid;
}

TEST (UpdateNoticeLocation, IsThePlatformNoticeUnderTheTestRoot)
{
    // The notice location comes from the platform paths and lies under the test machine root, so
    // tests never touch a real user's notice.
    EXPECT_EQ (kv::updateNoticeFile(), kv::platform::updateNoticeFile());
    EXPECT_TRUE (kv::updateNoticeFile().isAChildOf (kvtest::machineRoot()));
    EXPECT_EQ (kv::updateNoticeFile().getFileName(), "update.json");
}
} // namespace
