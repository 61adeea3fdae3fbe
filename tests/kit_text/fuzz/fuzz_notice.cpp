// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer entry for the update notice reader, given the file's bytes, and
// for JUCE's JSON parser on every text the linear check lets through.
#include "FuzzChecks.h"

#include "kit/text/TextDocuments.h"
#include "kit/gui/UpdateNotice.h"

#include <algorithm>
#include <cstdlib>

namespace
{
int containerDepth (const juce::var& value)
{
    int deepest = 0;
    if (auto* array = value.getArray())
        for (const auto& item : *array)
            deepest = std::max (deepest, containerDepth (item));
    else if (auto* object = value.getDynamicObject())
        for (const auto& property : object->getProperties())
            deepest = std::max (deepest, containerDepth (property.value));
    else
        return 0;
    return deepest + 1;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // As UpdateNotice::read turns the file's bytes into text.
    const auto text = fuzz::bytesAsText (data, size);
    const auto notice = kv::UpdateNotice::parse (text);

    if (notice.available)
    {
        if (! kv::isValidVersion (notice.version) || notice.notes.length() > kv::UpdateNotice::maxNotesLength
            || notice.plugins.size() > kv::UpdateNotice::maxPluginEntries)
            std::abort();
        for (const auto& version : notice.plugins.getAllValues())
            if (! kv::isValidVersion (version))
                std::abort();
        notice.isNewerFor ("expander", "1.0.0");
    }
    else if (notice.version.isNotEmpty() || notice.notes.isNotEmpty() || notice.plugins.size() > 0)
    {
        std::abort();
    }

    const int counted = kv::jsonNestingDepth (text);
    if (counted >= 0 && counted <= kv::maxDocumentDepth)
    {
        if (containerDepth (juce::JSON::parse (text)) > counted)
            std::abort();
        fuzz::checkDecodesAsWritten (text);
    }

    return 0;
}
