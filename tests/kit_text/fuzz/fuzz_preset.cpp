// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer entry for the preset file reader, given the file's bytes.
#include "FuzzChecks.h"

#include "plugins/expander/presets/PresetFile.h"

#include <cmath>

// Only files the preset reader accepts are checked further; a refused file must leave values
// empty.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto text = fuzz::bytesAsText (data, size);
    std::vector<korvale::PresetValue> values;

    if (korvale::parsePresetFileText (text, "expander", values).wasOk())
    {
        // An accepted preset must also parse as a plain XML document whose tree stays within the
        // linear nesting count.
        if (auto root = kv::parseXmlDocument (text))
            fuzz::checkAccepted (*root, text);
        else
            std::abort();

        // Each accepted value needs an id and a non-infinite number.
        for (const auto& v : values)
            if (v.id.isEmpty() || std::isinf (v.value))
                std::abort();
    }
    else if (! values.empty())
    {
        std::abort();
    }

    return 0;
}
