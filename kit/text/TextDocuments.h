// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

/** The checks every outside document passes before JUCE parses it: state
    blobs, preset files and the settings file (XML), the update notice (JSON);
    and the strict number reader for the values in them.
    JUCE's parsers recurse once per nesting level, so a document nested many
    thousand levels deep would overflow the reading thread's stack; and both
    read some malformed text in ways that hang, overrun or overflow. One
    linear pass without recursion refuses such text first. Everything here
    needs juce_core and the standard-library-only UTF-8 check of
    platform/Utf8.h. [any thread] */
namespace kv
{
/** The deepest nesting of elements (XML) or containers (JSON) that is read.
    The family's documents nest two or three levels deep. */
constexpr int maxDocumentDepth = 64;

/** The longest XML text of a state blob that is read. The plug-ins' states
    are smaller than 2 KiB. */
constexpr int maxStateXmlBytes = 65536;

/** The text of a document's bytes from outside (a file, a state blob): the
    one way the family's readers turn bytes into text. A UTF-8 byte-order
    mark (EF BB BF) is dropped; after a UTF-16 mark (FF FE little-endian,
    FE FF big-endian) the rest is decoded as UTF-16. Empty text, read as an
    empty file is, for a mark alone and for bytes that are not text: not
    well-formed UTF-8 (platform::isWellFormedUtf8 in platform/Utf8.h, which
    also refuses a zero byte; JUCE would read them as Windows-1252, and its
    String functions run past the end of malformed UTF-8), an odd number of
    bytes after a UTF-16 mark, an unpaired surrogate or a zero in UTF-16.
    Nothing beyond the size bytes is read (JUCE's createStringFromData reads
    the byte after a lone UTF-8 mark). */
juce::String textFromBytes (const void* data, std::size_t size);

/** The deepest element nesting of XML text (the root element counts 1), or
    -1 when the text is not in the forms the family's files use: well-formed
    UTF-8; before the root only white space, comments and processing
    instructions (the XML declaration); elements with ASCII names and
    attributes whose values are in single or double quotes; text, comments
    and CDATA sections inside elements; and as references only &amp; &lt;
    &gt; &quot; &apos; and decimal or hexadecimal character references to
    U+0001 to U+10FFFF. Whatever follows the root element's end is not read
    (JUCE's parser ignores it as well). Refused among others: a DOCTYPE,
    processing instructions inside elements, other entities. The count never
    comes out lower than the nesting JUCE's parser would build. */
int xmlNestingDepth (const juce::String& text);

/** The root element of an XML document, or null unless xmlNestingDepth
    accepts the text with at most maxDocumentDepth levels and JUCE's parser
    then reads it without reporting any error. */
std::unique_ptr<juce::XmlElement> parseXmlDocument (const juce::String& text);

/** The XML of a state blob written by juce::AudioProcessor::copyXmlToBinary,
    or null when the blob is not one, is cut short, holds more than
    maxStateXmlBytes of text, or does not pass parseXmlDocument. (JUCE's own
    reader is lenient: it turns half a blob into a state that resets every
    parameter it no longer holds.) */
std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes);

/** Parses a decimal number (optional sign, digits, point, exponent) that must
    use the whole trimmed text and fit a finite float: "nan", "inf" and values
    beyond the float range are refused. Independent of the locale. */
bool parseStrictNumber (const juce::String& text, float& value);

/** The deepest container nesting of JSON text (the outer object or array
    counts 1; a lone scalar 0), or -1 when the text is not one strict JSON
    value (RFC 8259: double-quoted strings with the standard escapes and no
    raw control characters, no other white space than space, tab, CR and
    LF, nothing after the value) in well-formed UTF-8, or holds a number
    with more than 18 integer digits or more than 4 exponent digits (which
    JUCE's parser would overflow on). */
int jsonNestingDepth (const juce::String& text);
} // namespace kv
