// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/HeldFile_common.h"

namespace kv::platform::detail
{
namespace
{
// The stream keeps its own position and hands it to readAt on every call. Streams over one file
// therefore never share a file pointer.
class ReadAtStream final : public juce::InputStream
{
public:
    ReadAtStream (std::int64_t totalSize, ReadAt reader) : size (totalSize), readAt (std::move (reader)) {}

    juce::int64 getTotalLength() override { return size; }
    bool isExhausted() override { return position >= size; }
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        // Out-of-range requests are clamped, not refused: -5 becomes 0 and size + 10 becomes size,
        // and the call always reports success.
        position = juce::jlimit<juce::int64> (0, size, newPosition);
        return true;
    }

    int read (void* destination, int maxBytes) override
    {
        auto* where = static_cast<char*> (destination);
        int total = 0;

        // Short reads are repeated at the advanced offset until maxBytes have arrived or position
        // reaches size.
        while (total < maxBytes && position < size)
        {
            // Each request is capped by the bytes left before size, so a file that grew after
            // opening is never read past its recorded size.
            const auto room = (std::size_t) juce::jmin<juce::int64> (maxBytes - total, size - position);
            const auto got = readAt (position, where + total, room);

            // A failure after some bytes have arrived returns those bytes. Only a failure on the
            // first attempt yields -1.
            if (got < 0)
                return total > 0 ? total : -1;

            // An end earlier than size, such as a shrunk file, stops the loop. isExhausted stays
            // false because position is still below size.
            if (got == 0)
                break;

            total += (int) got;
            position += got;
        }

        return total;
    }

private:
    const std::int64_t size;
    const ReadAt readAt;
    std::int64_t position = 0;
};

class WriteAllStream final : public juce::OutputStream
{
public:
    WriteAllStream (WriteAll writer, std::function<void()> closer)
        : writeAll (std::move (writer)), close (std::move (closer)) {}

    // Closing happens only here, once, when the stream is destroyed.
    ~WriteAllStream() override { close(); }

    void flush() override {}
    // Writes go straight through writeAll in order, so repositioning is refused.
    bool setPosition (juce::int64) override { return false; }
    juce::int64 getPosition() override { return written; }

    bool write (const void* data, size_t count) override
    {
        if (! writeAll (static_cast<const char*> (data), count))
            return false;

        written += (juce::int64) count;
        return true;
    }

private:
    const WriteAll writeAll;
    const std::function<void()> close;
    juce::int64 written = 0;
};
} // namespace

std::unique_ptr<juce::InputStream> makeReadAtStream (std::int64_t size, ReadAt readAt)
{
    return std::make_unique<ReadAtStream> (size, std::move (readAt));
}

std::unique_ptr<juce::OutputStream> makeWriteAllStream (WriteAll writeAll, std::function<void()> close)
{
    return std::make_unique<WriteAllStream> (std::move (writeAll), std::move (close));
}
} // namespace kv::platform::detail
