// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "manager/core/SigningKeys.h"
#include "manager/core/UpdateManifest.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

namespace kv::platform
{
class HeldFile;
}

namespace korvale::manager
{
/** Answer of a manifest fetch. */
struct FetchResult
{
    bool ok = false;        // a connection was made and a status received
    int status = 0;
    juce::MemoryBlock body; // at most the requested byte count
};

/** Answer of an installer transfer into a file. */
struct DownloadResult
{
    bool ok = false;
    int status = 0;
    bool cancelled = false;
    bool tooLarge = false;
    bool writeFailed = false;
    juce::int64 bytesWritten = 0;
};

/** Answer of UpdateCore::check. */
struct UpdateCheckResult
{
    bool ok = false;
    juce::String error;  // a failure code, empty when ok
    juce::String detail; // always empty
    bool updateAvailable = false;
    UpdateManifest manifest;
};

/** Result of a download, an install or any job of the window. */
struct Outcome
{
    bool ok = false;
    juce::String error;
    juce::String detail;
};

/** A started (or refused) installer run. */
struct Launch
{
    bool ok = false;    // the process was started
    juce::String error; // when not started: "cancelled" or "launch_failed"
    /** Waits for the process and returns its exit code, or -1 as soon as
        shouldAbandon returns true; owns the process handle. */
    std::function<int (const std::function<bool()>& shouldAbandon)> wait;
};

/** (bytes so far, expected total) -> false to stop. */
using ProgressFunction = std::function<bool (juce::int64, juce::int64)>;
using FetchTransport = std::function<FetchResult (const juce::String& path, juce::int64 maxBytes)>;
using DownloadTransport = std::function<DownloadResult (const juce::String& path, const juce::File& destination,
                                                        juce::int64 maxBytes, const ProgressFunction& progress)>;
using VersionReader = std::function<juce::String()>;
/** Holds a file open for reading, so that it cannot change meanwhile; empty on failure. */
using FileLock = std::function<std::shared_ptr<kv::platform::HeldFile> (const juce::File&)>;
/** Starts exactly the held installer file. */
using Launcher = std::function<Launch (const kv::platform::HeldFile& installer, const juce::String& parameters)>;

/** The Manager's own version: the installed version when the installer
    recorded none, and the version the application reports. */
constexpr const char* managerVersion = "1.0.5";

/** The installed family's version as the installer recorded it ("DisplayVersion"
    of its uninstall key; on Linux its install record), trimmed; empty when
    there is none. [any thread] */
juce::String readInstalledVersion();

/** The installer's silent-mode parameters. */
constexpr const char* installerParameters = "/SILENT /SUPPRESSMSGBOXES /NORESTART /SP-";

/** Largest manifest envelope read from the server. */
constexpr juce::int64 maxManifestBytes = 65536;

/** Overall limit of one manifest fetch, from the first connection attempt
    to the last byte: a server that trickles its answer just above the
    transfer's low-speed floor must not hold a check for minutes. */
constexpr juce::int64 fetchDeadlineMs = 60000;

/** Overall limit of one installer download of expectedBytes: 60 s plus the
    time at 32 KiB/s (256 kbit/s), e.g. about 27 min for 50 MiB, 4.6 h for the
    largest installer of 512 MiB. [any thread] */
juce::int64 downloadDeadlineMs (juce::int64 expectedBytes);

/** The Manager's update engine. check and download block: call them on a
    worker thread, one at a time per engine. Every member but
    abandonRequested is fixed after construction, so tests replace the
    transports and the key table before using an engine. */
class UpdateCore
{
public:
    /** Fetches from baseUrl; readInstalled gives the installed family's
        version (empty: unknown, currentVersion stands in). The file lock and
        the installer start are the platform's (openForRead, launchInstaller),
        the download folder is updateDownloadFolder(). */
    UpdateCore (const juce::String& baseUrl, const juce::String& currentVersion,
                VersionReader readInstalled = readInstalledVersion);
    UpdateCore (UpdateCore&& other) noexcept;
    UpdateCore (const UpdateCore&) = delete;
    UpdateCore& operator= (const UpdateCore&) = delete;

