// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/InstanceChannel.h"

#include "platform/UserIdentity.h"
#include "platform/Utf8.h"

#ifndef WIN32_LEAN_AND_MEAN
 #define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>
#include <thread>

namespace kv::platform
{
namespace
{
constexpr DWORD maxMessageBytes = 65536;
constexpr DWORD readTimeoutMs = 2000;
// The owner takes the mutex before its pipe exists, so a later start may have
// to wait for the pipe; a busy machine can delay either side for seconds,
// which these bounds allow for (they end only waits on a hung owner).
constexpr DWORD connectWaitMs = 20000;
constexpr DWORD replyTimeoutMs = 20000;
constexpr char received = 'k'; // the owner's reply once its receiver has the text

juce::String safeName (const juce::String& name)
{
    return name.retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_");
}

juce::String pipeName (const juce::String& name)
{
    return "\\\\.\\pipe\\" + safeName (name) + "-" + currentUserKey();
}

/** Reads or writes exactly size bytes on a handle opened for overlapped I/O,
    each step bounded by timeoutMs; false on an error, a timeout or the end. */
bool transfer (HANDLE h, HANDLE event, bool writing, char* data, DWORD size, DWORD timeoutMs)
{
    while (size > 0)
    {
        OVERLAPPED overlapped {};
        overlapped.hEvent = event;
        ResetEvent (event);
        const auto started = writing ? WriteFile (h, data, size, nullptr, &overlapped)
                                     : ReadFile (h, data, size, nullptr, &overlapped);

        if (! started && GetLastError() != ERROR_IO_PENDING)
            return false;

        DWORD done = 0;

        if (WaitForSingleObject (event, timeoutMs) != WAIT_OBJECT_0)
        {
            CancelIo (h);
            GetOverlappedResult (h, &overlapped, &done, TRUE);
            return false;
        }

        if (! GetOverlappedResult (h, &overlapped, &done, FALSE) || done == 0)
            return false;

        data += done;
        size -= done;
    }

    return true;
}

/** A text travels as its length (4 bytes, little-endian) and its UTF-8 bytes;
    the owner answers with one byte once its receiver has it. */
bool sendTo (const juce::String& pipe, const juce::String& message)
{
    // A long text is cut after its last whole character within the limit.
    const char* bytes = message.toRawUTF8();
    const auto size = (DWORD) utf8PrefixLength (bytes, message.getNumBytesAsUTF8(), maxMessageBytes);
    std::string packet { (char) (size & 0xff), (char) ((size >> 8) & 0xff), (char) ((size >> 16) & 0xff), (char) (size >> 24) };
    packet.append (bytes, size);

    const auto end = juce::Time::getMillisecondCounterHiRes() + connectWaitMs;
    HANDLE h = INVALID_HANDLE_VALUE;

    for (;;)
    {
        h = CreateFileW (pipe.toWideCharPointer(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OVERLAPPED, nullptr);

        if (h != INVALID_HANDLE_VALUE || juce::Time::getMillisecondCounterHiRes() > end)
            break;

        Sleep (50);
    }

    if (h == INVALID_HANDLE_VALUE)
        return false;

    const HANDLE event = CreateEventW (nullptr, TRUE, FALSE, nullptr);
    char reply = 0;
    const bool ok = event != nullptr
                    && transfer (h, event, true, packet.data(), (DWORD) packet.size(), replyTimeoutMs)
                    && transfer (h, event, false, &reply, 1, replyTimeoutMs)
                    && reply == received;

    if (event != nullptr)
        CloseHandle (event);

    CloseHandle (h);
    return ok;
}

/** Reads one text from a connected pipe; false when it is cut short or too long. */
bool readMessage (HANDLE p, HANDLE event, juce::String& message)
{
    unsigned char header[4] {};

    if (! transfer (p, event, false, reinterpret_cast<char*> (header), 4, readTimeoutMs))
        return false;

    const DWORD size = header[0] | (DWORD) header[1] << 8 | (DWORD) header[2] << 16 | (DWORD) header[3] << 24;

    if (size > maxMessageBytes)
        return false;

    std::string text (size, '\0');

    if (! transfer (p, event, false, text.data(), size, readTimeoutMs))
        return false;

    // Only well-formed UTF-8 becomes a String (JUCE's string functions step
    // past the end of a character cut short).
    if (! isWellFormedUtf8 (text.data(), text.size()))
        return false;

    message = juce::String::fromUTF8 (text.data(), (int) text.size());
    return true;
}
} // namespace

struct InstanceChannel::Native
{
    HANDLE mutex = nullptr;
    HANDLE stopEvent = nullptr;
    juce::String pipe;
    std::thread thread;

