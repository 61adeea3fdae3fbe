// SPDX-License-Identifier: GPL-3.0-or-later
#include "manager/core/UpdateManifest.h"

#include "manager/core/Version.h"

namespace korvale::manager
{
namespace
{
constexpr int maxPluginIdLength = 32;

// Accepts only whole numbers as juce::var holds them; a number read as a double is refused.
bool isInteger (const juce::var& value)
{
    return value.isInt() || value.isInt64();
}

bool isJsonObject (const juce::var& value)
{
    // Only a JSON object passes; an array does not.
    return value.getDynamicObject() != nullptr && ! value.isArray();
}

bool isPluginId (const juce::String& id)
{
    // For example "reverb-x" passes, while "-reverb", "Reverb" and any 33-character id fail.
    return id.length() >= 1 && id.length() <= maxPluginIdLength && ! id.startsWithChar ('-')
        && id.containsOnly ("abcdefghijklmnopqrstuvwxyz-");
}

bool isSurrogate (juce::juce_wchar c) { return c >= 0xD800 && c <= 0xDFFF; }

/** juce::JSON reads each \u escape as one UTF-16 unit, so a character
    outside the Basic Multilingual Plane arrives as two surrogate halves.
    Joins each pair into the one character it stands for, so that the text
    counts it once and writes it as valid UTF-8; a half without its partner
    becomes U+FFFD. */
juce::String withSurrogatePairsJoined (const juce::String& text)
{
    bool any = false;

    // The first pass lets text without surrogates be returned unchanged.
    for (auto p = text.getCharPointer(); ! p.isEmpty() && ! any;)
        any = isSurrogate (p.getAndAdvance());

    if (! any)
        return text;

    juce::MemoryOutputStream out;
    auto p = text.getCharPointer();

    while (! p.isEmpty())
    {
        auto c = p.getAndAdvance();

        // Example: D83D then DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A high half at
        // the end meets the terminator and becomes U+FFFD.
        if (c >= 0xD800 && c <= 0xDBFF && *p >= 0xDC00 && *p <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (p.getAndAdvance() - 0xDC00);
        else if (isSurrogate (c))
            c = 0xFFFD;

        out.appendUTF8Char (c);
    }

    return out.toUTF8();
}

bool readInstaller (const juce::var& installer, const juce::String& version, InstallerInfo& out)
{
    if (! isJsonObject (installer))
        return false;

    const auto& file = installer["file"];
    const auto& size = installer["size"];
    const auto& sha256 = installer["sha256"];

    // The name must match the version exactly: version "1.2.3" requires "Korvale-Setup-1.2.3.exe".
    if (! file.isString() || file.toString() != installerFileName (version))
        return false;

    if (! isInteger (size))
        return false;

    const auto bytes = static_cast<juce::int64> (size);

    // The size must be 1 to maxInstallerBytes; zero and negatives fail.
    if (bytes < 1 || bytes > maxInstallerBytes)
        return false;

    if (! sha256.isString() || ! isLowerHex (sha256.toString(), 64))
        return false;

    out = { file.toString(), bytes, sha256.toString() };
    return true;
}

bool readPlugins (const juce::var& plugins, juce::StringPairArray& out)
{
    // A missing "plugins" member is allowed and leaves out empty.
    if (plugins.isVoid())
        return true;

    if (! isJsonObject (plugins))
        return false;

    const auto& members = plugins.getDynamicObject()->getProperties();

    // The entry count is checked before any entry is read or stored.
    if (members.size() > maxPluginEntries)
        return false;

    for (const auto& member : members)
    {
        const auto id = member.name.toString();

        if (! isPluginId (id) || ! member.value.isString() || ! isPluginVersion (member.value.toString()))
            return false;

        out.set (id, member.value.toString());
    }

    return true;
}
} // namespace

bool parseManifest (const juce::String& payload, UpdateManifest& out)
{
    // out is reset first, so any failure leaves it as a default manifest.
    out = UpdateManifest();

    const auto root = juce::JSON::parse (payload);

    if (! isJsonObject (root))
        return false;

    const auto& fmt = root["fmt"];

    // "fmt" must be exactly the integer 1.
    if (! isInteger (fmt) || static_cast<juce::int64> (fmt) != 1)
        return false;

    const auto& kind = root["kind"];

    if (! kind.isString() || kind.toString() != "korvale-update")
        return false;

    const auto& versionValue = root["version"];
    int major = 0, minor = 0, patch = 0;

    if (! versionValue.isString() || ! parseVersion (versionValue.toString(), major, minor, patch))
        return false;

    // Values are gathered in a local manifest and moved into out only after every rule has held.
    UpdateManifest manifest;
    manifest.version = versionValue.toString();

    if (! readInstaller (root["installer"], manifest.version, manifest.installer))
        return false;

    const auto& notes = root["notes"];

    if (! notes.isVoid() && ! notes.isString())
        return false;

    // At most maxNotesLength characters (code points, not UTF-16 units).
    manifest.notes = notes.isString() ? withSurrogatePairsJoined (notes.toString()) : juce::String();

    // The length is taken after pairs are joined, so a character outside the Basic Multilingual
    // Plane counts once.
    if (manifest.notes.length() > maxNotesLength)
        return false;

    if (! readPlugins (root["plugins"], manifest.plugins))
        return false;

    out = std::move (manifest);
    return true;
}

juce::String installerFileName (const juce::String& version)
{
    return "Korvale-Setup-" + version + ".exe";
}

bool isLowerHex (const juce::String& text, int length)
{
    // The length must be exact, and upper-case hex digits are refused.
    return text.length() == length && text.containsOnly ("0123456789abcdef");
}
} // namespace korvale::manager
