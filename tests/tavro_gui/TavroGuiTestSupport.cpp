// SPDX-License-Identifier: GPL-3.0-or-later
#include "TavroGuiTestSupport.h"

#include "plugins/noise_suppression/gui/SpectrumAnalyser.h"
#include "plugins/noise_suppression/processor/AnalysisTap.h"

#include <cmath>

namespace tavro_gui_test
{
juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position, bool pressed, int clicks,
                          juce::Point<float> downPosition)
{
    // The same timestamp serves as both the event time and the press time.
    const auto now = juce::Time::getCurrentTime();
    // An unpressed event reports its own position as the down point and never counts as dragged. A
    // pressed one counts as dragged only when the down point differs; the default down point is
    // (0, 0).
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                             pressed ? juce::ModifierKeys::leftButtonModifier : juce::ModifierKeys(),
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, now,
                             pressed ? downPosition : position, now, clicks, pressed && downPosition != position);
}

void feedTap (AnalysisTap& tap, const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output)
{
    const int count = input.getNumSamples();
    // Blocks are at most 1024 samples, so 2500 samples go in as 1024, 1024 and 452.
    for (int start = 0; start < count; start += 1024)
    {
        const int len = juce::jmin (1024, count - start);
        // Within each block the input mix and both peaks are recorded before pushOutput writes the
        // pair.
        tap.captureInput (input, start, len, 1);
        tap.captureInputPeak (input, start, len, 1);
        tap.captureOutputPeak (output, start, len, 1);
        tap.pushOutput (output, start, len, 1);
    }
}

std::vector<float> sine (double hz, float amplitude, int count)
{
    std::vector<float> s ((size_t) count);
    for (int n = 0; n < count; ++n)
        s[(size_t) n] = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * n / 48000.0);
    return s;
}

void feedPicture (SpectrumAnalyser& analyser, int ticks)
{
    // A fixed seed gives the same noise on every run, so rendered images can be compared.
    juce::Random random (42);
    std::vector<float> in (1600), out (1600);

    for (int t = 0; t < ticks; ++t)
    {
        for (size_t n = 0; n < in.size(); ++n)
        {
            // Noise is uniform in [-0.1, 0.1), and the tones are 220 and 660 Hz. Their phase
            // restarts at n = 0 on every tick.
            const float noise = random.nextFloat() * 0.2f - 0.1f;
            const float voice = 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * (double) n / 48000.0)
                                + 0.15f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 660.0 * (double) n / 48000.0);
            in[n] = voice + noise;
            // The output keeps the tones and a twentieth of the noise, about 26 dB less, which
            // sets the reduction shown in every band with noise.
            out[n] = voice + 0.05f * noise;
        }
        analyser.pushSamples (in.data(), out.data(), (int) in.size());
        analyser.computeBands();
    }
}
} // namespace tavro_gui_test
