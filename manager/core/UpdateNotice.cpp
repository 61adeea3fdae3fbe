// SPDX-License-Identifier: GPL-3.0-or-later
#include "manager/core/UpdateNotice.h"

#include "platform/CreateNoOverwrite.h"
#include "platform/HeldFile.h"
#include "platform/Paths.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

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
    // A background check and the window's check may write at the same time.
    // Each writer removes what has the temporary name before it makes its
    // own, so two at once would rename each other's half-written file: they
    // take turns. (Only one Manager process runs at a time.)
    static std::mutex writers;
    const std::lock_guard<std::mutex> turn (writers);

    if (! state.available)
        return ! noticeFile.exists() || noticeFile.deleteFile();

    const auto text = formatUpdateNotice (state, juce::Time::getCurrentTime());

    if (! noticeFile.getParentDirectory().createDirectory())
        return false;

    const auto temporary = noticeFile.getSiblingFile (noticeFile.getFileName() + ".tmp");

    // The folder is shared by every user of the machine. Whatever has the
    // temporary name (a crash's leftover, or a link someone planted) is
    // removed itself, never written through, and the file is made anew;
    // when the name cannot be freed, or something takes it again meanwhile,
    // nothing is written.
    if (! kv::platform::removeEntry (temporary))
        return false;

    bool written = false;
    {
        auto out = kv::platform::createNewFile (temporary, kv::platform::NewFileReaders::everyone);

        if (out == nullptr)
            return false;

        written = out->write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    // One rename, which replaces a link under the notice's name itself and
    // never copies.
    if (written && kv::platform::replaceFile (temporary, noticeFile))
        return true;

    kv::platform::removeEntry (temporary);
    return false;
}
} // namespace korvale::manager
