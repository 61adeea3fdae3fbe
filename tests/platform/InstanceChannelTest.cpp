// SPDX-License-Identifier: GPL-3.0-or-later
// One running instance per user: the first start owns the name, later starts
// hand their text over. Part of the Linux and of the Windows platform tests.
#include "platform/InstanceChannel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>

#if JUCE_WINDOWS
 #include "platform/UserIdentity.h"

 #ifndef WIN32_LEAN_AND_MEAN
  #define WIN32_LEAN_AND_MEAN
 #endif
 #include <windows.h>
#else
 #include <sys/socket.h>
 #include <sys/un.h>
 #include <unistd.h>

 #include <algorithm>
#endif

namespace kv::platform
{
namespace
{
/** Hands bytes as they stand to the owner of name the way a later start
    hands its text over (POSIX: the socket in folder; Windows: the pipe,
    named as InstanceChannel_windows.cpp names it, its length first);
    whether the owner answered that its receiver has them. */
bool sendBytes ([[maybe_unused]] const juce::File& folder, const juce::String& name, const std::string& bytes)
{
#if JUCE_WINDOWS
    const auto pipe = "\\\\.\\pipe\\"
                      + name.retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_")
                      + "-" + currentUserKey();
    // The owner makes the next instance of its pipe only after it is done
    // with the last connection.
    HANDLE h = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 400 && h == INVALID_HANDLE_VALUE; ++attempt)
    {
        h = CreateFileW (pipe.toWideCharPointer(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            Sleep (50);
    }
    if (h == INVALID_HANDLE_VALUE)
    {
        ADD_FAILURE() << "cannot open the owner's pipe";
        return false;
    }
    const auto size = (DWORD) bytes.size();
    std::string packet { (char) (size & 0xff), (char) ((size >> 8) & 0xff), (char) ((size >> 16) & 0xff), (char) (size >> 24) };
    packet += bytes;
    DWORD done = 0;
    EXPECT_TRUE (WriteFile (h, packet.data(), (DWORD) packet.size(), &done, nullptr) && done == packet.size());
    char answer = 0;
    const bool answered = ReadFile (h, &answer, 1, &done, nullptr) && done == 1;
    CloseHandle (h);
    return answered;
#else
    const auto path = folder.getChildFile (name + ".socket").getFullPathName().toStdString();
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof (address.sun_path))
    {
        ADD_FAILURE() << "socket path too long";
        return false;
    }
    std::copy (path.begin(), path.end(), address.sun_path);
    const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0)
    {
        ADD_FAILURE() << "cannot connect to the owner's socket";
        if (fd >= 0)
            ::close (fd);
        return false;
    }
    EXPECT_EQ (::send (fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), (ssize_t) bytes.size());
    ::shutdown (fd, SHUT_WR);
    char answer = 0;
    const bool answered = ::recv (fd, &answer, 1, 0) == 1;
    ::close (fd);
    return answered;
#endif
}

TEST (InstanceChannel, FirstOwnsLaterOnesSend)
{
    juce::File folder;
#if ! JUCE_WINDOWS
    // The lock and the socket go to a runtime folder of the test's own.
    char folderName[] = "/tmp/korvale-runtime-XXXXXX";
    ASSERT_NE (::mkdtemp (folderName), nullptr);
    folder = juce::File (folderName);
    ::setenv ("XDG_RUNTIME_DIR", folderName, 1);
#endif
    // A name of the test's own: other test programs may run meanwhile.
    const auto name = "Korvale Test " + juce::Uuid().toDashedString();

    std::mutex lock;
    juce::StringArray received;
    bool delivered = true;
    auto owner = InstanceChannel::claimOrSend (name, "first", [&] (const juce::String& text)
    {
        const std::scoped_lock guard (lock);
        received.add (text);
    }, delivered);
    ASSERT_NE (owner, nullptr);
    EXPECT_FALSE (delivered);

    // Delivered means the owner's receiver has the text; an empty one (a
    // start without arguments) arrives too, and a long one is cut after its
    // last whole character within 64 KiB: a two-byte character that would
    // straddle the limit is left out whole.
    const auto text = juce::String::fromUTF8 ("--open \"a b\" na\xc3\xafve");
    const auto longText = juce::String::repeatedString ("x", 70000);
    const auto as = juce::String::repeatedString ("a", 65535);
    const auto straddling = as + juce::String::fromUTF8 ("\xc3\xa9") + "more";
    const std::pair<juce::String, juce::String> texts[] = {
        { text, text }, { {}, {} }, { longText, longText.substring (0, 65536) }, { straddling, as } };
    juce::StringArray expected;
    for (const auto& [sent, arrives] : texts)
    {
        EXPECT_EQ (InstanceChannel::claimOrSend (name, sent, {}, delivered), nullptr);
        EXPECT_TRUE (delivered);
        expected.add (arrives);
        const std::scoped_lock guard (lock);
        EXPECT_EQ (received, expected);
    }

    // Bytes that are not well-formed UTF-8 (isWellFormedUtf8 in
    // platform/Utf8.h) are refused: no answer, nothing received. JUCE's
    // string functions step past the end of a lead byte cut short; JUCE's
    // own check let through longer forms than needed (read as the ASCII
    // character they encode), surrogates, and a zero byte (the text ended
    // there).
    using namespace std::string_literals;
    for (const auto& bytes : { "--open \xfa"s, "--open \xc0\xaf"s, "--open \xe0\x80\xbc"s, "--open \xed\xa0\x80"s,
                               "--open a\0b"s })
    {
        EXPECT_FALSE (sendBytes (folder, name, bytes))
            << "the owner took " << juce::String::toHexString (bytes.data(), (int) bytes.size());
        const std::scoped_lock guard (lock);
        EXPECT_EQ (received, expected);
    }
    EXPECT_TRUE (sendBytes (folder, name, "--open caf\xc3\xa9"));
    expected.add (juce::String::fromUTF8 ("--open caf\xc3\xa9"));
    {
        const std::scoped_lock guard (lock);
        EXPECT_EQ (received, expected);
    }

    // Once the owner is gone, the next start owns the name.
    owner.reset();
#if ! JUCE_WINDOWS
    EXPECT_FALSE (folder.getChildFile (name + ".socket").exists());
#endif
    auto next = InstanceChannel::claimOrSend (name, "again", {}, delivered);
    EXPECT_NE (next, nullptr);
    EXPECT_FALSE (delivered);
    next.reset();

#if ! JUCE_WINDOWS
    ::unsetenv ("XDG_RUNTIME_DIR");
    folder.deleteRecursively();
#endif
}
} // namespace
} // namespace kv::platform
