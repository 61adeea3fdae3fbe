// SPDX-License-Identifier: GPL-3.0-or-later
#include "manager/core/UpdateCore.h"

#include "manager/core/SignedEnvelope.h"
#include "manager/core/Version.h"

#include "platform/InstallInfo.h"
#include "platform/Paths.h"

#include <cstring>

namespace korvale::manager
{
namespace
{
// From the build setting KORVALE_MANAGER_UPDATE_URL.
constexpr const char* builtInBaseUrl =
#include "korvale_update_url.inc"
    ;

juce::String withoutTrailingSlashes (juce::String url)
{
    while (url.endsWithChar ('/'))
        url = url.dropLastCharacters (1);

    return url;
}

/** A plain http URL that reaches only this machine: "http://", then the
    host exactly "localhost" (letter case ignored), then optionally ":" and a
    port of 1 to 5 digits (1 to 65535), then the end or "/" and a path.
    Anything else in front of the path is refused: user info, which the
    transfer library reads in "http://localhost:x@other-host/" (user
    "localhost", password "x", host other-host), a longer host name
    ("http://localhost.evil.example"), or a port that is not a number. */
bool isLocalhostUrl (const juce::String& url)
{
    const juce::String scheme ("http://");

    if (! url.startsWithIgnoreCase (scheme))
        return false;

    const auto authority = url.substring (scheme.length()).upToFirstOccurrenceOf ("/", false, false);
    const auto host = authority.upToFirstOccurrenceOf (":", false, false);

    if (! host.equalsIgnoreCase ("localhost"))
        return false;

    if (authority == host)
        return true;

    const auto port = authority.fromFirstOccurrenceOf (":", false, false);
    return port.length() >= 1 && port.length() <= 5 && port.containsOnly ("0123456789")
        && port.getIntValue() >= 1 && port.getIntValue() <= 65535;
}
} // namespace

juce::String builtInServerBaseUrl()
{
    return withoutTrailingSlashes (builtInBaseUrl);
}

juce::String serverBaseUrl()
{
    const auto value = juce::SystemStats::getEnvironmentVariable ("KORVALE_LICENSE_URL", {}).trim();

    if (value.startsWithIgnoreCase ("https://") || isLocalhostUrl (value))
        return withoutTrailingSlashes (value);

    return builtInServerBaseUrl();
}

juce::File updateDownloadFolder()
{
    return kv::platform::updateDownloadFolder();
}

juce::String readInstalledVersion()
{
    return kv::platform::readInstallInfo().displayVersion.trim();
}

UpdateCore makeUpdateCore()
{
    return UpdateCore (serverBaseUrl(), managerVersion);
}

//==============================================================================
UpdateCore::UpdateCore (const juce::String& baseUrl, const juce::String& currentVersion,
                        VersionReader readInstalled)
{
    fetchTransport = [baseUrl] (const juce::String& path, juce::int64 maxBytes)
    {
        return httpFetch (baseUrl, path, maxBytes);
    };
    downloadTransport = [baseUrl] (const juce::String& path, const juce::File& destination,
                                   juce::int64 maxBytes, const ProgressFunction& progress)
    {
        return httpDownload (baseUrl, path, destination, maxBytes, progress);
    };
    openLock = openForRead;
    launch = launchInstaller;
    keys = signingKeys();

    const auto installed = readInstalled ? readInstalled().trim() : juce::String();
    installedVersion = installed.isNotEmpty() ? installed : currentVersion;
    installedVersionReader = [readInstalled, currentVersion]
    {
        const auto text = readInstalled ? readInstalled().trim() : juce::String();
        return text.isNotEmpty() ? text : currentVersion;
    };
    downloadFolder = updateDownloadFolder();
}

UpdateCore::UpdateCore (UpdateCore&& other) noexcept
    : fetchTransport (std::move (other.fetchTransport)),
      downloadTransport (std::move (other.downloadTransport)),
      openLock (std::move (other.openLock)),
      launch (std::move (other.launch)),
      keys (std::move (other.keys)),
      installedVersion (std::move (other.installedVersion)),
      installedVersionReader (std::move (other.installedVersionReader)),
      downloadFolder (std::move (other.downloadFolder))
{
}

UpdateCheckResult UpdateCore::check() const
{
    UpdateCheckResult result;

    if (keys.empty())
    {
        result.error = "no_keys";
        return result;
    }

    const auto answer = fetchTransport ("/updates/manifest.json", maxManifestBytes);

    if (! answer.ok)
    {
        result.error = "network";
        return result;
    }

    if (answer.status != 200)
    {
        result.error = "http_" + juce::String (answer.status);
        return result;
    }

    // A text cannot hold a zero byte: the envelope would end there, and
    // whatever follows it would escape the reader's rule of exactly one
    // JSON value. No valid envelope contains one.
    if (answer.body.getSize() > 0 && std::memchr (answer.body.getData(), 0, answer.body.getSize()) != nullptr)
    {
        result.error = "malformed";
        return result;
    }

    const auto text = juce::String::fromUTF8 (static_cast<const char*> (answer.body.getData()),
                                              static_cast<int> (answer.body.getSize()));
    juce::String payload;
    const auto verified = verifySignedEnvelope (text, keys, payload);

    if (! verified.ok)
    {
        result.error = verified.code;
        return result;
    }

    if (! parseManifest (payload, result.manifest))
    {
        result.error = "malformed";
        return result;
    }

    result.ok = true;
    result.updateAvailable = compareVersions (result.manifest.version, installedVersion) > 0;
    return result;
}
} // namespace korvale::manager
