// SPDX-License-Identifier: GPL-3.0-or-later
// One running instance per user: the first start owns the name, later starts
// hand their text over. Part of the Linux and of the Windows platform tests.
#include "platform/InstanceChannel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>

#if ! JUCE_WINDOWS
 #include <sys/socket.h>
 #include <sys/un.h>
 #include <unistd.h>

 #include <algorithm>
#endif

namespace kv::platform
{
namespace
{
TEST (InstanceChannel, FirstOwnsLaterOnesSend)
{
#if ! JUCE_WINDOWS
    // The lock and the socket go to a runtime folder of the test's own.
    char folderName[] = "/tmp/korvale-runtime-XXXXXX";
    ASSERT_NE (::mkdtemp (folderName), nullptr);
    const juce::File folder (folderName);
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
    // start without arguments) arrives too, and a long one is cut.
    const auto text = juce::String::fromUTF8 ("--open \"a b\" na\xc3\xafve");
    const auto longText = juce::String::repeatedString ("x", 70000);
    juce::StringArray expected;
    for (const auto& sent : { text, juce::String(), longText })
    {
        EXPECT_EQ (InstanceChannel::claimOrSend (name, sent, {}, delivered), nullptr);
        EXPECT_TRUE (delivered);
        expected.add (sent.substring (0, 65536));
        const std::scoped_lock guard (lock);
        EXPECT_EQ (received, expected);
    }

#if ! JUCE_WINDOWS
    // Bytes that are not UTF-8 (JUCE's string functions step past the end of
    // such a string) are refused: no answer, nothing received.
    {
        const auto path = folder.getChildFile (name + ".socket").getFullPathName().toStdString();
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        ASSERT_LT (path.size(), sizeof (address.sun_path));
        std::copy (path.begin(), path.end(), address.sun_path);
        const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE (fd, 0);
        ASSERT_EQ (::connect (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)), 0);
        const char bytes[] = "--open \xfa";
        EXPECT_EQ (::send (fd, bytes, sizeof (bytes) - 1, MSG_NOSIGNAL), (ssize_t) sizeof (bytes) - 1);
        ::shutdown (fd, SHUT_WR);
        char answer = 0;
        EXPECT_EQ (::recv (fd, &answer, 1, 0), 0) << "the owner took text that is not UTF-8";
        ::close (fd);
        const std::scoped_lock guard (lock);
        EXPECT_EQ (received, expected);
    }
#endif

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
