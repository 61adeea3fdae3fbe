// SPDX-License-Identifier: GPL-3.0-or-later
// korvale-rawhost: a small VST3 host on the SDK's interfaces alone, for tests
// that must send what a careless or hostile host sends (blocks longer than the
// announced maximum, negative sample counts, any double as a sample rate or a
// parameter value, raw state bytes). It never checks what it sends; it prints
// every result code. See README.md beside it.

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace Steinberg;

namespace
{
//==============================================================================
// Options

struct ParamChange
{
    // Looked up in main first as a parameter title the controller lists; only if no title matches,
    // a leading '#' takes the rest as a decimal parameter ID.
    std::string target; // a title, or "#<id>"
    double value = 0.0;
    // Index into the final list of process calls, counted from 0; a change whose block is never
    // reached is never sent.
    long block = 0;
    // Sample offset inside that block, handed to the plug-in as given, so it may be negative or
    // lie past the block's length.
    int32 offset = 0;
};

/** How the stream handed to IComponent::setState behaves (--stream). */
struct StreamBehaviour
{
    int32 maxRead = 0;         ///< at most this many bytes per read (0: as many as asked)
    bool sizeable = true;      ///< offers ISizeableStream
    int64 sizeOffset = 0;      ///< getStreamSize states the real size plus this
    int64 failAt = -1;         ///< a read at or past this position fails (kInternalError)
    bool endIsFalse = false;   ///< the read that reaches the end answers kResultFalse
    int64 stopAt = -1;         ///< reads end at this position, as though the stream did (-1: no stop)
    bool stopIsFalse = false;  ///< the read cut short there answers kResultFalse (else kResultOk)
};

// A value set through IEditController::setParamNormalized before processing, not through the audio
// queue; no block or offset applies.
struct Edit
{
    std::string target; // a title, or "#<id>"
    double value = 0.0;
};

// The whole command line after parsing; defaults give a 48 kHz stereo 440 Hz sine of 48000 samples
// in 512-sample blocks.
struct Options
{
    std::string bundle;
    // Passed unchanged to setupProcessing, to every ProcessContext and to the generated signal, so
    // any double, NaN included, reaches the plug-in.
    double rate = 48000.0;
    // Announced as maxSamplesPerBlock; also the step used to cut the input into blocks when no
    // --blocks list is given.
    long maxBlock = 512;
    bool doublePrecision = false;
    // Marks that --blocks was given, so main uses the list as it stands instead of cutting the
    // input by maxBlock.
    bool haveBlocks = false;
    std::vector<long> blocks;
    std::string inputWav;
    std::string signal = "sine:440:0.25";
    // Samples per channel of the generated signal; ignored when --in names a file, whose own
    // length is used.
    long length = 48000;
    std::string outputWav;
    std::vector<ParamChange> params;
    bool listParams = false;
    StreamBehaviour stream;                                         // for the --set-state options after it
    std::vector<std::pair<std::string, StreamBehaviour>> setStates; // each file with its stream
    std::vector<Edit> edits;
    // When not empty, the file that receives the bytes IComponent::getState writes after
    // processing stops.
    std::string getState;
    long busCountsBlock = -1; // the block whose ProcessData gets busCounts
    // [0] replaces numInputs and [1] numOutputs in that one block's ProcessData; the bus arrays
    // themselves are left as they are.
    long busCounts[2] = { 0, 0 };
    long nullBusesBlock = -1; // the block whose ProcessData gets null bus arrays
    // Filled from in, out or both; both flags only act in the block named by nullBusesBlock.
    bool nullInputs = false, nullOutputs = false;
};

// Every command-line error ends here with exit status 2, which keeps bad arguments apart from load
// and file failures, which exit with 1.
[[noreturn]] void usage (const char* why)
{
    std::fprintf (stderr,
                  "korvale-rawhost: %s\n"
                  "usage: korvale-rawhost BUNDLE [--rate HZ] [--max-block N] [--double]\n"
                  "         [--blocks A,B,NxK,...] [--in FILE.wav | --signal KIND] [--length N]\n"
                  "         [--out FILE.wav] [--param NAME=VALUE@BLOCK[+OFFSET]]... [--list-params]\n"
                  "         [--set-state FILE]... [--stream reads=N,plain,size=+-K,fail-at=N,end=false,stop-at=N[:false]]\n"
                  "         [--edit NAME=VALUE]... [--get-state FILE] [--bus-counts IN,OUT@BLOCK]\n"
                  "         [--null-buses in|out|both@BLOCK]\n",
                  why);
    std::exit (2);
}

long parseLong (const std::string& text, const char* what)
{
    // errno is cleared first so an ERANGE from strtol, a number beyond long, is seen and rejected
    // instead of silently clamped.
    errno = 0;
    char* end = nullptr;
    const auto value = std::strtol (text.c_str(), &end, 10);
    // The whole text must be consumed: "12" passes, "12x" and "" fail; leading blanks and a sign
    // pass as strtol allows them.
    if (text.empty() || *end != '\0' || errno != 0)
        usage ((std::string ("not a whole number for ") + what + ": " + text).c_str());
    return value;
}

double parseDouble (const std::string& text, const char* what)
{
    char* end = nullptr;
    // strtod takes "nan", "inf", "-inf" and "1e300", which is what lets the tests send values no
    // host should; errno is not checked, so "1e999" yields infinity instead of an error.
    const auto value = std::strtod (text.c_str(), &end);
    if (text.empty() || *end != '\0')
        usage ((std::string ("not a number for ") + what + ": " + text).c_str());
    return value;
}

/** "64,8192,-5,0,512x20": each entry one process call; NxK is N, K times. */
std::vector<long> parseBlocks (const std::string& text)
{
    // Example: "64,512x3,-5" gives 64, 512, 512, 512, -5; sizes may be zero or negative, and a
    // count of 0 drops its item.
    std::vector<long> blocks;
    size_t start = 0;
    // The loop runs with start equal to the length once more so the item after the last comma is
    // read; an empty text or a trailing comma gives an empty item, which parseLong rejects.
    while (start <= text.size())
    {
        const auto comma = std::min (text.find (',', start), text.size());
        const auto item = text.substr (start, comma - start);
        // With no 'x', substr(0, npos) below takes the whole item as the size and the count stays
        // 1.
        const auto times = item.find ('x');
        const auto count = times == std::string::npos ? 1 : parseLong (item.substr (times + 1), "--blocks");
        const auto size = parseLong (item.substr (0, times), "--blocks");
        // Caps the repeat at ten million so a typo cannot make the list exhaust memory before any
        // call is made.
        if (count < 0 || count > 10'000'000)
            usage ("--blocks repeat count out of range");
        blocks.insert (blocks.end(), (size_t) count, size);
        start = comma + 1;
    }
    return blocks;
}

/** NAME=VALUE@BLOCK[+OFFSET]; NAME may itself hold '=' (the last one splits). */
ParamChange parseParam (const std::string& text)
{
    ParamChange change;
    // The last '@' splits off the block and the last '=' before it splits off the value, so a
    // title may hold both characters: "A=B=0.5@60+12" gives target "A=B", value 0.5, block 60,
    // offset 12.
    const auto at = text.rfind ('@');
    const auto equals = text.rfind ('=', at);
    // An empty name (the '=' first) or a missing '=' or '@' is a usage error.
    if (at == std::string::npos || equals == std::string::npos || equals == 0)
        usage ("--param wants NAME=VALUE@BLOCK[+OFFSET]");
    change.target = text.substr (0, equals);
    change.value = parseDouble (text.substr (equals + 1, at - equals - 1), "--param value");
    auto where = text.substr (at + 1);
    if (const auto plus = where.find ('+'); plus != std::string::npos)
    {
        // The offset is truncated to int32 after parsing as long, with no range check.
        change.offset = (int32) parseLong (where.substr (plus + 1), "--param offset");
        where = where.substr (0, plus);
    }
    change.block = parseLong (where, "--param block");
    return change;
}

/** reads=N,plain,size=+K|-K,fail-at=N,end=false,stop-at=N[:false], in any order. */
StreamBehaviour parseStream (const std::string& text)
{
    // Items are comma-separated and may come in any order; a later item of the same key overrides
    // an earlier one.
    StreamBehaviour stream;
    size_t start = 0;
    while (start <= text.size())
    {
        const auto comma = std::min (text.find (',', start), text.size());
        const auto item = text.substr (start, comma - start);
        const auto equals = item.find ('=');
        const auto key = item.substr (0, equals);
        const auto value = equals == std::string::npos ? std::string() : item.substr (equals + 1);
        // "plain" counts only without '=', so "plain=1" falls through to the unknown-item error.
        if (key == "plain" && equals == std::string::npos)
            stream.sizeable = false;
        else if (key == "reads")
            stream.maxRead = (int32) parseLong (value, "--stream reads");
        else if (key == "size")
            stream.sizeOffset = parseLong (value, "--stream size");
        else if (key == "fail-at")
            stream.failAt = parseLong (value, "--stream fail-at");
        else if (key == "end" && value == "false")
            stream.endIsFalse = true;
        else if (key == "stop-at")
        {
            // "stop-at=40" cuts reads at byte 40 and answers kResultOk there; "stop-at=40:false"
            // answers kResultFalse; any other text after the colon is refused.
            const auto colon = value.find (':');
            stream.stopAt = parseLong (value.substr (0, colon), "--stream stop-at");
            if (stream.stopAt < 0)
                usage ("--stream stop-at out of range");
            if (colon != std::string::npos && value.substr (colon + 1) != "false")
                usage (("unknown --stream stop-at answer " + value.substr (colon + 1)).c_str());
            stream.stopIsFalse = colon != std::string::npos;
        }
        else
            usage (("unknown --stream item " + item).c_str());
        start = comma + 1;
    }
    // Checked after the loop so a negative reads value is refused wherever it appears; 0 means no
    // cap.
    if (stream.maxRead < 0)
        usage ("--stream reads out of range");
    return stream;
}

Options parseOptions (int argc, char** argv)
{
    Options options;
    // argv[0], the program's own path, is skipped.
    std::vector<std::string> args (argv + 1, argv + argc);
    for (size_t i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        // Fetches the next argument and advances i past it, so an option's value is never read
        // again as an option or bundle.
        const auto value = [&]() -> std::string
        {
            if (i + 1 >= args.size())
                usage ((arg + " wants a value").c_str());
            return args[++i];
        };
        // Options act in the order given: --set-state copies the --stream behaviour current at
        // that point, so in "--set-state a --stream reads=1 --set-state b" only b is read one byte
        // at a time.
        if (arg == "--rate")
            options.rate = parseDouble (value(), "--rate");
        else if (arg == "--max-block")
            options.maxBlock = parseLong (value(), "--max-block");
        else if (arg == "--double")
            options.doublePrecision = true;
        else if (arg == "--blocks")
        {
            options.blocks = parseBlocks (value());
            options.haveBlocks = true;
        }
        else if (arg == "--in")
            options.inputWav = value();
        else if (arg == "--signal")
            options.signal = value();
        else if (arg == "--length")
            options.length = parseLong (value(), "--length");
        else if (arg == "--out")
            options.outputWav = value();
        else if (arg == "--param")
            options.params.push_back (parseParam (value()));
        else if (arg == "--list-params")
            options.listParams = true;
        else if (arg == "--set-state")
            options.setStates.emplace_back (value(), options.stream);
        else if (arg == "--stream")
            options.stream = parseStream (value());
        else if (arg == "--edit")
        {
            // NAME=VALUE, as --param without the block.
            const auto change = parseParam (value() + "@0");
            // Reuses parseParam by appending "@0", so NAME=VALUE is split on its last '=' just as
            // for --param.
            options.edits.push_back ({ change.target, change.value });
        }
        else if (arg == "--null-buses")
        {
            const auto text = value();
            const auto at = text.find ('@');
            const auto which = text.substr (0, at);
            if (at == std::string::npos || (which != "in" && which != "out" && which != "both"))
                usage ("--null-buses wants in|out|both@BLOCK");
            // "in" sets only inputs, "out" only outputs, "both" sets the two.
            options.nullInputs = which != "out";
            options.nullOutputs = which != "in";
            options.nullBusesBlock = parseLong (text.substr (at + 1), "--null-buses");
        }
        else if (arg == "--bus-counts")
        {
            const auto text = value();
            const auto comma = text.find (','), at = text.find ('@');
            // The comma must come before the '@'; each count may be any long and is clamped to
            // int32 only when the block is built.
            if (comma == std::string::npos || at == std::string::npos || at < comma)
                usage ("--bus-counts wants IN,OUT@BLOCK");
            options.busCounts[0] = parseLong (text.substr (0, comma), "--bus-counts");
            options.busCounts[1] = parseLong (text.substr (comma + 1, at - comma - 1), "--bus-counts");
            options.busCountsBlock = parseLong (text.substr (at + 1), "--bus-counts");
        }
        else if (arg == "--get-state")
            options.getState = value();
        else if (! arg.empty() && arg[0] == '-')
            usage (("unknown option " + arg).c_str());
        else if (options.bundle.empty())
            options.bundle = arg;
        else
            usage ("more than one bundle");
    }
    // The bundle is the only positional argument, required exactly once.
    if (options.bundle.empty())
        usage ("no bundle");
    // A negative or absurd --length is refused here, before any signal buffer is allocated.
    if (options.length < 0 || options.length > 100'000'000)
        usage ("--length out of range");
    return options;
}

//==============================================================================
// Audio files: any PCM or float WAV in, 32-bit float WAV out.

struct Audio
{
    std::vector<std::vector<float>> channels;
    double rate = 0.0;
    // Channel 0 stands for the length; every channel built here has the same size.
    size_t length() const { return channels.empty() ? 0 : channels[0].size(); }
};

// The top byte is widened to uint32 before shifting so the shift by 24 does not go through signed
// int.
uint32_t le32 (const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t) p[3] << 24); }
uint16_t le16 (const unsigned char* p) { return (uint16_t) (p[0] | (p[1] << 8)); }

