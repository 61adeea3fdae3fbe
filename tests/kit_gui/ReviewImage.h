// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kvtest
{
/** Writes the image as <build>/review/<area>/<name>.png for a person to look
    at, replacing an older one. Needs KORVALE_BINARY_DIR (the build folder). */
inline void saveForReview (const juce::Image& image, const juce::String& area, const juce::String& name)
{
    const auto folder = juce::File (KORVALE_BINARY_DIR).getChildFile ("review").getChildFile (area);
    folder.createDirectory();
    const auto file = folder.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}
} // namespace kvtest
