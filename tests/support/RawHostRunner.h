// SPDX-License-Identifier: GPL-3.0-or-later
// Runs korvale-rawhost (tests/vst3_raw) on a built bundle and reads what it
// printed. Linux only. The test target defines KORVALE_RAWHOST (the program).
#pragma once

#include "support/ChildRun.h"

#include <sstream>
#include <string>
#include <vector>

namespace testsupport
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

/** korvale-rawhost <bundle> <args...>, without a shell. */
inline RawHostRun runRawHost (const std::string& bundle, const std::vector<std::string>& args)
{
    std::vector<std::string> command { KORVALE_RAWHOST, bundle };
    command.insert (command.end(), args.begin(), args.end());
    return { runChild (std::move (command)) };
}
} // namespace testsupport