std::vector<unsigned char> readFile (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    if (! in)
    {
        std::fprintf (stderr, "korvale-rawhost: cannot read %s\n", path.c_str());
        std::exit (1);
    }
    // Reads the whole file as bytes; an empty file yields an empty vector and a file that cannot
    // be opened ends the program with status 1.
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

bool writeFile (const std::string& path, const void* data, size_t size)
{
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    out.write (static_cast<const char*> (data), (std::streamsize) size);
    return (bool) out;
}

Audio readWav (const std::string& path)
{
    const auto bytes = readFile (path);
    // Returns Audio only so callers can write "return fail(...)"; it always exits with status 1.
    const auto fail = [&] (const char* why) -> Audio
    {
        std::fprintf (stderr, "korvale-rawhost: %s: %s\n", path.c_str(), why);
        std::exit (1);
    };
    if (bytes.size() < 12 || std::memcmp (bytes.data(), "RIFF", 4) != 0 || std::memcmp (bytes.data() + 8, "WAVE", 4) != 0)
        return fail ("not a WAV file");

    unsigned format = 0, channels = 0, bits = 0;
    double rate = 0.0;
    const unsigned char* data = nullptr;
    size_t dataSize = 0;
    for (size_t at = 12; at + 8 <= bytes.size();)
    {
        const auto* chunk = bytes.data() + at;
        // A chunk claiming more bytes than remain is clamped to what remains, so no read runs past
        // the file.
        const size_t size = std::min<size_t> (le32 (chunk + 4), bytes.size() - at - 8);
        if (std::memcmp (chunk, "fmt ", 4) == 0 && size >= 16)
        {
            // Offsets count from the chunk start, header included: format tag at 8, channel count
            // at 10, rate at 12 and bits per sample at 22.
            format = le16 (chunk + 8);
            channels = le16 (chunk + 10);
            rate = le32 (chunk + 12);
            bits = le16 (chunk + 22);
            // In an extensible header the sub-format GUID starts at offset 32 and its first two
            // bytes hold the plain format code, so 0xfffe with float samples is read as format 3.
            if (format == 0xfffe && size >= 40)
                format = le16 (chunk + 32); // the sub-format's first two bytes
        }
        else if (std::memcmp (chunk, "data", 4) == 0)
        {
            data = chunk + 8;
            dataSize = size;
        }
        // RIFF chunks are padded to an even length, so an odd size skips one extra byte; a later
        // fmt or data chunk replaces an earlier one.
        at += 8 + size + (size & 1);
    }
    const bool pcm = format == 1 && (bits == 16 || bits == 24 || bits == 32);
    const bool ieee = format == 3 && (bits == 32 || bits == 64);
    if (data == nullptr || channels == 0 || ! (pcm || ieee))
        return fail ("unsupported WAV format");

    Audio audio;
    audio.rate = rate;
    const size_t frameBytes = channels * (bits / 8);
    // Example: stereo 24-bit gives 6-byte frames; a data chunk of 600001 bytes gives 100000 frames
    // and its last partial frame is ignored.
    const size_t frames = dataSize / frameBytes;
    audio.channels.assign (channels, std::vector<float> (frames));
    for (size_t i = 0; i < frames; ++i)
        for (unsigned c = 0; c < channels; ++c)
        {
            const auto* p = data + i * frameBytes + c * (bits / 8);
            float sample = 0.0f;
            if (ieee && bits == 32)
            {
                uint32_t raw = le32 (p);
                std::memcpy (&sample, &raw, 4);
            }
            else if (ieee)
            {
                uint64_t raw = le32 (p) | ((uint64_t) le32 (p + 4) << 32);
                double wide;
                std::memcpy (&wide, &raw, 8);
                sample = (float) wide;
            }
            else if (bits == 16)
                sample = (float) (int16_t) le16 (p) / 32768.0f;
            else if (bits == 24)
                sample = (float) ((int32_t) ((uint32_t) (p[0] << 8 | p[1] << 16 | (uint32_t) p[2] << 24)) >> 8) / 8388608.0f;
            else
                sample = (float) ((double) (int32_t) le32 (p) / 2147483648.0);
            audio.channels[c][i] = sample;
        }
    return audio;
}

void put32 (std::vector<unsigned char>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back ((unsigned char) (v >> (8 * i)));
}

void put16 (std::vector<unsigned char>& out, uint16_t v)
{
    out.push_back ((unsigned char) v);
    out.push_back ((unsigned char) (v >> 8));
}

bool writeWav (const std::string& path, const Audio& audio)
{
    const auto channels = (uint32_t) audio.channels.size();
    const auto frames = (uint32_t) audio.length();
    // Samples are always written as 32-bit float, four bytes per channel per frame.
    const uint32_t dataSize = frames * channels * 4;
    // A WAV header holds a whole-number rate; a sample rate that is not one is written as 0.
    const auto rate = std::isfinite (audio.rate) && audio.rate >= 1.0 && audio.rate < 4.0e9 ? (uint32_t) audio.rate : 0u;
    std::vector<unsigned char> out;
    out.insert (out.end(), { 'R', 'I', 'F', 'F' });
    // RIFF size: 4 for "WAVE", 26 for the fmt chunk (8-byte header plus 18-byte body) and 8 for
    // the data header, plus the samples.
    put32 (out, 4 + 26 + 8 + dataSize);
    out.insert (out.end(), { 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ' });
    put32 (out, 18);
    put16 (out, 3); // IEEE float
    put16 (out, (uint16_t) channels);
    // With the clamp above, 44100.7 is written as 44100, while NaN, 0.5 and any rate of 4e9 or
    // more are written as 0.
    put32 (out, rate);
    put32 (out, rate * channels * 4);
    put16 (out, (uint16_t) (channels * 4));
    put16 (out, 32);
    // The extension size the 18-byte fmt body ends with; no extension follows.
    put16 (out, 0);
    out.insert (out.end(), { 'd', 'a', 't', 'a' });
    put32 (out, dataSize);
    for (uint32_t i = 0; i < frames; ++i)
        for (uint32_t c = 0; c < channels; ++c)
        {
            uint32_t raw;
            // Copies the float's bits so put32 writes them little-endian unchanged, NaN and
            // infinity included.
            std::memcpy (&raw, &audio.channels[c][i], 4);
            put32 (out, raw);
        }
    return writeFile (path, out.data(), out.size());
}

/** sine:FREQ[:AMP], noise[:AMP] (seeded, the same every run), impulse, silence. */
Audio makeSignal (const std::string& spec, long length, double rate)
{
    std::vector<std::string> parts;
    // Splits on every ':': "noise:0.1" gives {"noise", "0.1"}; an empty spec gives one empty part
    // and lands in the unknown-signal error.
    for (size_t start = 0;;)
    {
        const auto colon = spec.find (':', start);
        parts.push_back (spec.substr (start, colon - start));
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    Audio audio;
    audio.rate = rate;
    audio.channels.assign (2, std::vector<float> ((size_t) length));
    auto& left = audio.channels[0];
    const auto& kind = parts[0];
    // A sine needs a usable rate for its phase; for a rate of 0, NaN or a negative value it is
    // computed as at 48 kHz, so those runs get the same input as a 48 kHz run.
    const auto wantRate = std::isfinite (rate) && rate > 0.0 ? rate : 48000.0;
    if (kind == "sine" && parts.size() >= 2)
    {
        const auto freq = parseDouble (parts[1], "--signal frequency");
        const auto amp = parts.size() >= 3 ? parseDouble (parts[2], "--signal amplitude") : 0.25;
        for (size_t i = 0; i < left.size(); ++i)
            left[i] = (float) (amp * std::sin (2.0 * M_PI * freq * (double) i / wantRate));
    }
    else if (kind == "noise")
    {
        const auto amp = parts.size() >= 2 ? parseDouble (parts[1], "--signal amplitude") : 0.25;
        uint32_t seed = 0x1234567u;
        for (auto& s : left)
        {
            // A fixed-seed linear congruential step in unsigned 32-bit arithmetic, wrapping modulo
            // 2^32, so every run gets exactly the same noise and outputs can be compared bit for
            // bit.
            seed = seed * 1664525u + 1013904223u;
            // The top 24 bits, 0 to 16777215, divided by 2^23 and less 1 fall in [-1, 1); with
            // amplitude 0.1 the noise spans [-0.1, 0.1).
            s = (float) (amp * ((double) (seed >> 8) / 8388608.0 - 1.0));
        }
    }
    else if (kind == "impulse")
    {
        if (! left.empty())
            left[0] = 1.0f;
    }
    else if (kind != "silence")
        usage (("unknown signal " + spec).c_str());
    // The right channel copies the left, so every signal is the same on both channels.
    audio.channels[1] = left;
    return audio;
}

//==============================================================================
// Host-side objects. They live on the stack of main(); reference counts are
// kept only so that plug-ins that hold on to them see a working FUnknown.

// The SDK's interfaces are COM-style: never deleted through a base pointer.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

bool sameIid (const TUID a, const TUID b) { return std::memcmp (a, b, sizeof (TUID)) == 0; }

// Counts start at 1 and release never frees: the objects live on main's stack and outlive every
// plug-in call, so a plug-in that releases one more time than it added does not destroy them.
#define RAWHOST_REFCOUNT                                                     \
    std::atomic<uint32> refs { 1 };                                          \
    uint32 PLUGIN_API addRef() override { return ++refs; }                   \
    uint32 PLUGIN_API release() override { return --refs; }

template <typename Interface>
tresult answer (Interface* self, const TUID asked, const TUID offered, void** obj)
{
    // Hands out the object for its own interface ID or FUnknown, adding a reference as COM-style
    // callers expect; any other ID gets null and kNoInterface.
    if (sameIid (asked, offered) || sameIid (asked, FUnknown_iid))
    {
        self->addRef();
        *obj = self;
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

class MemoryStream final : public IBStream, public ISizeableStream
{
public:
    std::vector<char> bytes;
    int64 position = 0;
    StreamBehaviour behaviour; // reads: as a plain memory stream unless told otherwise

    tresult PLUGIN_API queryInterface (const TUID asked, void** obj) override
    {
        // ISizeableStream is offered only when the behaviour allows it (not with "plain"); the
        // cast matters because the two bases sit at different addresses in the object.
        if (sameIid (asked, ISizeableStream_iid) && behaviour.sizeable)
        {
            addRef();
            *obj = static_cast<ISizeableStream*> (this);
            return kResultOk;
        }
        return answer (static_cast<IBStream*> (this), asked, IBStream_iid, obj);
    }
    RAWHOST_REFCOUNT

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        // Zeroed first so every early return reports no bytes read.
        if (numBytesRead != nullptr)
            *numBytesRead = 0;
        // Checked before any copy: once position reaches failAt, every further read fails, even
        // one asking for zero bytes.
        if (behaviour.failAt >= 0 && position >= behaviour.failAt)
            return kInternalError;
        // A seek may leave position past the end; then nothing is available rather than a negative
        // amount.
        const auto available = position < (int64) bytes.size() ? (int64) bytes.size() - position : 0;
        auto n = numBytes > 0 ? std::min<int64> (numBytes, available) : 0;
        if (behaviour.maxRead > 0)
            n = std::min<int64> (n, behaviour.maxRead);
        // stop-at: a read that would have handed over bytes at or past the stop is cut there.
        const auto wouldHave = n;
        if (behaviour.stopAt >= 0)
            n = std::clamp<int64> (behaviour.stopAt - position, 0, n);
        if (n > 0)
            std::memcpy (buffer, bytes.data() + position, (size_t) n);
        position += n;
        if (numBytesRead != nullptr)
            *numBytesRead = (int32) n;
        if (n < wouldHave)
            return behaviour.stopIsFalse ? kResultFalse : kResultOk;
        // end=false answers kResultFalse only when the read got fewer bytes than asked and left
        // position at the end: 10 bytes, position 6, 8 asked gives 4 bytes and kResultFalse, while
        // asking exactly 4 gives kResultOk.
        return behaviour.endIsFalse && n < numBytes && position >= (int64) bytes.size() ? kResultFalse : kResultOk;
    }

    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        if (numBytes < 0 || position < 0)
            return kInvalidArgument;
        // A write past the end grows the buffer; bytes between the old end and the position are
        // zero.
        if ((size_t) (position + numBytes) > bytes.size())
            bytes.resize ((size_t) (position + numBytes));
        std::memcpy (bytes.data() + position, buffer, (size_t) numBytes);
        position += numBytes;
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return kResultOk;
    }

    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        // Any mode that is neither set nor current counts from the end; a target below 0 is
        // refused, one past the end is allowed.
        const auto base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position : (int64) bytes.size();
        if (base + pos < 0)
            return kInvalidArgument;
        position = base + pos;
        if (result != nullptr)
            *result = position;
        return kResultOk;
    }

    tresult PLUGIN_API tell (int64* pos) override
    {
        if (pos == nullptr)
            return kInvalidArgument;
        *pos = position;
        return kResultOk;
    }

    tresult PLUGIN_API getStreamSize (int64& size) override
    {
        // The reported size is the real one plus sizeOffset, so it can be made larger, smaller or
        // negative to test how setState trusts it.
        size = (int64) bytes.size() + behaviour.sizeOffset;
        return kResultOk;
    }

    tresult PLUGIN_API setStreamSize (int64 size) override
    {
        if (size < 0)
            return kInvalidArgument;
        // Changes only the length; position is not moved, so it can end up past the new end.
        bytes.resize ((size_t) size);
        return kResultOk;
    }
};

class HostApplication final : public Vst::IHostApplication
{
public:
    tresult PLUGIN_API queryInterface (const TUID asked, void** obj) override
    {
        return answer (this, asked, Vst::IHostApplication_iid, obj);
    }
    RAWHOST_REFCOUNT

    tresult PLUGIN_API getName (Vst::String128 name) override
    {
        const char text[] = "korvale-rawhost";
        // sizeof includes the terminating NUL, so the name arrives terminated.
        for (size_t i = 0; i < sizeof (text); ++i)
            name[i] = (Vst::TChar) text[i];
        return kResultOk;
    }

    // Any object a plug-in asks the host to create is refused, with the pointer cleared first.
    tresult PLUGIN_API createInstance (TUID, TUID, void** obj) override
    {
        *obj = nullptr;
        return kNotImplemented;
    }
};

class ComponentHandler final : public Vst::IComponentHandler
{
public:
    tresult PLUGIN_API queryInterface (const TUID asked, void** obj) override
    {
        return answer (this, asked, Vst::IComponentHandler_iid, obj);
    }
    RAWHOST_REFCOUNT

    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override { return kResultOk; }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API restartComponent (int32) override { return kResultOk; }
};

/** One parameter's points for one block (also the sink for output changes). */
class ValueQueue final : public Vst::IParamValueQueue
{
public:
    Vst::ParamID id = 0;
    std::vector<std::pair<int32, Vst::ParamValue>> points;

    tresult PLUGIN_API queryInterface (const TUID asked, void** obj) override
    {
        return answer (this, asked, Vst::IParamValueQueue_iid, obj);
    }
    RAWHOST_REFCOUNT

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return (int32) points.size(); }
    tresult PLUGIN_API getPoint (int32 index, int32& offset, Vst::ParamValue& value) override
    {
        if (index < 0 || index >= (int32) points.size())
            return kResultFalse;
        offset = points[(size_t) index].first;
        value = points[(size_t) index].second;
        return kResultTrue;
    }
    tresult PLUGIN_API addPoint (int32 offset, Vst::ParamValue value, int32& index) override
    {
        // Refuses a point once the reserved capacity is reached instead of growing the vector, so
        // process calls never cause an allocation on the host side.
        if (points.size() >= points.capacity())
            return kResultFalse; // never allocates while processing
        index = (int32) points.size();
        points.emplace_back (offset, value);
        return kResultTrue;
    }
};

class ParameterChanges final : public Vst::IParameterChanges
{
public:
    std::vector<ValueQueue> queues;
    size_t used = 0;

    // A fixed number of queues with 64 points reserved each; the vector is never resized
    // afterwards, so pointers to its queues stay valid across blocks.
    explicit ParameterChanges (size_t capacity) : queues (capacity)
    {
        for (auto& q : queues)
            q.points.reserve (64);
    }

    void clear()
    {
        // Only queues in use need clearing; their capacity is kept, and their ids are overwritten
        // when reused.
        for (size_t i = 0; i < used; ++i)
            queues[i].points.clear();
        used = 0;
    }

    tresult PLUGIN_API queryInterface (const TUID asked, void** obj) override
    {
        return answer (this, asked, Vst::IParameterChanges_iid, obj);
    }
    RAWHOST_REFCOUNT

    int32 PLUGIN_API getParameterCount() override { return (int32) used; }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && index < (int32) used ? &queues[(size_t) index] : nullptr;
    }
    // A second change to the same ID in one block lands in the same queue; when every queue is
    // taken the answer is null and the point is dropped.
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID& id, int32& index) override
    {
        for (size_t i = 0; i < used; ++i)
            if (queues[i].id == id)
            {
                index = (int32) i;
                return &queues[i];
            }
        if (used >= queues.size())
            return nullptr;
        index = (int32) used;
        queues[used].id = id;
        return &queues[used++];
    }
};

