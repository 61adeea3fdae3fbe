// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/InstanceChannel.h"

#include "platform/UserIdentity.h"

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
constexpr int connectAttempts = 60; // 50 ms apart: the owner may still be setting up

juce::String safeName (const juce::String& name)
{
    return name.retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_");
}

juce::String pipeName (const juce::String& name)
{
    return "\\\\.\\pipe\\" + safeName (name) + "-" + currentUserKey();
}

bool sendTo (const juce::String& pipe, const juce::String& message)
{
    const std::string text (message.toRawUTF8(), juce::jmin (message.getNumBytesAsUTF8(), (size_t) maxMessageBytes));

    for (int attempt = 0; attempt < connectAttempts; ++attempt)
    {
        const HANDLE h = CreateFileW (pipe.toWideCharPointer(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);

        if (h != INVALID_HANDLE_VALUE)
        {
            DWORD written = 0;
            const bool ok = WriteFile (h, text.data(), (DWORD) text.size(), &written, nullptr) && written == text.size();
            FlushFileBuffers (h);
            CloseHandle (h);
            return ok;
        }

        Sleep (50);
    }

    return false;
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
            const HANDLE p = CreateNamedPipeW (pipe.toWideCharPointer(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED,
                                               PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                                               PIPE_UNLIMITED_INSTANCES, 0, maxMessageBytes, 0, nullptr);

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

            if (ready)
            {
                std::string text;
                char buffer[4096];

                for (;;)
                {
                    OVERLAPPED readOverlapped {};
                    readOverlapped.hEvent = connected;
                    ResetEvent (connected);
                    DWORD got = 0;

                    if (! ReadFile (p, buffer, sizeof (buffer), nullptr, &readOverlapped) && GetLastError() != ERROR_IO_PENDING)
                        break;

                    if (WaitForSingleObject (connected, 2000) != WAIT_OBJECT_0)
                    {
                        CancelIo (p);
                        text.clear();
                        break;
                    }

                    if (! GetOverlappedResult (p, &readOverlapped, &got, FALSE) || got == 0)
                        break;

                    text.append (buffer, got);

                    if (text.size() > maxMessageBytes)
                        break;
                }

                if (! text.empty() && text.size() <= maxMessageBytes && receiver)
                    receiver (juce::String::fromUTF8 (text.data(), (int) text.size()));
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
