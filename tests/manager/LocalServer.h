// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace korvale::manager::test
{
/** Runs tests/manager/fixtures/update_server.py over a temporary folder. */
class LocalServer
{
public:
    LocalServer()
    {
        folder.getChildFile ("updates").createDirectory();
        const juce::StringArray command { "python3", juce::String (KORVALE_SOURCE_DIR) + "/tests/manager/fixtures/update_server.py",
                                          folder.getFullPathName() };

        if (! process.start (command, juce::ChildProcess::wantStdOut))
            return;

        juce::String line;
        char c = 0;

        while (process.readProcessOutput (&c, 1) == 1 && c != '\n')
            line += c;

        port = line.getIntValue();
    }

    ~LocalServer()
    {
        process.kill();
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
    juce::ChildProcess process;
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
