// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer entry for the settings file reader, given the file's bytes.
#include "FuzzChecks.h"

#include "kit/gui/Settings.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto text = fuzz::bytesAsText (data, size);

    if (auto root = kv::Settings::parseXml (text))
    {
        if (! root->hasTagName (kv::Settings::rootTag))
            std::abort();
        fuzz::checkAccepted (*root, text);
        root->getBoolAttribute ("colourBlind");
    }

    return 0;
}