#pragma GCC diagnostic pop

//==============================================================================

const char* resultName (tresult r)
{
    switch (r)
    {
        case kResultOk: return "kResultOk";
        case kResultFalse: return "kResultFalse";
        case kInvalidArgument: return "kInvalidArgument";
        case kNotImplemented: return "kNotImplemented";
        case kInternalError: return "kInternalError";
        case kNotInitialized: return "kNotInitialized";
        case kOutOfMemory: return "kOutOfMemory";
        case kNoInterface: return "kNoInterface";
        default: return "other";
    }
}

// Each call prints one "what result" line and flushes it, so the line reaches the reader even if a
// later plug-in call hangs or aborts the process.
void report (const char* what, tresult r)
{
    std::printf ("%s %s\n", what, resultName (r));
    std::fflush (stdout);
}

std::string toUtf8 (const Vst::String128 text)
{
    std::string out;
    // Stops at the NUL or after 128 units; each UTF-16 unit is encoded as its own code point: 0x41
    // gives one byte, 0xE9 gives C3 A9, 0x20AC gives three bytes.
    for (size_t i = 0; i < 128 && text[i] != 0; ++i)
    {
        const auto c = (uint32_t) (uint16_t) text[i];
        if (c < 0x80)
            out += (char) c;
        else if (c < 0x800)
        {
            out += (char) (0xc0 | (c >> 6));
            out += (char) (0x80 | (c & 0x3f));
        }
        else
        {
            out += (char) (0xe0 | (c >> 12));
            out += (char) (0x80 | ((c >> 6) & 0x3f));
            out += (char) (0x80 | (c & 0x3f));
        }
    }
    return out;
}

