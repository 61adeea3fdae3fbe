// SPDX-License-Identifier: GPL-3.0-or-later
#include "manager/core/UpdateManifest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace korvale::manager
{
namespace
{
const std::string goodHash = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

/** A JSON object as ordered (name, raw JSON value) members. */
struct Members
{
    std::vector<std::pair<std::string, std::string>> list;

    Members with (const std::string& name, const std::string& raw) const
    {
        auto copy = *this;
        for (auto& member : copy.list)
            if (member.first == name)
            {
                member.second = raw;
                return copy;
            }
        copy.list.emplace_back (name, raw);
        return copy;
    }

    Members without (const std::string& name) const
    {
        auto copy = *this;
        copy.list.erase (std::remove_if (copy.list.begin(), copy.list.end(),
                                        [&] (const auto& m) { return m.first == name; }),
                         copy.list.end());
        return copy;
    }

    std::string json() const
    {
        std::string out = "{";
        for (const auto& [name, raw] : list)
            out += (out.size() > 1 ? "," : "") + ("\"" + name + "\":") + raw;
        return out + "}";
    }
};

Members installer (const std::string& version = "1.2.3")
{
    return { { { "file", "\"Korvale-Setup-" + version + ".exe\"" },
               { "size", "1048576" },
               { "sha256", "\"" + goodHash + "\"" } } };
}

Members manifest()
{
    return { { { "fmt", "1" },
               { "kind", "\"korvale-update\"" },
               { "version", "\"1.2.3\"" },
               { "installer", installer().json() },
               { "notes", "\"Faster start.\"" },
               { "plugins", R"({"noise-suppression":"1.2.3","expander":"1.0.4"})" } } };
}

Members withVersion (const std::string& version)
{
    return manifest().with ("version", "\"" + version + "\"").with ("installer", installer (version).json());
}

std::string plugins (int count, const std::string& extraName = {})
{
    std::string out = "{";
    for (int i = 0; i < count; ++i)
    {
        std::string name = "p";
        for (int n = i; n > 0; n /= 26)
            name += (char) ('a' + n % 26);
        out += (i > 0 ? "," : "") + ("\"" + name + "\":\"1.0.0\"");
    }
    if (! extraName.empty())
        out += (count > 0 ? "," : "") + ("\"" + extraName + "\":\"1.0.0\"");
    return out + "}";
}

std::string quoted (const std::string& s) { return "\"" + s + "\""; }

std::string repeat (const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

struct Case
{
    const char* name;
    std::string payload;
    bool ok;
};

TEST (UpdateManifest, RuleTable)
{
    const auto base = manifest();
    const Case cases[] = {
        { "complete manifest", base.json(), true },
        { "not JSON", "{\"fmt\":", false },
        { "top-level array", "[" + base.json() + "]", false },
        { "fmt 2", base.with ("fmt", "2").json(), false },
        { "fmt as string", base.with ("fmt", "\"1\"").json(), false },
        { "fmt 1.0", base.with ("fmt", "1.0").json(), false },
        { "fmt 1e0", base.with ("fmt", "1e0").json(), false },
        { "fmt missing", base.without ("fmt").json(), false },
        { "kind in capitals", base.with ("kind", "\"KORVALE-UPDATE\"").json(), false },
        { "kind missing", base.without ("kind").json(), false },
        { "version 1.2", withVersion ("1.2").json(), false },
        { "version 1.02.3", withVersion ("1.02.3").json(), false },
        { "version 1.2.3.4", withVersion ("1.2.3.4").json(), false },
        { "version a number", base.with ("version", "1").json(), false },
        { "version 10.20.30", withVersion ("10.20.30").json(), true },
        { "file in other letter case", base.with ("installer", installer().with ("file", "\"korvale-setup-1.2.3.exe\"").json()).json(), false },
        { "file with a folder", base.with ("installer", installer().with ("file", "\"dl/Korvale-Setup-1.2.3.exe\"").json()).json(), false },
        { "file of another version", base.with ("installer", installer ("1.2.4").json()).json(), false },
        { "installer missing", base.without ("installer").json(), false },
        { "installer an array", base.with ("installer", "[]").json(), false },
        { "size missing", base.with ("installer", installer().without ("size").json()).json(), false },
        { "size 0", base.with ("installer", installer().with ("size", "0").json()).json(), false },
        { "size 512 MiB", base.with ("installer", installer().with ("size", "536870912").json()).json(), true },
        { "size 512 MiB + 1", base.with ("installer", installer().with ("size", "536870913").json()).json(), false },
        { "size 1", base.with ("installer", installer().with ("size", "1").json()).json(), true },
        { "size fractional", base.with ("installer", installer().with ("size", "1000.5").json()).json(), false },
        { "size negative", base.with ("installer", installer().with ("size", "-5").json()).json(), false },
        { "size as string", base.with ("installer", installer().with ("size", "\"5\"").json()).json(), false },
        { "sha256 of 63", base.with ("installer", installer().with ("sha256", quoted (goodHash.substr (1))).json()).json(), false },
        { "sha256 of 65", base.with ("installer", installer().with ("sha256", quoted (goodHash + "0")).json()).json(), false },
        { "sha256 upper case", base.with ("installer", installer().with ("sha256", quoted ("ABCDEF" + goodHash.substr (6))).json()).json(), false },
        { "sha256 not hex", base.with ("installer", installer().with ("sha256", quoted ("g" + goodHash.substr (1))).json()).json(), false },
        { "notes of 2000", base.with ("notes", quoted (std::string (2000, 'n'))).json(), true },
        { "notes of 2000 non-ASCII", base.with ("notes", quoted (repeat ("\xC3\xA9", 2000))).json(), true },
        { "notes of 2001", base.with ("notes", quoted (std::string (2001, 'n'))).json(), false },
        // A character outside the Basic Multilingual Plane counts once, escaped
        // as a surrogate pair or written as raw UTF-8.
        { "notes of 1999 + escaped emoji", base.with ("notes", quoted (std::string (1999, 'n') + "\\ud83d\\ude00")).json(), true },
        { "notes of 2000 + escaped emoji", base.with ("notes", quoted (std::string (2000, 'n') + "\\ud83d\\ude00")).json(), false },
        { "notes of 1999 + raw emoji", base.with ("notes", quoted (std::string (1999, 'n') + "\xF0\x9F\x98\x80")).json(), true },
        { "notes null", base.with ("notes", "null").json(), true },
        { "notes absent", base.without ("notes").json(), true },
        { "notes a number", base.with ("notes", "3").json(), false },
        { "plugins of 64", base.with ("plugins", plugins (64)).json(), true },
        { "plugins of 65", base.with ("plugins", plugins (65)).json(), false },
        { "plugins an array", base.with ("plugins", R"(["expander"])").json(), false },
        { "plugins empty", base.with ("plugins", "{}").json(), true },
        { "plugins null", base.with ("plugins", "null").json(), true },
        { "plugins absent", base.without ("plugins").json(), true },
        { "plugin name of 32", base.with ("plugins", plugins (0, std::string (32, 'a'))).json(), true },
        { "plugin name of 33", base.with ("plugins", plugins (0, std::string (33, 'a'))).json(), false },
        { "plugin name upper case", base.with ("plugins", plugins (0, "Expander")).json(), false },
        { "plugin name with digit", base.with ("plugins", plugins (0, "expander2")).json(), false },
        { "plugin name with underscore", base.with ("plugins", plugins (0, "noise_suppression")).json(), false },
        { "plugin name leading dash", base.with ("plugins", plugins (0, "-expander")).json(), false },
        { "plugin name empty", base.with ("plugins", R"({"":"1.0.0"})").json(), false },
        { "plugin version with leading zeros", base.with ("plugins", R"({"expander":"01.02.03"})").json(), true },
        { "plugin version 1.2", base.with ("plugins", R"({"expander":"1.2"})").json(), false },
        { "plugin version 1.2.3.4", base.with ("plugins", R"({"expander":"1.2.3.4"})").json(), false },
        { "plugin version group of six", base.with ("plugins", R"({"expander":"1.2.123456"})").json(), false },
        { "plugin version a number", base.with ("plugins", R"({"expander":1})").json(), false },
        { "extra members at every level",
          base.with ("extra", R"({"x":[1]})")
              .with ("installer", installer().with ("mirror", "\"elsewhere\"").json())
              .json(),
          true },
    };

    for (const auto& c : cases)
    {
        UpdateManifest out;
        out.version = "stale";
        out.plugins.set ("stale", "1.0.0");
        EXPECT_EQ (parseManifest (juce::String::fromUTF8 (c.payload.data(), (int) c.payload.size()), out), c.ok)
            << c.name << ": " << c.payload.substr (0, 300);

        if (! c.ok)
        {
            EXPECT_TRUE (out.version.isEmpty()) << c.name;
            EXPECT_EQ (out.installer.size, 0) << c.name;
            EXPECT_EQ (out.plugins.size(), 0) << c.name;
        }
    }
}

TEST (UpdateManifest, HandsOutParsedValues)
{
    const auto payload = manifest().with ("plugins", R"({"expander":"1.0.4","noise-suppression":"1.2.3","expander":"1.0.5"})").json();
    UpdateManifest out;
    ASSERT_TRUE (parseManifest (payload, out));
    EXPECT_EQ (out.version, "1.2.3");
    EXPECT_EQ (out.installer.file, "Korvale-Setup-1.2.3.exe");
    EXPECT_EQ (out.installer.size, 1048576);
    EXPECT_EQ (out.installer.sha256, juce::String (goodHash));
    EXPECT_EQ (out.notes, "Faster start.");
    ASSERT_EQ (out.plugins.size(), 2);
    EXPECT_EQ (out.plugins["Expander"], "1.0.5"); // keys ignore case; a repeated name keeps the last value
    EXPECT_EQ (out.plugins["noise-suppression"], "1.2.3");

    UpdateManifest noNotes;
    ASSERT_TRUE (parseManifest (manifest().with ("notes", "null").without ("plugins").json(), noNotes));
    EXPECT_TRUE (noNotes.notes.isEmpty());
    EXPECT_EQ (noNotes.plugins.size(), 0);
}

TEST (UpdateManifest, NotesHoldWholeCharacters)
{
    struct NotesCase { const char* escaped; const char* utf8; };
    const NotesCase cases[] = {
        { "a\\ud83d\\ude00b", "a\xF0\x9F\x98\x80" "b" },                     // a pair is one character, U+1F600
        { "\\ud83d\\ude00\\ud83c\\udfb5", "\xF0\x9F\x98\x80\xF0\x9F\x8E\xB5" },
        { "a\\ud83db", "a\xEF\xBF\xBD" "b" },                                   // a lone half is U+FFFD
        { "a\\ude00\\ud83d", "a\xEF\xBF\xBD\xEF\xBF\xBD" },                 // halves in the wrong order
        { "\\u00e9\\u20ac", "\xC3\xA9\xE2\x82\xAC" },                         // within the plane: unchanged
    };

    for (const auto& c : cases)
    {
        UpdateManifest out;
        ASSERT_TRUE (parseManifest (manifest().with ("notes", quoted (c.escaped)).json(), out)) << c.escaped;
        EXPECT_EQ (std::string (out.notes.toRawUTF8()), std::string (c.utf8)) << c.escaped;
    }
}

TEST (UpdateManifest, Helpers)
{
    EXPECT_EQ (installerFileName ("1.0.5"), "Korvale-Setup-1.0.5.exe");
    EXPECT_TRUE (isLowerHex ("00ff", 4));
    EXPECT_FALSE (isLowerHex ("00FF", 4));
    EXPECT_FALSE (isLowerHex ("00ff", 5));
    EXPECT_TRUE (isLowerHex ("", 0));
}
} // namespace
} // namespace korvale::manager
