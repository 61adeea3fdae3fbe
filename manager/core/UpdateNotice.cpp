// SPDX-License-Identifier: GPL-3.0-or-later
#include "manager/core/UpdateNotice.h"

#include "manager/core/Ed25519.h"
#include "platform/CreateNoOverwrite.h"
#include "platform/HeldFile.h"
#include "platform/Paths.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sodium.h>

namespace korvale::manager
{
namespace
{
juce::String member (const juce::String& name, const juce::String& value)
{
    return quoteJsonString (name) + ": " + value;
}
} // namespace

juce::String quoteJsonString (const juce::String& text)
{
    juce::MemoryOutputStream out;
    out << '"';

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        switch (c)
        {
            case '"':  out << "\\\""; break;
            case '\\': out << "\\\\"; break;
            case 0x08: out << "\\b"; break;
            case 0x09: out << "\\t"; break;
            case 0x0A: out << "\\n"; break;
            case 0x0C: out << "\\f"; break;
            case 0x0D: out << "\\r"; break;
            default:
                if (c < 0x20)
                    out << "\\u" << juce::String::toHexString ((int) c).paddedLeft ('0', 4);
                else
                    out.appendUTF8Char (c);
                break;
        }
    }

    out << '"';
    return out.toUTF8();
}

juce::String formatCheckedTime (juce::Time time)
{
    char text[64];
    std::snprintf (text, sizeof (text), "%04d-%02d-%02dT%02d:%02d:%02d.%03d",
                   time.getYear(), time.getMonth() + 1, time.getDayOfMonth(),
                   time.getHours(), time.getMinutes(), time.getSeconds(), time.getMilliseconds());

    juce::String result (text);
    const auto offsetMinutes = time.getUTCOffsetSeconds() / 60;

    if (offsetMinutes == 0)
        return result + "Z";

    std::snprintf (text, sizeof (text), "%c%02d:%02d", offsetMinutes < 0 ? '-' : '+',
                   std::abs (offsetMinutes) / 60, std::abs (offsetMinutes) % 60);
    return result + juce::String (text);
}

juce::String formatUpdateNotice (const UpdateState& state, juce::Time checked)
{
    juce::StringArray members;
    members.add (member ("fmt", "1"));
    members.add (member ("available", "true"));
    members.add (member ("version", quoteJsonString (state.version)));
    members.add (member ("notes", quoteJsonString (state.notes)));

    if (state.plugins.size() > 0)
    {
        juce::StringArray plugins;
        const auto& keys = state.plugins.getAllKeys();
        const auto& values = state.plugins.getAllValues();

        for (int i = 0; i < keys.size(); ++i)
            plugins.add (member (keys[i], quoteJsonString (values[i])));

        members.add (member ("plugins", "{" + plugins.joinIntoString (", ") + "}"));
    }

    members.add (member ("checked", quoteJsonString (formatCheckedTime (checked))));
    return "{" + members.joinIntoString (", ") + "}";
}

juce::File updateNoticeFile()
{
    return kv::platform::updateNoticeFile();
}

bool writeUpdateState (const UpdateState& state, const juce::File& noticeFile)
{
    // A notice that another Manager removed meanwhile is cleared as asked;
    // only one that is still there counts as a failure.
    if (! state.available)
        return kv::platform::removeEntry (noticeFile);

    const auto text = formatUpdateNotice (state, juce::Time::getCurrentTime());

    if (! noticeFile.getParentDirectory().createDirectory() || ! cryptoReady())
        return false;

    // The folder is shared by every user of the machine, so the temporary
    // file has a name of this write's own: made new, never through a link,
    // never anything that already has the name. Whatever else lies in the
    // folder (another writer's file in progress, a crash's leftover, a link
    // someone planted) is left alone and never blocks this write. A name
    // that is taken after all (64 random bits: not by chance) gives way to
    // another one.
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        std::uint8_t random[8];
        randombytes_buf (random, sizeof (random));
        const auto temporary = noticeFile.getSiblingFile (noticeFile.getFileName() + ".tmp-"
                                                          + juce::String::toHexString (random, (int) sizeof (random), 0));

        auto out = kv::platform::createNewFile (temporary, kv::platform::NewFileReaders::everyone);

        if (out == nullptr)
            continue;

        const bool written = out->write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        out.reset();

        // One rename, which replaces a link under the notice's name itself and
        // never copies. It fails when the folder does not let this user
        // replace the notice (e.g. someone else's in a sticky folder).
        if (written && kv::platform::replaceFile (temporary, noticeFile))
            return true;

        kv::platform::removeEntry (temporary);
        return false;
    }

    return false;
}
} // namespace korvale::manager