/** The .so inside a bundle folder (Contents/x86_64-linux/<name>.so), or the path itself. */
std::string moduleFile (const std::string& bundle)
{
    struct stat info {};
    // A file path, or a path that cannot be examined, is passed on as given, so dlopen reports
    // what is wrong.
    if (stat (bundle.c_str(), &info) != 0 || ! S_ISDIR (info.st_mode))
        return bundle;
    auto base = bundle;
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    // Example: "/b/Tavro.vst3/" becomes "/b/Tavro.vst3/Contents/x86_64-linux/Tavro.so"; with no
    // slash, rfind gives npos and npos + 1 is 0, so the whole path is the name.
    auto name = base.substr (base.rfind ('/') + 1);
    if (name.size() > 5 && name.compare (name.size() - 5, 5, ".vst3") == 0)
        name.resize (name.size() - 5);
    return base + "/Contents/x86_64-linux/" + name + ".so";
}

template <typename T>
T* queryOf (FUnknown* object, const TUID iid)
{
    void* result = nullptr;
    // A null object gives null without a call; a non-null result holds a reference the caller must
    // release.
    if (object == nullptr || object->queryInterface (iid, &result) != kResultOk)
        return nullptr;
    return static_cast<T*> (result);
}

//==============================================================================
// The channel buffers of every audio bus, in either precision.

