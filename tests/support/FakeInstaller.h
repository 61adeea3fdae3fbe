// SPDX-License-Identifier: GPL-3.0-or-later
// The stand-in installer of tests/platform (fixtures/fake_installer.cpp) as
// a test drives it: through its environment variables, its log and its
// process id file. Needs KORVALE_FAKE_INSTALLER, the program's path.
#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace kvtest
{
/** The stand-in installer program. */
inline const juce::File fakeInstaller { KORVALE_FAKE_INSTALLER };

/** While it lives, runs of the stand-in installer append their working
    folder and arguments to a log file of their own and end as endWith last
    said (exit code 0 until then). At its end the log and the process id
    file are removed and the variables unset. [test thread] */
class FakeInstallerRuns
{
public:
    FakeInstallerRuns()
    {
        ::setenv ("KORVALE_FAKE_INSTALLER_LOG", log.getFullPathName().toRawUTF8(), 1);
        ::unsetenv ("KORVALE_FAKE_INSTALLER_EXIT");
    }

    ~FakeInstallerRuns()
    {
        log.deleteFile();
        pidFile().deleteFile();
        ::unsetenv ("KORVALE_FAKE_INSTALLER_LOG");
        ::unsetenv ("KORVALE_FAKE_INSTALLER_EXIT");
    }

    /** How the next runs end: a number exits with that code, "kill" dies
        from SIGKILL, "sleep" writes its process id to pidFile() and waits
        30 s before it exits with 0. */
    static void endWith (const char* how) { ::setenv ("KORVALE_FAKE_INSTALLER_EXIT", how, 1); }

    /** What the runs recorded: "cwd=" and the working folder, then the
        arguments, a line each. */
    juce::StringArray recorded() const { return juce::StringArray::fromLines (log.loadFileAsString().trimEnd()); }

    /** Where a run told to "sleep" writes its process id. */
    juce::File pidFile() const { return juce::File (log.getFullPathName() + ".pid"); }

    /** The runs' log; it exists once a run has started. */
    const juce::File log = juce::File::createTempFile (".log");
};
} // namespace kvtest
