// SPDX-License-Identifier: GPL-3.0-or-later
// The default network primitives of UpdateCore, on juce::URL.
#include "manager/core/UpdateCore.h"

#include <vector>

namespace korvale::manager
{
namespace
{
constexpr int connectionTimeoutMs = 20000;
constexpr int sliceBytes = 4096; // one read; at the low-speed limit (100 B/s) at most about 40 s
constexpr size_t fileBufferBytes = 16384;

/** True when the stream stopped because the transfer broke off. A cut
    connection otherwise reads like a normal end of the answer. */
bool transferBroken (juce::InputStream& stream)
{
    auto* web = dynamic_cast<juce::WebInputStream*> (&stream);
    return web != nullptr && web->isError();
}
/** Opens base + path; on an answer with a status, marks result ok with that
    status and returns the stream, else returns null. */
template <typename Result>
std::unique_ptr<juce::InputStream> openAnswer (const juce::String& baseUrl, const juce::String& path, Result& result)
{
    int status = 0;
    auto stream = openHttpStream (juce::URL (baseUrl + path), status);

    if (stream == nullptr || status == 0)
        return nullptr;

    result.ok = true;
    result.status = status;
    return stream;
}
} // namespace

std::unique_ptr<juce::InputStream> openHttpStream (const juce::URL& url, int& status)
{
    status = 0;
    return url.createInputStream (juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                                      .withConnectionTimeoutMs (connectionTimeoutMs)
                                      .withNumRedirectsToFollow (0)
                                      .withStatusCode (&status));
}

FetchResult httpFetch (const juce::String& baseUrl, const juce::String& path, juce::int64 maxBytes)
{
    FetchResult result;

    if (auto stream = openAnswer (baseUrl, path, result))
        stream->readIntoMemoryBlock (result.body, static_cast<ssize_t> (maxBytes));

    return result;
}

DownloadResult httpDownload (const juce::String& baseUrl, const juce::String& path,
                             const juce::File& destination, juce::int64 maxBytes,
                             const ProgressFunction& progress)
{
    DownloadResult result;
    auto stream = openAnswer (baseUrl, path, result);

    if (stream == nullptr || result.status != 200)
        return result;

    destination.deleteFile();
    juce::FileOutputStream out (destination, fileBufferBytes);

    if (! out.openedOk())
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

        if (count < 0 || (count == 0 && transferBroken (*stream)))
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

        if (! out.write (chunk.data(), static_cast<size_t> (count)))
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

    out.flush();

    if (out.getStatus().failed())
        result.writeFailed = true;

    return result;
}
} // namespace korvale::manager