struct BusBuffers
{
    std::vector<Vst::AudioBusBuffers> buses;
    std::vector<std::vector<float>> data32;
    std::vector<std::vector<double>> data64;
    std::vector<float*> pointers32;
    std::vector<double*> pointers64;

    // Only the requested precision gets sample storage, the other pointer array stays null; buses
    // point into shared pointer arrays, so nothing here may be resized while a ProcessData uses
    // them.
    void prepare (const std::vector<int32>& channelsPerBus, size_t capacity, bool wide)
    {
        size_t total = 0;
        for (auto n : channelsPerBus)
            total += (size_t) n;
        data32.assign (wide ? 0 : total, std::vector<float> (capacity));
        data64.assign (wide ? total : 0, std::vector<double> (capacity));
        pointers32.assign (total, nullptr);
        pointers64.assign (total, nullptr);
        for (size_t c = 0; c < total; ++c)
        {
            if (wide)
                pointers64[c] = data64[c].data();
            else
                pointers32[c] = data32[c].data();
        }
        buses.assign (channelsPerBus.size(), {});
        size_t first = 0;
        // Each bus gets the next slice of pointers: channels {2, 1} give bus 0 pointers 0 and 1
        // and bus 1 pointer 2.
        for (size_t b = 0; b < buses.size(); ++b)
        {
            buses[b].numChannels = channelsPerBus[b];
            if (wide)
                buses[b].channelBuffers64 = pointers64.data() + first;
            else
                buses[b].channelBuffers32 = pointers32.data() + first;
            first += (size_t) channelsPerBus[b];
        }
    }

