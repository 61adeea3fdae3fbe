// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/InstanceChannel.h"

#include "platform/Paths.h"
#include "platform/Utf8.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace kv::platform
{
namespace
{
constexpr size_t maxMessageBytes = 65536;
constexpr int readTimeoutMs = 2000;
// The owner takes the lock before its socket listens, so a later start may
// have to wait for the socket; a busy machine can delay either side for
// seconds, which these bounds allow for (they end only waits on a hung owner).
constexpr int connectWaitMs = 20000;
constexpr int replyTimeoutMs = 20000;
constexpr char received = 'k'; // the owner's reply once its receiver has the text

/** The folder for the lock and the socket, empty when none can be had. */
juce::File channelFolder()
{
    const auto runtime = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});

    if (runtime.isNotEmpty() && juce::File::isAbsolutePath (runtime))
    {
        struct stat s {};
        if (::lstat (runtime.toRawUTF8(), &s) == 0 && S_ISDIR (s.st_mode) && s.st_uid == ::getuid())
            return juce::File (runtime);
    }

    const auto folder = userTempFolder().getChildFile ("korvale-" + juce::String ((juce::uint64) ::getuid()));
    return createPrivateFolder (folder) ? folder : juce::File();
}

bool socketAddress (const juce::File& file, sockaddr_un& address)
{
    const auto path = file.getFullPathName().toStdString();
    address = {};
    address.sun_family = AF_UNIX;

    if (path.size() >= sizeof (address.sun_path))
        return false;

    std::copy (path.begin(), path.end(), address.sun_path);
    return true;
}

bool writeAll (int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const auto n = ::send (fd, data, size, MSG_NOSIGNAL);

        if (n < 0 && errno == EINTR)
            continue;

        if (n <= 0)
            return false;

        data += n;
        size -= (size_t) n;
    }

    return true;
}

bool sendTo (const juce::File& socketFile, const juce::String& message)
{
    sockaddr_un address;

    if (! socketAddress (socketFile, address))
        return false;

    // A long text is cut after its last whole character within the limit.
    const char* bytes = message.toRawUTF8();
    const std::string text (bytes, utf8PrefixLength (bytes, message.getNumBytesAsUTF8(), maxMessageBytes));

    const auto end = juce::Time::getMillisecondCounterHiRes() + connectWaitMs;

    for (;;)
    {
        const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

        if (fd < 0)
            return false;

        if (::connect (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0)
        {
            // The end of the text is the end of the stream; the text counts
            // as delivered once the owner says its receiver has it.
            bool ok = writeAll (fd, text.data(), text.size()) && ::shutdown (fd, SHUT_WR) == 0;
            char reply = 0;

            for (pollfd p { fd, POLLIN, 0 }; ok;)
            {
                const int ready = ::poll (&p, 1, replyTimeoutMs);

                if (ready < 0 && errno == EINTR)
                    continue;

                ok = ready > 0 && ::recv (fd, &reply, 1, 0) == 1 && reply == received;
                break;
            }

            ::close (fd);
            return ok;
        }

        ::close (fd);

        if (juce::Time::getMillisecondCounterHiRes() > end)
            return false;

        juce::Thread::sleep (50);
    }
}

/** Reads one text from a connection of the same user; false otherwise. */
bool readMessage (int fd, juce::String& message)
{
    ucred peer {};
    socklen_t length = sizeof (peer);

    if (::getsockopt (fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::getuid())
        return false;

    std::string text;
    char buffer[4096];

    for (;;)
    {
        pollfd p { fd, POLLIN, 0 };

        if (::poll (&p, 1, readTimeoutMs) <= 0)
            return false;

        const auto n = ::recv (fd, buffer, sizeof (buffer), 0);

        if (n < 0 && errno == EINTR)
            continue;

        if (n < 0)
            return false;

        if (n == 0)
            break;

        text.append (buffer, (size_t) n);

        if (text.size() > maxMessageBytes)
            return false;
    }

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
    int lockFd = -1;
    int listenFd = -1;
    int wake[2] { -1, -1 };
    juce::File socketFile;
    std::thread thread;

    ~Native()
    {
        if (thread.joinable())
        {
            const char stop = 1;
            [[maybe_unused]] const auto written = ::write (wake[1], &stop, 1);
            thread.join();
        }

        for (int fd : { listenFd, wake[0], wake[1] })
            if (fd >= 0)
                ::close (fd);

        if (listenFd >= 0)
            ::unlink (socketFile.getFullPathName().toRawUTF8()); // juce::File::deleteFile leaves a socket in place

        if (lockFd >= 0)
            ::close (lockFd); // gives the flock free
    }

    void serve (const Receiver& receiver)
    {
        for (;;)
        {
            pollfd fds[2] { { listenFd, POLLIN, 0 }, { wake[0], POLLIN, 0 } };

            if (::poll (fds, 2, -1) < 0)
            {
                if (errno == EINTR)
                    continue;
                return;
            }

            if (fds[1].revents != 0)
                return;

            const int fd = ::accept4 (listenFd, nullptr, nullptr, SOCK_CLOEXEC);

            if (fd < 0)
                continue;

            juce::String message;

            if (readMessage (fd, message))
            {
                if (receiver)
                    receiver (message);

                [[maybe_unused]] const auto sent = ::send (fd, &received, 1, MSG_NOSIGNAL);
            }

            ::close (fd);
        }
    }
};

InstanceChannel::InstanceChannel (std::unique_ptr<Native> n) : native (std::move (n)) {}
InstanceChannel::~InstanceChannel() = default;

std::unique_ptr<InstanceChannel> InstanceChannel::claimOrSend (const juce::String& name, const juce::String& message,
                                                               Receiver receiver, bool& delivered)
{
    delivered = false;
    const auto folder = channelFolder();
    auto native = std::make_unique<Native>();

    if (folder == juce::File())
        return std::unique_ptr<InstanceChannel> (new InstanceChannel (std::move (native))); // nothing to share: run alone

    const auto lockFile = folder.getChildFile (name + ".lock");
    native->socketFile = folder.getChildFile (name + ".socket");
    native->lockFd = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);

    if (native->lockFd >= 0 && ::flock (native->lockFd, LOCK_EX | LOCK_NB) != 0)
    {
        if (errno == EWOULDBLOCK)
        {
            delivered = sendTo (native->socketFile, message);
            return nullptr;
        }
    }

    // The owner: a socket left by an owner that died is replaced.
    sockaddr_un address;

    if (native->lockFd < 0 || ! socketAddress (native->socketFile, address))
        return std::unique_ptr<InstanceChannel> (new InstanceChannel (std::move (native)));

    ::unlink (native->socketFile.getFullPathName().toRawUTF8());
    native->listenFd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

    if (native->listenFd < 0 || ::pipe2 (native->wake, O_CLOEXEC) != 0
        || ::bind (native->listenFd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0
        || ::listen (native->listenFd, 8) != 0)
    {
        return std::unique_ptr<InstanceChannel> (new InstanceChannel (std::move (native)));
    }

    auto* n = native.get();
    n->thread = std::thread ([n, receiver = std::move (receiver)] { n->serve (receiver); });
    return std::unique_ptr<InstanceChannel> (new InstanceChannel (std::move (native)));
}
} // namespace kv::platform
