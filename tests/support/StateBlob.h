// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

namespace kvtest
{
/** A state blob as juce::AudioProcessor::copyXmlToBinary lays it out
    (magic "VC2!", the text's length, the text, a zero byte), around any
    text: also around XML too deep for JUCE's writer to write. */
inline juce::MemoryBlock stateBlob (const juce::String& xmlText)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) xmlText.getNumBytesAsUTF8());
    out << xmlText;
    out.writeByte (0);
    return out.getMemoryBlock();
}

/** "<STATE>", around inner and levels nested elements, then "</STATE>". */
inline juce::String deepState (const juce::String& inner, int levels)
{
    return "<STATE>" + inner + juce::String::repeatedString ("<a>", levels)
           + juce::String::repeatedString ("</a>", levels) + "</STATE>";
}
} // namespace kvtest