    // pointers32 has one entry per channel in both precisions, so its size is the channel count
    // either way.
    size_t channels() const { return pointers32.size(); }
    void set (size_t channel, size_t i, float v, bool wide)
    {
        if (wide)
            data64[channel][i] = v;
        else
            data32[channel][i] = v;
    }
    float get (size_t channel, size_t i, bool wide) const { return wide ? (float) data64[channel][i] : data32[channel][i]; }
};

std::vector<int32> busChannels (Vst::IComponent& component, Vst::BusDirection direction, const char* label)
{
    std::vector<int32> channels;
    const auto count = component.getBusCount (Vst::kAudio, direction);
    for (int32 b = 0; b < count; ++b)
    {
        Vst::BusInfo info {};
        component.getBusInfo (Vst::kAudio, direction, b, info);
        // A negative channel count gets no buffers but is printed as reported; a failing
        // getBusInfo leaves info zeroed, so that bus has 0 channels.
        channels.push_back (std::max<int32> (0, info.channelCount));
        std::printf ("bus %s %d channels=%d %s\n", label, b, info.channelCount, info.busType == Vst::kMain ? "main" : "aux");
        // Only bus 0 is activated and every other bus is deactivated, yet all keep buffers in
        // ProcessData.
        component.activateBus (Vst::kAudio, direction, b, b == 0);
    }
    return channels;
}
} // namespace

//==============================================================================

