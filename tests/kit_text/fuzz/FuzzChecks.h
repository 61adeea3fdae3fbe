// SPDX-License-Identifier: GPL-3.0-or-later
// What every fuzz target checks of an XML document a reader accepted.
#pragma once

#include "kit/text/TextDocuments.h"

#include <algorithm>
#include <cstdlib>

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

/** The tree JUCE built from text never nests deeper than the linear count
    said, and that count was within the limit. */
inline void checkAccepted (const juce::XmlElement& root, const juce::String& text)
{
    const int counted = kv::xmlNestingDepth (text);
    if (counted < 1 || counted > kv::maxDocumentDepth || elementDepth (root) > counted)
        std::abort();
}

inline juce::String bytesAsText (const std::uint8_t* data, std::size_t size)
{
    return juce::String::createStringFromData (data, (int) size);
}
} // namespace fuzz
