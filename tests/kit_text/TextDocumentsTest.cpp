// SPDX-License-Identifier: GPL-3.0-or-later
#include "kit/text/TextDocuments.h"

#include "support/SmallStack.h"
#include "support/StateBlob.h"
#include "support/Utf8Cases.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace
{
/** The bytes as they stand, even when they are not well-formed UTF-8. */
juce::String utf8 (const char* bytes)
{
    return juce::String::fromUTF8 (bytes, (int) std::strlen (bytes));
}

juce::String repeated (const juce::String& text, int times)
{
    return juce::String::repeatedString (text, times);
}

/** levels copies of open, then levels copies of close. */
juce::String nested (const juce::String& open, const juce::String& close, int levels)
{
    return repeated (open, levels) + repeated (close, levels);
}

int elementDepth (const juce::XmlElement& element)
{
    int deepest = 0;
    for (auto* child : element.getChildIterator())
        if (! child->isTextElement())
            deepest = std::max (deepest, elementDepth (*child));
    return deepest + 1;
}

std::unique_ptr<juce::XmlElement> readBlob (const juce::MemoryBlock& blob)
{
    return kv::readStateXml (blob.getData(), (int) blob.getSize());
}

/** '<', '/', '>' and '"' in a three-byte form that JUCE's decoder reads as
    the ASCII character: markup a byte-wise scanner would take for text. */
const char* const overlongLess = "\xe0\x80\xbc";
const char* const overlongSlash = "\xe0\x80\xaf";
const char* const overlongGreater = "\xe0\x80\xbe";
const char* const overlongQuote = "\xe0\x80\xa2";

juce::String overlong (std::initializer_list<const char*> pieces)
{
    std::string bytes;
    for (auto* piece : pieces)
        bytes += piece;
    return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
}
/** Bytes at the very end of a readable page, followed by a page that cannot
    be read: a reader that reads one byte past them faults, in any build. */
class GuardedBytes
{
public:
    explicit GuardedBytes (const std::string& bytes)
    {
        pageSize = (std::size_t) ::sysconf (_SC_PAGESIZE);
        void* mapped = ::mmap (nullptr, 2 * pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            return;
        pages = static_cast<char*> (mapped);
        if (bytes.size() > pageSize || ::mprotect (pages + pageSize, pageSize, PROT_NONE) != 0)
            return;
        start = pages + pageSize - bytes.size();
        std::memcpy (start, bytes.data(), bytes.size());
        count = bytes.size();
    }

    ~GuardedBytes()
    {
        if (pages != nullptr)
            ::munmap (pages, 2 * pageSize);
    }

    GuardedBytes (const GuardedBytes&) = delete;
    GuardedBytes& operator= (const GuardedBytes&) = delete;

    bool ready() const { return start != nullptr; }
    const char* data() const { return start; }
    std::size_t size() const { return count; }

private:
    std::size_t pageSize = 0, count = 0;
    char* pages = nullptr;
    char* start = nullptr;
};
} // namespace

TEST (XmlDocuments, NestingIsBoundedBeforeTheParserRecurses)
{
    const auto atLimit = kv::parseXmlDocument (nested ("<a>", "</a>", 64));
    ASSERT_NE (atLimit, nullptr);
    EXPECT_EQ (elementDepth (*atLimit), 64);
    EXPECT_EQ (kv::xmlNestingDepth (nested ("<a>", "</a>", 65)), 65);
    EXPECT_EQ (kv::parseXmlDocument (nested ("<a>", "</a>", 65)), nullptr);

    // The damaged states and presets that took hosts down: refused on a
    // thread whose stack the parser's recursion would overflow.
    // The last: 3,800 levels of <a> written with the three-byte forms of
    // '<', '/' and '>' inside a state's root (64,615 bytes, within a state's
    // size limit), which a byte-wise count took for text.
    const juce::String texts[] = { nested ("<a>", "</a>", 30000), repeated ("<a>", 150000),
                                   "<STATE>" + kvtest::overlongNesting (3800) + "</STATE>" };
    int refused = 0;
    kvtest::runOnSmallStack ([&] {
        for (const auto& text : texts)
            refused += kv::parseXmlDocument (text) == nullptr ? 1 : 0;
    });
    EXPECT_EQ (refused, 3);
}

TEST (XmlDocuments, MarkupThatHidesTagsIsCountedAsTheParserReadsIt)
{
    // A counter that took these quotes, comments and sections for markup
    // would count too few levels.
    struct Case
    {
        const char* open;
        const char* close;
    };
    const Case cases[] = {
        { "<a x=\"/>\">", "</a>" },
        { "<a x='</a>' y=\"'\">", "</a>" },
        { "<a><!-- </a> -->", "</a>" },
        { "<a><![CDATA[</a>]]>", "</a>" },
        { "<a>&lt;/a&gt;", "</a >" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (kv::xmlNestingDepth (nested (c.open, c.close, 65)), 65) << c.open;
        const auto shallow = kv::parseXmlDocument (nested (c.open, c.close, 3));
        ASSERT_NE (shallow, nullptr) << c.open;
        EXPECT_EQ (elementDepth (*shallow), 3) << c.open;
    }
}

TEST (XmlDocuments, OnlyTheFormsTheFamilyWritesAreRead)
{
    struct Case
    {
        const char* what;
        juce::String text;
        bool read;
    };
    const Case cases[] = {
        { "declaration and blank line", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<a x=\"1\"/>\n", true },
        { "comments, text, references", "<!-- c --><a>t &amp;&lt;&gt;&quot;&apos; &#233;&#x1F600; ></a>", true },
        { "raw UTF-8 text", utf8 ("<a n=\"\xc3\xa9\">\xf0\x9f\x98\x80</a>"), true },
        { "anything after the root", "<a/> <b>junk<", true },
        { "DOCTYPE", "<!DOCTYPE a [<!ENTITY e \"<b><b>\">]><a>&e;</a>", false },
        { "processing instruction in an element", "<a><?pi?>x</a>", false }, // JUCE's parser never returns
        { "unknown entity", "<a>&e;</a>", false },
        { "entity running over a tag", "<a>&x</a>;</a>", false },
        { "reference to U+0000", "<a>&#0;</a>", false },
        { "reference above U+10FFFF", "<a>&#x110000;</a>", false },
        { "unquoted attribute", "<a x=1/>", false },
        { "name with a non-ASCII letter", utf8 ("<a\xc3\xa9/>"), false },
        { "space after '<'", "< a/>", false },
        { "unclosed element", "<a><b/>", false },
        { "text before the root", "x<a/>", false },
        { "empty", "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (kv::parseXmlDocument (c.text) != nullptr, c.read) << c.what;

    // A lead byte without its continuation bytes would make JUCE skip the
    // "</" after it (and, at the end, run past the text).
    EXPECT_EQ (kv::xmlNestingDepth (utf8 ("<a><a>\xe0</a>")), -1);
}

TEST (TextDocuments, OnlyWellFormedUtf8IsRead)
{
    // Both scanners refuse the whole text around a sequence that the UTF-8
    // rule (platform/Utf8.h, whose table this is) refuses, in text, in an
    // attribute or in a string: JUCE's decoder reads the longer forms as the
    // character they encode, so "\xe0\x80\xbc" is a '<' to its parser.
    for (const auto& c : kvtest::utf8Cases())
    {
        if (c.bytes.find ('\0') != std::string::npos)
            continue; // a String ends at a zero byte: textFromBytes's cases
        const int xmlDepth = c.wellFormed ? 1 : -1;
        EXPECT_EQ (kv::xmlNestingDepth (overlong ({ "<a>", c.bytes.c_str(), "</a>" })), xmlDepth) << c.what;
        EXPECT_EQ (kv::xmlNestingDepth (overlong ({ "<a x=\"", c.bytes.c_str(), "\"/>" })), xmlDepth) << c.what;
        EXPECT_EQ (kv::jsonNestingDepth (overlong ({ "[\"", c.bytes.c_str(), "\"]" })), xmlDepth) << c.what;
    }

    // Markup hidden behind the longer forms: tags that the parser would nest,
    // a string end that would let brackets through.
    const auto hiddenTags = overlong ({ "<a>", overlongLess, "b", overlongGreater, overlongLess, overlongSlash, "b",
                                        overlongGreater, "</a>" });
    EXPECT_EQ (kv::parseXmlDocument (hiddenTags), nullptr);
    EXPECT_EQ (kv::jsonNestingDepth (overlong ({ "[\"", overlongQuote, ", [[1]], ", overlongQuote, "\"]" })), -1);
}

TEST (StateBlobs, OnlyWholeBlobsOfBoundedSizeAreRead)
{
    juce::XmlElement state ("STATE");
    state.setAttribute ("userPreset", "<Voice> & \"more\"");
    juce::MemoryBlock written;
    juce::AudioProcessor::copyXmlToBinary (state, written);
    const auto read = readBlob (written);
    ASSERT_NE (read, nullptr);
    EXPECT_TRUE (read->isEquivalentTo (&state, false));

    // Text of exactly the limit, and one byte more.
    const juce::String head = "<STATE/><!--";
    const auto padded = [&] (int size) { return head + repeated ("x", size - head.length() - 3) + "-->"; };
    EXPECT_NE (readBlob (kvtest::stateBlob (padded (kv::maxStateXmlBytes))), nullptr);
    EXPECT_EQ (readBlob (kvtest::stateBlob (padded (kv::maxStateXmlBytes + 1))), nullptr);

    EXPECT_EQ (readBlob (kvtest::stateBlob (kvtest::deepState ({}, 64))), nullptr);
    juce::MemoryBlock cut (written.getData(), written.getSize() - 3);
    EXPECT_EQ (readBlob (cut), nullptr);
    EXPECT_EQ (readBlob (kvtest::stateBlob ("<STATE x=\"1\">")), nullptr);
    EXPECT_EQ (kv::readStateXml (nullptr, 100), nullptr);
}

TEST (JsonDocuments, StrictJsonIsCountedWithoutRecursion)
{
    struct Case
    {
        const char* text;
        int depth;
    };
    const Case cases[] = {
        { "{}", 1 },
        { " [ ] ", 1 },
        { "{\"a\": [1, -0.5e-3, 2E+10, true, false, null, \"\\u00e9\\n\\\"\\/\"], \"b\": {}}", 2 },
        { "\"text\"", 0 },
        { "[123456789012345678, 1e1234]", 1 },
        { "[1234567890123456789]", -1 }, // 19 integer digits overflow JUCE's reader
        { "[1e12345]", -1 },
        { "", -1 },
        { "{", -1 },
        { "{\"a\": 1,}", -1 },
        { "[1,]", -1 },
        { "{'a': 1}", -1 },
        { "{\"a\": 1} x", -1 },
        { "{\"a\" 1}", -1 },
        { "{1: 2}", -1 },
        { "[01]", -1 },
        { "[1.]", -1 },
        { "[.5]", -1 },
        { "[+1]", -1 },
        { "[- 1]", -1 },
        { "[1e]", -1 },
        { "[\"\t\"]", -1 },
        { "[\"\\x\"]", -1 },
        { "[\"\\u12\"]", -1 },
        { "\f[]", -1 },
        { "[\"\xe0\"]", -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (kv::jsonNestingDepth (utf8 (c.text)), c.depth) << c.text;

    EXPECT_EQ (kv::jsonNestingDepth (nested ("[", "]", 65)), 65);
    EXPECT_EQ (kv::jsonNestingDepth (nested ("{\"a\":[", "]}", 3)), 6);
}

TEST (TextDocuments, BytesBecomeTextWithoutReadingPastThem)
{
    // A byte-order mark alone is empty text, as an empty file is; so are
    // bytes that are not UTF-8 (JUCE would read them as Windows-1252, and
    // its String functions step past the end of a lone lead byte such as
    // FA) and UTF-16 of an odd length, with an unpaired surrogate or a zero.
    // JUCE's createStringFromData read the byte after a lone UTF-8 mark.
    using namespace std::string_literals;
    struct Case
    {
        const char* what;
        std::string bytes, text;
    };
    const Case cases[] = {
        { "nothing", ""s, "" },
        { "UTF-8 mark alone", "\xef\xbb\xbf"s, "" },
        { "UTF-8 mark and one byte", "\xef\xbb\xbf<"s, "<" },
        { "UTF-8 mark and a document", "\xef\xbb\xbf<a/>"s, "<a/>" },
        { "UTF-8 mark twice", "\xef\xbb\xbf\xef\xbb\xbf"s, "\xef\xbb\xbf" },
        { "one byte", "<"s, "<" },
        { "one byte that is not UTF-8", "\xe9"s, "" },
        { "a lead byte of five", "\xfa"s, "" },
        { "Windows-1252", "<a n=\"\xe9\"/>"s, "" },
        { "a longer form", "<a>"s + overlongLess + "</a>", "" },
        { "a zero byte", "<a/>\0"s, "" },
        { "UTF-8 mark and a zero byte", "\xef\xbb\xbf\0"s, "" },
        { "UTF-16LE mark alone", "\xff\xfe"s, "" },
        { "UTF-16BE mark alone", "\xfe\xff"s, "" },
        { "UTF-16LE mark and one byte", "\xff\xfe<"s, "" },
        { "UTF-16LE mark and three bytes", "\xff\xfe<\0<"s, "" },
        { "UTF-16BE mark and one byte", "\xfe\xff\0"s, "" },
        { "UTF-16BE mark and three bytes", "\xfe\xff\0<\0"s, "" },
        { "UTF-16LE", "\xff\xfe<\0a\0/\0>\0"s, "<a/>" },
        { "UTF-16BE", "\xfe\xff\0<\0a\0/\0>"s, "<a/>" },
        { "UTF-16LE surrogate pair", "\xff\xfe\x3d\xd8\x00\xde"s, "\xf0\x9f\x98\x80" },
        { "UTF-16BE surrogate pair", "\xfe\xff\xd8\x3d\xde\x00"s, "\xf0\x9f\x98\x80" },
        { "UTF-16LE high surrogate last", "\xff\xfe<\0\x3d\xd8"s, "" },
        { "UTF-16LE high surrogate before a character", "\xff\xfe\x3d\xd8<\0"s, "" },
        { "UTF-16LE low surrogate alone", "\xff\xfe\x00\xde"s, "" },
        { "UTF-16LE zero", "\xff\xfe<\0a\0/\0>\0\0\0"s, "" },
    };
    for (const auto& c : cases)
    {
        const GuardedBytes input (c.bytes);
        ASSERT_TRUE (input.ready()) << c.what;
        const auto text = kv::textFromBytes (input.data(), input.size());
        EXPECT_EQ (std::string (text.toRawUTF8()), c.text) << c.what;

        // The same bytes as a file's text and as a state blob's: read to a
        // document only when they hold one.
        const bool document = c.text == "<a/>";
        EXPECT_EQ (kv::parseXmlDocument (text) != nullptr, document) << c.what;
        juce::MemoryOutputStream header;
        header.writeInt (0x21324356);
        header.writeInt ((int) c.bytes.size());
        const GuardedBytes blob (std::string (static_cast<const char*> (header.getData()), header.getDataSize())
                                 + c.bytes);
        ASSERT_TRUE (blob.ready()) << c.what;
        EXPECT_EQ (kv::readStateXml (blob.data(), (int) blob.size()) != nullptr, document) << c.what;
    }
}
