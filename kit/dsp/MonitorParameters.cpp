// SPDX-License-Identifier: GPL-3.0-or-later
#include "kit/dsp/MonitorParameters.h"

namespace kv
{
void MonitorParameters::addTo (juce::AudioProcessor& processor)
{
    // Both parameter IDs carry version 1.
    auto bypassParam = std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "bypass", 1 }, "Bypass", false);
    auto listenParam = std::make_unique<juce::AudioParameterBool> (
        juce::ParameterID { "listen", 1 }, "Listen", false,
        juce::AudioParameterBoolAttributes().withAutomatable (false));

    // The raw pointers are taken before release, so they remain usable while the processor owns
    // the parameters; bypass is added before listen, in that order in the host's list.
    bypass = bypassParam.get();
    listen = listenParam.get();
    processor.addParameter (bypassParam.release());
    processor.addParameter (listenParam.release());
}
} // namespace kv
