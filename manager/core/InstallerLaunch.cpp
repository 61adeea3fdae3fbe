// SPDX-License-Identifier: GPL-3.0-or-later
// UpdateCore::install: the verified installer's silent run.
#include "manager/core/UpdateCore.h"

#include "manager/core/Version.h"

namespace korvale::manager
{
namespace
{
constexpr int closeHostsExitCode = 7;

Outcome failure (const juce::String& code) { return { false, code, {} }; }
} // namespace

Outcome UpdateCore::install (const UpdateManifest& manifest, const juce::File& installer) const
{
    const auto installedNow = installedVersionReader ? installedVersionReader() : installedVersion;

    if (compareVersions (manifest.version, installedNow) <= 0)
        return failure ("not_newer");

    auto lock = openLock ? openLock (installer) : std::shared_ptr<void>();

    if (lock == nullptr)
        return failure ("file_lock_failed");

    const auto verified = verifyInstaller (manifest, installer);

    if (! verified.ok)
        return verified;

    const auto started = launch ? launch (installer, installerParameters) : Launch();

    if (! started.ok)
        return failure (started.error.isNotEmpty() ? started.error : juce::String ("launch_failed"));

    const auto exitCode = started.wait ? started.wait ([this] { return abandonRequested.load(); }) : 0;
    lock.reset();

    if (exitCode == -1 && abandonRequested.load())
        return failure ("abandoned");

    if (exitCode == 0)
        return { true, {}, {} };

    if (exitCode == closeHostsExitCode)
        return failure ("close_hosts");

    return failure ("setup_failed_" + juce::String (exitCode));
}
} // namespace korvale::manager
