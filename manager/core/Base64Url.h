// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvale::manager
{
/** Decodes URL-safe base64 without padding ("-" and "_", no "=", no
    whitespace). Leftover bits at the end are dropped whatever their value; a
    length of 1 modulo 4 fails. out is emptied first and stays empty on
    failure. [any thread] */
bool decodeBase64 (const juce::String& text, std::vector<std::uint8_t>& out);
bool decodeBase64 (const char* text, std::size_t size, std::vector<std::uint8_t>& out);
} // namespace korvale::manager
