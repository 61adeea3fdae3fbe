// SPDX-License-Identifier: GPL-3.0-or-later
// The default network primitives of UpdateCore, on juce::WebInputStream.
#include "manager/core/UpdateCore.h"

#include "platform/HeldFile.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace korvale::manager
{
namespace
{
constexpr int connectionTimeoutMs = 20000;
constexpr int sliceBytes = 4096; // one read; at the low-speed limit (100 B/s) at most about 40 s
constexpr juce::int64 downloadBaseMs = 60000;
constexpr juce::int64 downloadFloorBytesPerSecond = 32768;

/** One GET request without redirects that is broken off (cancelled from a
    watchdog thread) once deadlineMs have passed since it was made,
    whatever stage it is in: connecting, waiting for the answer or reading
    it. JUCE's own low-speed limit (100 B/s) does not end a transfer that
    trickles just above it. */
class TimedRequest final : public juce::InputStream
{
public:
    TimedRequest (const juce::URL& url, juce::int64 deadlineMs) : web (url, false)
    {
        web.withConnectionTimeout (connectionTimeoutMs).withNumRedirectsToFollow (0);
        watchdog = std::thread ([this, deadlineMs]
        {
            std::unique_lock<std::mutex> lock (mutex);

            if (! wake.wait_for (lock, std::chrono::milliseconds (deadlineMs), [this] { return finished; }))
            {
                expired = true;
                web.cancel(); // a blocked connect or read returns at once
            }
        });
    }

    ~TimedRequest() override
    {
        {
            const std::scoped_lock lock (mutex);
            finished = true;
        }

        wake.notify_all();
        watchdog.join();
    }

    /** Connects and waits for the answer's status: 0 when none came. */
    int connect()
    {
        return web.connect (nullptr) && ! web.isError() ? web.getStatusCode() : 0;
    }

    /** True when the transfer broke off or ran out of time. A cut connection
        otherwise reads like a normal end of the answer. */
    bool broken()
    {
        const std::scoped_lock lock (mutex);
        return expired || web.isError();
    }

    juce::int64 getTotalLength() override { return web.getTotalLength(); }
    bool isExhausted() override { return web.isExhausted(); }
    int read (void* destination, int maxBytes) override { return web.read (destination, maxBytes); }
    juce::int64 getPosition() override { return web.getPosition(); }
    bool setPosition (juce::int64 position) override { return web.setPosition (position); }

private:
    juce::WebInputStream web;
    std::mutex mutex;
    std::condition_variable wake;
    bool finished = false;
    bool expired = false;
    std::thread watchdog;
};

/** Makes a request for base + path; on an answer with a status, marks result
    ok with that status and returns the request, else returns null. */
template <typename Result>
std::unique_ptr<TimedRequest> openAnswer (const juce::String& baseUrl, const juce::String& path,
                                          juce::int64 deadlineMs, Result& result)
{
    auto request = std::make_unique<TimedRequest> (juce::URL (baseUrl + path), deadlineMs);
    const auto status = request->connect();

    if (status == 0)
        return nullptr;

    result.ok = true;
    result.status = status;
    return request;
}
} // namespace

juce::int64 downloadDeadlineMs (juce::int64 expectedBytes)
{
    return downloadBaseMs + expectedBytes * 1000 / downloadFloorBytesPerSecond;
}

FetchResult httpFetch (const juce::String& baseUrl, const juce::String& path, juce::int64 maxBytes,
                       juce::int64 deadlineMs)
{
    FetchResult result;

    if (auto request = openAnswer (baseUrl, path, deadlineMs, result))
    {
        request->readIntoMemoryBlock (result.body, static_cast<ssize_t> (maxBytes));

        if (request->broken())
        {
            result.ok = false;
            result.body.reset();
        }
    }

    return result;
}

DownloadResult httpDownload (const juce::String& baseUrl, const juce::String& path,
                             const juce::File& destination, juce::int64 maxBytes,
                             const ProgressFunction& progress, juce::int64 deadlineMs)
{
    DownloadResult result;
    auto stream = openAnswer (baseUrl, path, deadlineMs > 0 ? deadlineMs : downloadDeadlineMs (maxBytes), result);

    if (stream == nullptr || result.status != 200)
        return result;

    // A new file of the user's own: a link or anything else planted under
    // the name is removed, never followed or written through.
    std::unique_ptr<juce::OutputStream> out;

    if (kv::platform::removeEntry (destination))
        out = kv::platform::createNewFile (destination);

    if (out == nullptr)
    {
        result.writeFailed = true;
        return result;
    }

    std::vector<char> chunk (sliceBytes);

    for (;;)
    {
        // JUCE's read waits until the whole request is filled: short slices
        // let a slow transfer reach the progress function (and so a stop
        // request) often, not once per 64 KiB.
        const auto count = stream->read (chunk.data(), sliceBytes);

        if (count < 0 || stream->broken())
        {
            result.ok = false;
            break;
        }

        if (count == 0)
        {
            if (! stream->isExhausted())
                result.ok = false;

            break;
        }

        if (result.bytesWritten + count > maxBytes)
        {
            result.tooLarge = true;
            break;
        }

        if (! out->write (chunk.data(), static_cast<size_t> (count)))
        {
            result.writeFailed = true;
            break;
        }

        result.bytesWritten += count;

        if (progress && ! progress (result.bytesWritten, maxBytes))
        {
            result.cancelled = true;
            break;
        }
    }

    return result;
}
} // namespace korvale::manager
