// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

namespace kv::platform
{
/** A file of the current user's own, held open for reading: what is checked,
    read, made executable and started is always this one file, whatever
    happens to its name meanwhile.

    open() never follows a link as the last part of the path and accepts only
    a regular file that no one else may change.
    POSIX: O_NOFOLLOW; owned by the current user and not writable by group or
    others (judged on the open descriptor).
    Windows: FILE_FLAG_OPEN_REPARSE_POINT, and a reparse point (a link) is
    refused; the share mode FILE_SHARE_READ alone keeps others from writing,
    deleting or renaming the file while it is held, and the open fails when
    someone has it open for writing. The owner is not compared: an elevated
    process's files belong to the Administrators group, and the user's
    temporary folder is private anyway. */
class HeldFile
{
public:
    enum class OpenResult
    {
        ok,
        missing,   ///< nothing has that name
        untrusted, ///< a link, not a regular file, someone else's, or writable by others
        failed     ///< cannot be opened (permissions, sharing, ...)
    };

    /** Opens file; null (with the reason in why, when given) unless ok.
        [any thread; blocking file system call] */
    static std::unique_ptr<HeldFile> open (const juce::File& file, OpenResult* why = nullptr);

    ~HeldFile();
    HeldFile (const HeldFile&) = delete;
    HeldFile& operator= (const HeldFile&) = delete;

    /** The name it was opened by. */
    const juce::File& getFile() const noexcept { return file; }

    /** Its size when it was opened. */
    std::int64_t getSize() const noexcept { return size; }

    /** A stream over the held file from its start, reading through the open
        handle (never the name). Several may exist; each has its own position.
        [any thread] */
    std::unique_ptr<juce::InputStream> createInputStream() const;

    /** Makes the held file runnable by its owner and no one else, through the
        handle (POSIX: fchmod 0700; Windows: nothing to do). [any thread] */
    bool makeExecutableForOwner() const;

    /** The system's handle: a descriptor on POSIX, a HANDLE on Windows.
        [platform layer only] */
    std::intptr_t nativeHandle() const noexcept { return handle; }

private:
    HeldFile (const juce::File& f, std::intptr_t h, std::int64_t s) : file (f), handle (h), size (s) {}

    juce::File file;
    std::intptr_t handle;
    std::int64_t size;
};

/** Who may read a file that createNewFile makes. */
enum class NewFileReaders
{
    owner,   ///< the current user only (POSIX: mode 0600)
    everyone ///< every user, e.g. a machine-wide file that all users read (POSIX: mode 0644 whatever the umask)
};

/** Creates file as a new, empty file writable by the current user only and
    readable as readers says, and returns a stream that writes into exactly
    that file. Never follows a link and never opens anything that already has
    the name (a dangling link included): null then. POSIX: O_CREAT | O_EXCL |
    O_NOFOLLOW. Windows: CREATE_NEW with FILE_FLAG_OPEN_REPARSE_POINT; the
    file takes the folder's inherited access (private in the user's temporary
    folder, readable by all users in the machine-wide data folder), whatever
    readers says. [any thread; blocking file system call] */
std::unique_ptr<juce::OutputStream> createNewFile (const juce::File& file, NewFileReaders readers = NewFileReaders::owner);

/** Removes whatever has the name file: a file, or a link itself (never what
    it points to), or an empty folder. True when the name is free afterwards.
    [any thread; blocking file system call] */
bool removeEntry (const juce::File& file);
} // namespace kv::platform
