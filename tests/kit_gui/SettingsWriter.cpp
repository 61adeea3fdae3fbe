// SPDX-License-Identifier: GPL-3.0-or-later
// A second process for the settings store's lock tests.
//   SettingsWriter <settings file> write <attribute> <count> [<lock wait ms>]
//       prints "ready", writes the attribute with the values 0 .. count-1,
//       each write waiting up to the given time for the lock (default: the
//       store's own wait); exit code 0 when every write succeeded.
//   SettingsWriter <settings file> hold <milliseconds>
//       takes the writers' lock, prints "locked", holds it, exits 0.
#include "kit/gui/Settings.h"

#include <cstdio>

int main (int argc, char* argv[])
{
    if (argc < 4)
        return 2;

    kv::Settings::setFileOverride (juce::File (juce::CharPointer_UTF8 (argv[1])));
    const juce::String mode (argv[2]);

    if (mode == "write" && (argc == 5 || argc == 6))
    {
        const juce::String attribute (argv[3]);
        const int count = juce::String (argv[4]).getIntValue();
        const int lockWaitMs = argc == 6 ? juce::String (argv[5]).getIntValue() : kv::Settings::lockWaitMs;

        std::printf ("ready\n");
        std::fflush (stdout);

        for (int i = 0; i < count; ++i)
            if (! kv::Settings::writeAttribute (attribute, juce::String (i), lockWaitMs))
                return 1;

        return 0;
    }

    if (mode == "hold")
    {
        juce::InterProcessLock lock (kv::Settings::lockName());

        if (! lock.enter (5000))
            return 1;

        std::printf ("locked\n");
        std::fflush (stdout);
        juce::Thread::sleep (juce::String (argv[3]).getIntValue());
        lock.exit();
        return 0;
    }

    return 2;
}
