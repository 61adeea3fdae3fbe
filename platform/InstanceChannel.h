// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace kv::platform
{
/** One running instance of a program per user. The first start claims the
    name and receives, one text each, what later starts send to it; a later
    start finds the name taken and hands its text over instead.

    POSIX: an flock on "<name>.lock" decides the owner, and the texts travel
    over the Unix socket "<name>.socket", both in $XDG_RUNTIME_DIR (when it
    is an absolute folder of the current user) or else in the private folder
    userTempFolder() / "korvale-<uid>"; only connections from the same user
    are read. Windows: a named mutex in the session decides the owner and
    the texts travel over a named pipe whose name carries the user's SID.
    (JUCE 7's own single-instance broadcast is not implemented on Linux.) */
class InstanceChannel
{
public:
    /** Called on the channel's own thread with each received text. */
    using Receiver = std::function<void (const juce::String&)>;

    /** Claims name for this process, or, when another process holds it,
        sends message to that one and returns null; delivered then tells
        whether that process's receiver has taken the text (the call returns
        only after that, or after it waited in vain). A text longer than
        64 KiB is cut after its last whole character within 64 KiB. The
        receiver takes only well-formed UTF-8 (isWellFormedUtf8 in
        platform/Utf8.h). [any thread] */
    static std::unique_ptr<InstanceChannel> claimOrSend (const juce::String& name, const juce::String& message,
                                                         Receiver receiver, bool& delivered);

    /** Stops receiving and gives the name free. [any thread but the receiver's] */
    ~InstanceChannel();

    struct Native;

private:
    explicit InstanceChannel (std::unique_ptr<Native>);
    std::unique_ptr<Native> native;
};
} // namespace kv::platform
