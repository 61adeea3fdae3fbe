// SPDX-License-Identifier: GPL-3.0-or-later
// UpdateCore::install: the verified installer's silent run.
#include "manager/core/UpdateCore.h"

#include "manager/core/Version.h"

#include "platform/HeldFile.h"
#include "platform/Process.h"

namespace korvale::manager
{
namespace
{
// Exit status that install turns into the "close_hosts" failure instead of a numbered setup
// failure.
constexpr int closeHostsExitCode = 7;

// Length of each wait step, so shouldAbandon is asked about five times a second while the
// installer runs.
constexpr int pollIntervalMs = 200;

Outcome failure (const juce::String& code) { return { false, code, {} }; }

/** Waits for process in 200 ms steps; -1 as soon as shouldAbandon says so
    (the process goes on running). */
int waitForExit (kv::platform::Process& process, const std::function<bool()>& shouldAbandon)
{
    // A false return counts as still running; each timeout gives shouldAbandon a chance to end the
    // wait without stopping the process.
    while (! process.waitForExit (pollIntervalMs))
        if (shouldAbandon && shouldAbandon())
            return -1;

    return process.getExitCode();
}
} // namespace

std::shared_ptr<kv::platform::HeldFile> openForRead (const juce::File& file)
{
    return kv::platform::HeldFile::open (file);
}

Launch launchInstaller (const kv::platform::HeldFile& installer, const juce::String& parameters)
{
    Launch result;

    // The held file gets its execute permission before the start; if that fails, nothing is
    // started.
    if (! installer.makeExecutableForOwner())
    {
        result.error = "launch_failed";
        return result;
    }

    auto process = std::make_shared<kv::platform::Process>();
    // The parameter string is split on single spaces with no quote characters, so no one argument
    // can itself contain a space.
    const auto status = process->start (installer, juce::StringArray::fromTokens (parameters, " ", {}));

    if (status != kv::platform::StartStatus::started)
    {
        result.error = status == kv::platform::StartStatus::cancelled ? "cancelled" : "launch_failed";
        return result;
    }

    result.ok = true;
    // The lambda shares ownership of the process, so it outlives launchInstaller and the caller
    // decides when to wait.
    result.wait = [process] (const std::function<bool()>& shouldAbandon) { return waitForExit (*process, shouldAbandon); };
    return result;
}

Outcome UpdateCore::install (const UpdateManifest& manifest, const juce::File& installer) const
{
    // When a reader is set, the installed version is read again at this moment, so a version
    // installed since the check is refused as not_newer.
    const auto installedNow = installedVersionReader ? installedVersionReader() : installedVersion;

    if (compareVersions (manifest.version, installedNow) <= 0)
        return failure ("not_newer");

    // Without openLock, or when it yields null, install stops with file_lock_failed before
    // anything is verified or started.
    auto lock = openLock ? openLock (installer) : std::shared_ptr<kv::platform::HeldFile>();

    if (lock == nullptr)
        return failure ("file_lock_failed");

    // What is verified, and then started, is the held file itself.
    const auto verified = verifyInstaller (manifest, *lock);

    if (! verified.ok)
        return verified;

    const auto started = launch ? launch (*lock, installerParameters) : Launch();

    if (! started.ok)
        return failure (started.error.isNotEmpty() ? started.error : juce::String ("launch_failed"));

    // Without a wait function the run counts as exit code 0 and so as success.
    const auto exitCode = started.wait ? started.wait ([this] { return abandonRequested.load(); }) : 0;
    // The hold on the installer ends only after the wait, both when the process exited and when it
    // was abandoned.
    lock.reset();

    // A -1 alone is not enough: a setup that itself returns -1 with no abandon request falls
    // through to "setup_failed_-1".
    if (exitCode == -1 && abandonRequested.load())
        return failure ("abandoned");

    if (exitCode == 0)
        return { true, {}, {} };

    if (exitCode == closeHostsExitCode)
        return failure ("close_hosts");

    return failure ("setup_failed_" + juce::String (exitCode));
}
} // namespace korvale::manager
