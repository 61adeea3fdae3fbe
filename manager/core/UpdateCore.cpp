// SPDX-License-Identifier: GPL-3.0-or-later
#include "manager/core/UpdateCore.h"

#include "manager/core/SignedEnvelope.h"
#include "manager/core/Version.h"

#include "platform/InstallInfo.h"
#include "platform/Paths.h"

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

/** "http://localhost" counts only as the whole host name, not as the start
    of another one ("http://localhost.evil.example", "http://localhost@evil"). */
bool isLocalhostUrl (const juce::String& url)
{
    const juce::String prefix ("http://localhost");

    if (! url.startsWithIgnoreCase (prefix))
        return false;

    const auto next = url[prefix.length()];
    return next == 0 || next == ':' || next == '/';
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
