// SPDX-License-Identifier: GPL-3.0-or-later
// UpdateCore::download and the installer's size and hash proof.
#include "manager/core/UpdateCore.h"

#include "platform/CreateNoOverwrite.h"
#include "platform/HeldFile.h"
#include "platform/Paths.h"

#include <juce_cryptography/juce_cryptography.h>

namespace korvale::manager
{
namespace
{
Outcome failure (const juce::String& code) { return { false, code, {} }; }

bool installerEntryValid (const UpdateManifest& manifest)
{
    const auto& installer = manifest.installer;
    return installer.file == installerFileName (manifest.version)
        && isLowerHex (installer.sha256, 64)
        && installer.size >= 1 && installer.size <= maxInstallerBytes;
}

void deleteOlderInstallers (const juce::File& folder, const juce::File& keep)
{
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "Korvale-Setup-*"))
        if (file != keep)
            kv::platform::removeEntry (file);
}
} // namespace

juce::String sha256Hex (juce::InputStream& input, juce::int64 byteCount)
{
    return juce::SHA256 (input, byteCount).toHexString();
}

Outcome verifyInstaller (const UpdateManifest& manifest, const kv::platform::HeldFile& file)
{
    const auto stream = file.createInputStream();

    if (stream->getTotalLength() != manifest.installer.size)
        return failure ("size_mismatch");

    if (sha256Hex (*stream, manifest.installer.size) != manifest.installer.sha256)
        return failure ("hash_mismatch");

    return { true, {}, {} };
}

Outcome verifyInstaller (const UpdateManifest& manifest, const juce::File& file)
{
    const auto held = kv::platform::HeldFile::open (file);

    if (held == nullptr)
        return failure ("file_write_failed");

    return verifyInstaller (manifest, *held);
}

Outcome UpdateCore::download (const UpdateManifest& manifest, const ProgressFunction& progress,
                              juce::File& installer) const
{
    installer = juce::File();

    if (! installerEntryValid (manifest))
        return failure ("malformed");

    // Private to the user: on a shared temporary folder another user could
    // otherwise make the folder first and swap the installer after its check.
    if (! downloadFolder.getParentDirectory().createDirectory()
        || ! kv::platform::createPrivateFolder (downloadFolder))
        return failure ("file_write_failed");

    const auto target = downloadFolder.getChildFile (manifest.installer.file);
    const auto part = downloadFolder.getChildFile (manifest.installer.file + ".part");
    kv::platform::removeEntry (part);

    // A file already there is used only when it is a regular file of the
    // user's own that no one else may change, and it is judged through the
    // descriptor that reads it: a planted link or someone else's copy of the
    // installer (which its owner could change later) is removed, the link
    // itself and never what it points to, and fetched afresh.
    if (verifyInstaller (manifest, target).ok)
    {
        installer = target;
        return { true, {}, {} };
    }

    kv::platform::removeEntry (target);

    const auto transfer = downloadTransport ("/updates/" + manifest.installer.file, part,
                                             manifest.installer.size, progress);
    juce::String code;

    if (transfer.cancelled)           code = "cancelled";
    else if (! transfer.ok)           code = "network";
    else if (transfer.status != 200)  code = "http_" + juce::String (transfer.status);
    else if (transfer.writeFailed)    code = "file_write_failed";
    else if (transfer.tooLarge)       code = "too_large";

    if (code.isNotEmpty())
    {
        kv::platform::removeEntry (part);
        return failure (code);
    }

    const auto verified = verifyInstaller (manifest, part);

    if (! verified.ok)
    {
        kv::platform::removeEntry (part);
        return verified;
    }

    // The rename replaces whatever has the target's name, a link included,
    // without following it.
    if (! kv::platform::replaceFile (part, target))
    {
        kv::platform::removeEntry (part);
        return failure ("file_write_failed");
    }

    installer = target;
    deleteOlderInstallers (downloadFolder, target);
    return { true, {}, {} };
}
} // namespace korvale::manager
