// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <cstring>
#include <string>

namespace kvtest
{
/** A state blob as juce::AudioProcessor::copyXmlToBinary lays it out
    (magic "VC2!", the text's length, the text, a zero byte), around any
    text: also around XML too deep for JUCE's writer to write. */
inline juce::MemoryBlock stateBlob (const juce::String& xmlText)
{
    // The bytes as they stand: getNumBytesAsUTF8 would count a character's
    // longer form (E0 80 BC) as the one byte of its shortest.
    const char* bytes = xmlText.toRawUTF8();
    const auto size = std::strlen (bytes);
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) size);
    out.write (bytes, size);
    out.writeByte (0);
    return out.getMemoryBlock();
}

/** "<STATE>", around inner and levels nested elements, then "</STATE>". */
inline juce::String deepState (const juce::String& inner, int levels)
{
    return "<STATE>" + inner + juce::String::repeatedString ("<a>", levels)
           + juce::String::repeatedString ("</a>", levels) + "</STATE>";
}

/** levels nested "<a>" elements whose '<', '/' and '>' are written in the
    three-byte forms E0 80 BC, E0 80 AF and E0 80 BE, which JUCE's decoder
    reads as those characters: 17 bytes a level that a byte-wise count takes
    for text. Inside "<STATE>" 3,800 levels make 64,615 bytes, within a
    state's size limit. */
inline juce::String overlongNesting (int levels)
{
    const std::string open = "\xe0\x80\xbc" "a" "\xe0\x80\xbe";
    const std::string close = "\xe0\x80\xbc" "\xe0\x80\xaf" "a" "\xe0\x80\xbe";
    std::string bytes;
    for (int i = 0; i < levels; ++i)
        bytes += open;
    for (int i = 0; i < levels; ++i)
        bytes += close;
    return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
}
} // namespace kvtest
