// SPDX-License-Identifier: GPL-3.0-or-later
// What every fuzz target checks of an XML document a reader accepted.
#pragma once

#include "kit/text/TextDocuments.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace fuzz
{
inline int elementDepth (const juce::XmlElement& element)
{
    int deepest = 0;
    for (auto* child : element.getChildIterator())
        if (! child->isTextElement())
            deepest = std::max (deepest, elementDepth (*child));
    return deepest + 1;
}

/** JUCE's decoder reads text that a reader let through as its bytes say:
    every character it decodes, written again in its shortest form, gives
    back the same bytes. A longer form (E0 80 BC for '<') would be markup to
    JUCE's parsers and text to the linear checks. */
inline void checkDecodesAsWritten (const juce::String& text)
{
    std::string again;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        char buffer[8] = {};
        juce::CharPointer_UTF8 out (buffer);
        out.write (p.getAndAdvance());
        again.append (buffer, (std::size_t) (out.getAddress() - buffer));
    }
    if (again != text.toRawUTF8())
        std::abort();
}

/** The tree JUCE built from text never nests deeper than the linear count
    said, that count was within the limit, and JUCE read the characters the
    count saw. */
inline void checkAccepted (const juce::XmlElement& root, const juce::String& text)
{
    const int counted = kv::xmlNestingDepth (text);
    if (counted < 1 || counted > kv::maxDocumentDepth || elementDepth (root) > counted)
        std::abort();
    checkDecodesAsWritten (text);
}

/** The text of a file's bytes, as the readers take it. */
inline juce::String bytesAsText (const std::uint8_t* data, std::size_t size)
{
    return kv::textFromBytes (data, size);
}
} // namespace fuzz