    /** Fetches, verifies and parses the manifest and compares its version
        with installedVersion. [worker thread] */
    UpdateCheckResult check() const;

    /** Brings the manifest's installer into downloadFolder and proves its
        size and SHA-256; installer receives its path only on success.
        [worker thread; progress is called on it after every chunk] */
    Outcome download (const UpdateManifest& manifest, const ProgressFunction& progress,
                      juce::File& installer) const;

    /** Runs a downloaded installer silently while holding it open, after
        checking that it is still newer than the installed family and
        verifying the held file again; starts exactly that file and maps its
        exit code. Returns within one poll of abandonRequested being set.
        [worker thread] */
    Outcome install (const UpdateManifest& manifest, const juce::File& installer) const;

    FetchTransport fetchTransport;
    DownloadTransport downloadTransport;
    FileLock openLock;
    Launcher launch;
    SigningKeyTable keys;
    juce::String installedVersion;
    VersionReader installedVersionReader;
    juce::File downloadFolder;
    std::atomic<bool> abandonRequested { false };
};

/** The update server's base URL without a trailing "/": the environment
    variable "KORVALE_LICENSE_URL" when it names an https URL, or a plain
    http URL whose host is exactly localhost (no user info, at most a port
    of digits), else the built-in URL. [any thread] */
juce::String serverBaseUrl();

/** The built-in base URL (the build setting KORVALE_MANAGER_UPDATE_URL). */
juce::String builtInServerBaseUrl();

/** An engine for the configured server (serverBaseUrl) and this Manager's
    version, with the platform's defaults. [any thread] */
UpdateCore makeUpdateCore();

/** The user's temporary folder's child "Korvale Update"; download creates it
    private to the user. [any thread] */
juce::File updateDownloadFolder();

/** Holds file open for reading while the pointer lives, never through a
    link and only when it is a regular file of the current user that no one
    else can change (kv::platform::HeldFile); empty otherwise. The default
    openLock. [worker thread] */
std::shared_ptr<kv::platform::HeldFile> openForRead (const juce::File& file);

/** Starts exactly the held installer with parameters (split at spaces into
    separate arguments, never through a shell) after making it executable
    for its owner only through the held handle. The default launch.
    [worker thread] */
Launch launchInstaller (const kv::platform::HeldFile& installer, const juce::String& parameters);

/** GET base + path without following redirects (a 3xx answer comes back
    with its status), reading at most maxBytes of the answer. A request that
    has not ended after deadlineMs is broken off: not ok. [worker thread] */
FetchResult httpFetch (const juce::String& baseUrl, const juce::String& path, juce::int64 maxBytes,
                       juce::int64 deadlineMs = fetchDeadlineMs);

/** GET base + path into destination, a new file that this call creates
    (kv::platform::createNewFile: never through a link, never over an
    existing name), in 4 KiB slices (progress is called after each),
    stopping after maxBytes; a partial file is left for the caller. A
    transfer that has not ended after deadlineMs (0: downloadDeadlineMs of
    maxBytes) is broken off: not ok. [worker thread] */
DownloadResult httpDownload (const juce::String& baseUrl, const juce::String& path,
                             const juce::File& destination, juce::int64 maxBytes,
                             const ProgressFunction& progress, juce::int64 deadlineMs = 0);

/** Checks a file against the manifest's installer size and SHA-256, reading
    it through kv::platform::HeldFile: a link, or a file that someone else
    owns or may change, fails like a file that cannot be opened
    ("file_write_failed"). [worker thread] */
Outcome verifyInstaller (const UpdateManifest& manifest, const juce::File& file);

/** Checks the held file against the manifest's installer size and SHA-256. [worker thread] */
Outcome verifyInstaller (const UpdateManifest& manifest, const kv::platform::HeldFile& file);

/** SHA-256 of the next byteCount bytes of input, 64 lower-case hex digits. [any thread] */
juce::String sha256Hex (juce::InputStream& input, juce::int64 byteCount);
} // namespace korvale::manager
