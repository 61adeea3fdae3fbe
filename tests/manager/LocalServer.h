// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/ChildRun.h"

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace korvale::manager::test
{
/** Runs tests/manager/fixtures/update_server.py over a temporary folder. */
class LocalServer
{
public:
    LocalServer()
    {
        folder.getChildFile ("updates").createDirectory();
        // The deadline is far longer than any test that uses the server
        // runs: a server that never says its port is given up on then.
        process = std::make_unique<kvtest::StartedChild> (
            std::vector<std::string> { kvtest::programOnPath ("python3"),
                                       KORVALE_SOURCE_DIR "/tests/manager/fixtures/update_server.py",
                                       folder.getFullPathName().toStdString() },
            120000);

        // The server prints its port on its first line.
        if (process->waitForOutput ("\n"))
            port = std::atoi (process->output().c_str());
    }

    ~LocalServer()
    {
        process.reset(); // killed and reaped
        folder.deleteRecursively();
    }

    juce::String base (const juce::String& mode = {}) const
    {
        return "http://localhost:" + juce::String (port) + (mode.isEmpty() ? "" : "/" + mode);
    }

    void serve (const juce::String& name, const std::string& bytes) const
    {
        folder.getChildFile ("updates").getChildFile (name).replaceWithData (bytes.data(), bytes.size());
    }

    juce::File folder = juce::File::createTempFile ("update-server");
    std::unique_ptr<kvtest::StartedChild> process;
    int port = 0;
};

/** A port on 127.0.0.1 where nothing listens. */
inline int closedPort()
{
    juce::StreamingSocket socket;
    socket.createListener (0, "127.0.0.1");
    const auto port = socket.getBoundPort();
    socket.close();
    return port;
}
} // namespace korvale::manager::test
