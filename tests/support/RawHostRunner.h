// SPDX-License-Identifier: GPL-3.0-or-later
// Runs korvale-rawhost (tests/vst3_raw) on a built bundle and reads what it
// printed. Linux only. The test target defines KORVALE_RAWHOST (the program).
#pragma once

#include "support/ChildRun.h"
#include "support/TempFolder.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace kvtest
{
struct RawHostRun : ChildRun
{
    /** The host got to its end: exit status 0 and the closing "done". */
    bool completed() const { return exited && exitCode == 0 && output.find ("\ndone\n") != std::string::npos; }

    /** The result printed for a call ("setState", "setupProcessing", ...): the
        word after "<call> " on the first such line, "" when there is none. */
    std::string result (const std::string& call) const
    {
        return nthResult (call, 0);
    }

    /** The result of the n-th (0-based) line for that call. */
    std::string nthResult (const std::string& call, int n) const
    {
        std::istringstream lines (output);
        for (std::string line; std::getline (lines, line);)
            if (line.rfind (call + " ", 0) == 0 && n-- == 0)
                return line.substr (line.rfind (' ') + 1);
        return {};
    }

    /** The result of process call number block (0-based). */
    std::string processResult (int block) const
    {
        std::istringstream lines (output);
        const auto prefix = "process " + std::to_string (block) + " ";
        for (std::string line; std::getline (lines, line);)
            if (line.rfind (prefix, 0) == 0)
                return line.substr (line.rfind (' ') + 1);
        return {};
    }
};

/** korvale-rawhost <bundle> <args...>, without a shell, killed when it is
    still running at hostRunDeadlineMs. */
inline RawHostRun runRawHost (const std::string& bundle, const std::vector<std::string>& args)
{
    std::vector<std::string> command { KORVALE_RAWHOST, bundle };
    command.insert (command.end(), args.begin(), args.end());
    return { runChild (std::move (command), hostRunDeadlineMs) };
}

/** A file's bytes (a state the raw host saved); empty when there is none. */
inline std::vector<char> readBytes (const std::filesystem::path& file)
{
    std::ifstream in (file, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

/** The interleaved samples of the 32-bit float WAV the raw host writes
    (--out); empty when there is none. */
inline std::vector<float> readFloatWav (const std::filesystem::path& file)
{
    const auto bytes = readBytes (file);
    for (size_t at = 12; at + 8 <= bytes.size();)
    {
        uint32_t size = 0;
        std::memcpy (&size, bytes.data() + at + 4, 4);
        if (std::memcmp (bytes.data() + at, "data", 4) == 0)
        {
            std::vector<float> samples (std::min<size_t> (size, bytes.size() - at - 8) / 4);
            std::memcpy (samples.data(), bytes.data() + at + 8, samples.size() * 4);
            return samples;
        }
        at += 8 + size + (size & 1);
    }
    return {};
}
} // namespace kvtest