    ~Native()
    {
        if (thread.joinable())
        {
            SetEvent (stopEvent);
            thread.join();
        }

        if (stopEvent != nullptr)
            CloseHandle (stopEvent);

        if (mutex != nullptr)
            CloseHandle (mutex);
    }

    /** One pipe instance per connection, waited for with overlapped I/O so
        that the stop event can end the wait. Only the current user's
        processes can open the pipe (its default security). */
    void serve (const Receiver& receiver)
    {
        const HANDLE connected = CreateEventW (nullptr, TRUE, FALSE, nullptr);

        for (;;)
        {
            const HANDLE p = CreateNamedPipeW (pipe.toWideCharPointer(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                               PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                                               PIPE_UNLIMITED_INSTANCES, 16, maxMessageBytes, 0, nullptr);

            if (p == INVALID_HANDLE_VALUE)
                break;

            OVERLAPPED overlapped {};
            overlapped.hEvent = connected;
            ResetEvent (connected);
            bool ready = ConnectNamedPipe (p, &overlapped) != 0 || GetLastError() == ERROR_PIPE_CONNECTED;

            if (! ready && GetLastError() == ERROR_IO_PENDING)
            {
                const HANDLE events[] { connected, stopEvent };

                if (WaitForMultipleObjects (2, events, FALSE, INFINITE) != WAIT_OBJECT_0)
                {
                    CancelIo (p);
                    CloseHandle (p);
                    break;
                }

                DWORD unused = 0;
                ready = GetOverlappedResult (p, &overlapped, &unused, FALSE) != 0;
            }

            juce::String message;

            if (ready && readMessage (p, connected, message))
            {
                if (receiver)
                    receiver (message);

                // Disconnecting drops what the other side has not read yet:
                // first wait until it has closed its end (a read then fails).
                char reply = received;

                if (transfer (p, connected, true, &reply, 1, readTimeoutMs))
                    transfer (p, connected, false, &reply, 1, readTimeoutMs);
            }

            DisconnectNamedPipe (p);
            CloseHandle (p);
        }

        CloseHandle (connected);
    }
};

InstanceChannel::InstanceChannel (std::unique_ptr<Native> n) : native (std::move (n)) {}
InstanceChannel::~InstanceChannel() = default;

std::unique_ptr<InstanceChannel> InstanceChannel::claimOrSend (const juce::String& name, const juce::String& message,
                                                               Receiver receiver, bool& delivered)
{
    delivered = false;
    auto native = std::make_unique<Native>();
    native->pipe = pipeName (name);

    const auto mutexName = "Local\\" + safeName (name) + "-" + currentUserKey();
    native->mutex = CreateMutexW (nullptr, FALSE, mutexName.toWideCharPointer());

    if (native->mutex != nullptr && GetLastError() == ERROR_ALREADY_EXISTS)
    {
        delivered = sendTo (native->pipe, message);
        return nullptr;
    }

    native->stopEvent = CreateEventW (nullptr, TRUE, FALSE, nullptr);

    if (native->stopEvent != nullptr)
    {
        auto* n = native.get();
        n->thread = std::thread ([n, receiver = std::move (receiver)] { n->serve (receiver); });
    }

    return std::unique_ptr<InstanceChannel> (new InstanceChannel (std::move (native)));
}
} // namespace kv::platform
