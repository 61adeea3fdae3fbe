// SPDX-License-Identifier: GPL-3.0-or-later
// korvale-vst3host: loads a VST3 plug-in and drives it from the command line.
#include "tools/vst3host/HostCommandLine.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main (int argc, char* argv[])
{
    // The main thread becomes JUCE's message thread: VST3 wants state and
    // set-up calls there. No event loop is needed for audio.
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));
    const int code = korvale::host::runHostCommandLine (args, std::cout, std::cerr);
    std::cout.flush();
    return code;
}