int main (int argc, char** argv)
{
    const auto options = parseOptions (argc, argv);

    // Load the module the way Linux hosts do.
    const auto path = moduleFile (options.bundle);
    // RTLD_NOW makes unresolved symbols fail here instead of at a later call; RTLD_LOCAL keeps the
    // module's symbols out of the global scope.
    void* library = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
    {
        std::fprintf (stderr, "korvale-rawhost: cannot load %s: %s\n", path.c_str(), dlerror());
        return 1;
    }
    using EntryFn = bool (*) (void*);
    using ExitFn = bool (*)();
    using FactoryFn = IPluginFactory* (PLUGIN_API*) ();
    const auto moduleEntry = reinterpret_cast<EntryFn> (dlsym (library, "ModuleEntry"));
    const auto moduleExit = reinterpret_cast<ExitFn> (dlsym (library, "ModuleExit"));
    const auto getFactory = reinterpret_cast<FactoryFn> (dlsym (library, "GetPluginFactory"));
    // The three exports must all exist and ModuleEntry must return true before the factory is
    // used.
    if (moduleEntry == nullptr || moduleExit == nullptr || getFactory == nullptr || ! moduleEntry (library))
    {
        std::fprintf (stderr, "korvale-rawhost: %s is not a VST3 module\n", path.c_str());
        return 1;
    }
    auto* factory = getFactory();
    if (factory == nullptr)
    {
        std::fprintf (stderr, "korvale-rawhost: no factory\n");
        return 1;
    }

    HostApplication hostApplication;
    ComponentHandler componentHandler;

    // The first audio effect class.
    Vst::IComponent* component = nullptr;
    // Visits classes until one audio effect has been created; the name of each audio effect class
    // tried is printed, even if its creation failed.
    for (int32 i = 0; i < factory->countClasses() && component == nullptr; ++i)
    {
        PClassInfo info {};
        if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
        {
            void* object = nullptr;
            if (factory->createInstance (info.cid, Vst::IComponent_iid, &object) == kResultOk)
                component = static_cast<Vst::IComponent*> (object);
            std::printf ("class %s\n", info.name);
        }
    }
    if (component == nullptr)
    {
        std::fprintf (stderr, "korvale-rawhost: no audio effect in the module\n");
        return 1;
    }
    report ("component.initialize", component->initialize (&hostApplication));

    Vst::IEditController* controller = nullptr;
    TUID controllerId {};
    // A controller of its own class is tried first; the component itself is asked for
    // IEditController only if that fails.
    if (component->getControllerClassId (controllerId) == kResultOk)
    {
        void* object = nullptr;
        if (factory->createInstance (controllerId, Vst::IEditController_iid, &object) == kResultOk)
            controller = static_cast<Vst::IEditController*> (object);
    }
    if (controller == nullptr)
        controller = queryOf<Vst::IEditController> (component, Vst::IEditController_iid);
    if (controller == nullptr)
    {
        std::fprintf (stderr, "korvale-rawhost: no edit controller\n");
        return 1;
    }
    report ("controller.initialize", controller->initialize (&hostApplication));
    controller->setComponentHandler (&componentHandler);

    auto* componentPoint = queryOf<Vst::IConnectionPoint> (component, Vst::IConnectionPoint_iid);
    auto* controllerPoint = queryOf<Vst::IConnectionPoint> (controller, Vst::IConnectionPoint_iid);
    // Connected both ways only when both sides offer connection points, so messages between the
    // two halves work as in a real host.
    if (componentPoint != nullptr && controllerPoint != nullptr)
    {
        componentPoint->connect (controllerPoint);
        controllerPoint->connect (componentPoint);
    }

    auto* processor = queryOf<Vst::IAudioProcessor> (component, Vst::IAudioProcessor_iid);
    if (processor == nullptr)
    {
        std::fprintf (stderr, "korvale-rawhost: no audio processor\n");
        return 1;
    }

    // Parameters, as the controller lists them.
    std::vector<std::pair<Vst::ParamID, std::string>> parameters;
    // A parameter whose info cannot be read is left out and so cannot be named by title later.
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        if (controller->getParameterInfo (i, info) != kResultOk)
            continue;
        parameters.emplace_back (info.id, toUtf8 (info.title));
        if (options.listParams)
            std::printf ("param %u\t%s\t%g\n", (unsigned) info.id, parameters.back().second.c_str(), info.defaultNormalizedValue);
    }
    // Titles win over the "#id" form, so a parameter titled "#3" is chosen by "#3"; an unknown
    // target ends the run with status 2, and every target is resolved before processing starts.
    const auto resolve = [&] (const std::string& target) -> Vst::ParamID
    {
        for (const auto& [id, title] : parameters)
            if (title == target)
                return id;
        if (target.size() > 1 && target[0] == '#')
            return (Vst::ParamID) std::strtoul (target.c_str() + 1, nullptr, 10);
        std::fprintf (stderr, "korvale-rawhost: no parameter titled \"%s\"\n", target.c_str());
        std::exit (2);
    };
    std::vector<std::pair<Vst::ParamID, ParamChange>> changes;
    for (const auto& change : options.params)
        changes.emplace_back (resolve (change.target), change);

    // States from files, each handed over as it is, in turn.
    for (const auto& [file, behaviour] : options.setStates)
    {
        const auto bytes = readFile (file);
        MemoryStream stream;
        stream.bytes.assign (bytes.begin(), bytes.end());
        stream.behaviour = behaviour;
        const auto result = component->setState (&stream);
        report ("setState", result);
        // The controller sees the state only if the component accepted it, read from the start
        // again and with the default stream behaviour, so only setState meets the odd stream.
        if (result == kResultOk)
        {
            stream.position = 0;
            stream.behaviour = {};
            report ("setComponentState", controller->setComponentState (&stream));
        }
    }

    // Edits through the controller, as a host's generic editor or automation lane makes them.
    for (const auto& edit : options.edits)
    {
        const auto id = resolve (edit.target);
        report ("setParamNormalized", controller->setParamNormalized (id, edit.value));
        // %.17g prints enough digits for the double to read back exactly, so a test can compare
        // what the controller kept.
        std::printf ("getParamNormalized %.17g\n", controller->getParamNormalized (id));
        std::fflush (stdout);
    }

    // Buses: the main ones active, every one with buffers (as the interface asks).
    const auto inputChannels = busChannels (*component, Vst::kInput, "in");
    const auto outputChannels = busChannels (*component, Vst::kOutput, "out");

    const auto sampleSize = options.doublePrecision ? Vst::kSample64 : Vst::kSample32;
    // The answer is printed but not acted on; processing goes ahead in the requested precision
    // either way.
    report ("canProcessSampleSize", processor->canProcessSampleSize (sampleSize));
    Vst::ProcessSetup setup {};
    setup.processMode = Vst::kRealtime;
    setup.symbolicSampleSize = sampleSize;
    // Clamped to int32 rather than wrapped, so a huge --max-block arrives as INT32_MAX and a
    // negative one stays negative.
    setup.maxSamplesPerBlock = (int32) std::clamp<long> (options.maxBlock, INT32_MIN, INT32_MAX);
    setup.sampleRate = options.rate;
    report ("setupProcessing", processor->setupProcessing (setup));
    // setupProcessing, then setActive, then setProcessing, the order the interface asks for before
    // any process call.
    report ("setActive", component->setActive (true));
    report ("setProcessing", processor->setProcessing (true));

    // The input and the list of blocks.
    auto input = options.inputWav.empty() ? makeSignal (options.signal, options.length, options.rate)
                                          : readWav (options.inputWav);
    auto blocks = options.blocks;
    if (! options.haveBlocks)
    {
        // Example: 48000 samples with maxBlock 512 gives 93 blocks of 512 and a last one of 384; a
        // maxBlock of 0 or less cuts blocks of 1.
        const auto step = std::max<long> (1, options.maxBlock);
        for (size_t done = 0; done < input.length(); done += (size_t) step)
            blocks.push_back ((long) std::min<size_t> ((size_t) step, input.length() - done));
    }
    long longest = 0;
    for (auto n : blocks)
        longest = std::max (longest, n);
    // Buffers are sized by the longest block, so this cap keeps a single huge entry from
    // exhausting memory.
    if (longest > 100'000'000)
        usage ("a block longer than 100,000,000 samples");

    const bool wide = options.doublePrecision;
    BusBuffers ins, outs;
    // At least one sample each, so every channel pointer is valid even when all blocks are empty
    // or negative.
    ins.prepare (inputChannels, (size_t) std::max<long> (longest, 1), wide);
    outs.prepare (outputChannels, (size_t) std::max<long> (longest, 1), wide);
    // One queue per change at least, so all changes falling in one block can each get a queue even
    // if all their IDs differ.
    ParameterChanges inputChanges (std::max<size_t> (changes.size(), 1));
    ParameterChanges outputChanges (1024);
    Vst::ProcessContext context {};
    context.sampleRate = options.rate;
    context.state = Vst::ProcessContext::kPlaying;
    context.tempo = 120.0;
    context.timeSigNumerator = 4;
    context.timeSigDenominator = 4;

    Audio output;
    // A generated signal carries options.rate, a file its own header's rate; the output WAV is
    // written with that rate.
    output.rate = input.rate;
    // Only bus 0's channels are recorded; other output buses are processed and discarded.
    const auto outputChannelCount = outputChannels.empty() ? 0 : (size_t) outputChannels[0];
    output.channels.assign (outputChannelCount, {});
    size_t position = 0;
    for (size_t b = 0; b < blocks.size(); ++b)
    {
        const auto n = blocks[b];
        // A negative block length fills and records no samples, but numSamples still carries the
        // negative value to the plug-in.
        const auto fill = (size_t) std::max<long> (0, n);
        // Input: the next samples of bus 0 (a mono file feeds every channel), the rest silent.
        for (size_t c = 0; c < ins.channels(); ++c)
        {
            const bool mainBus = ! inputChannels.empty() && c < (size_t) inputChannels[0] && ! input.channels.empty();
            // Channels past the file's count reuse its last channel, so a mono file feeds both
            // channels of a stereo bus; samples past the input's end are 0.
            const auto* source = mainBus ? &input.channels[std::min (c, input.channels.size() - 1)] : nullptr;
            for (size_t i = 0; i < fill; ++i)
                ins.set (c, i, source != nullptr && position + i < source->size() ? (*source)[position + i] : 0.0f, wide);
        }
        // Outputs are cleared first so a plug-in that writes nothing leaves silence rather than
        // the last block's samples.
        for (size_t c = 0; c < outs.channels(); ++c)
            for (size_t i = 0; i < fill; ++i)
                outs.set (c, i, 0.0f, wide);

        inputChanges.clear();
        outputChanges.clear();
        // Changes are matched by block index; the offset and value go in exactly as parsed, NaN
        // and infinity included.
        for (const auto& [id, change] : changes)
            if (change.block == (long) b)
            {
                int32 index = 0;
                if (auto* queue = inputChanges.addParameterData (id, index))
                    queue->addPoint (change.offset, change.value, index);
            }

        Vst::ProcessData data;
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = sampleSize;
        data.numSamples = (int32) std::clamp<long> (n, INT32_MIN, INT32_MAX);
        data.numInputs = (int32) ins.buses.size();
        data.numOutputs = (int32) outs.buses.size();
        if (options.busCountsBlock == (long) b)
        {
            // Counts as the host claims them; the arrays stay the real ones.
            data.numInputs = (int32) std::clamp<long> (options.busCounts[0], INT32_MIN, INT32_MAX);
            data.numOutputs = (int32) std::clamp<long> (options.busCounts[1], INT32_MIN, INT32_MAX);
        }
        data.inputs = ins.buses.empty() ? nullptr : ins.buses.data();
        data.outputs = outs.buses.empty() ? nullptr : outs.buses.data();
        if (options.nullBusesBlock == (long) b)
        {
            // The arrays as the host claims them: none, with the counts kept.
            if (options.nullInputs)
                data.inputs = nullptr;
            if (options.nullOutputs)
                data.outputs = nullptr;
        }
        data.inputParameterChanges = &inputChanges;
        data.outputParameterChanges = &outputChanges;
        data.processContext = &context;
        // One ProcessData per block, built anew; the queues are cleared above so no change carries
        // over into the next block.
        const auto result = processor->process (data);
        std::printf ("process %zu %ld %s\n", b, n, resultName (result));
        std::fflush (stdout);

        for (size_t c = 0; c < outputChannelCount; ++c)
            for (size_t i = 0; i < fill; ++i)
                output.channels[c].push_back (outs.get (c, i, wide));
        position += fill;
        // The context's clock moves by the samples actually filled, so a negative block does not
        // move it back.
        context.projectTimeSamples += (int64) fill;
        context.continousTimeSamples += (int64) fill;
    }

    report ("setProcessing.off", processor->setProcessing (false));
    report ("setActive.off", component->setActive (false));

    // The state is taken after processing and activation are off; its bytes are written even when
    // getState did not report kResultOk.
    if (! options.getState.empty())
    {
        MemoryStream stream;
        const auto result = component->getState (&stream);
        report ("getState", result);
        if (! writeFile (options.getState, stream.bytes.data(), stream.bytes.size()))
        {
            std::fprintf (stderr, "korvale-rawhost: cannot write %s\n", options.getState.c_str());
            return 1;
        }
    }
    if (! options.outputWav.empty() && ! writeWav (options.outputWav, output))
    {
        std::fprintf (stderr, "korvale-rawhost: cannot write %s\n", options.outputWav.c_str());
        return 1;
    }

    // Teardown runs in reverse: disconnect and release connection points, release the processor
    // reference, detach the handler, terminate both halves, release them, then the factory, then
    // ModuleExit before unloading.
    if (componentPoint != nullptr && controllerPoint != nullptr)
    {
        componentPoint->disconnect (controllerPoint);
        controllerPoint->disconnect (componentPoint);
        componentPoint->release();
        controllerPoint->release();
    }
    processor->release();
    controller->setComponentHandler (nullptr);
    controller->terminate();
    component->terminate();
    controller->release();
    component->release();
    factory->release();
    moduleExit();
    dlclose (library);
    // Printed only when every step above has finished.
    std::printf ("done\n");
    return 0;
}
