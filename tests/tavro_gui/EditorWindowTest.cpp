// SPDX-License-Identifier: GPL-3.0-or-later
// The built Korvale Tavro bundle, loaded through JUCE's VST3 hosting as a
// host does: its editor opens in a real window on a virtual X display while
// an audio thread runs, is resized to its minimum, follows the colour-blind
// switch of the family settings file, and closes while audio keeps running.
// Screenshots of the window (taken from the X server, so they show what the
// plug-in really drew) go to <build>/review/tavro_gui.
#include "EditorWindowTestSupport.h"

#include <atomic>
#include <cmath>
#include <map>
#include <thread>

namespace
{
using namespace kvtest;

/** The family settings file that this process's plug-in reads. */
void writeSettings (const juce::File& file, bool colourBlind)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText (juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<KorvaleSettings colourBlind=\"")
                          + (colourBlind ? "1" : "0") + "\"/>\n");
}

/** Where the editor draws the low-cut handle at its default size with the
    default settings (60 Hz, 12 dB/oct, depth 100 %: 3.01 dB under the 0 dB
    line of the gain scale), in editor coordinates: the spectrum view sits
    at (66, 80) and its plot at (36, 10) inside it, 794 x 290. */
juce::Point<int> defaultHandlePosition()
{
    const double x = 66 + 36 + std::log (60.0 / 20.0) / std::log (1000.0) * 794.0;
    const double y = 80 + 10 + (6.0 + 3.0103) / 66.0 * 290.0;
    return { (int) std::lround (x), (int) std::lround (y) };
}

/** What a host sees of the parameters: gestures and changes by index. */
struct HostRecorder : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { ++changes[index]; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { ++begins[index]; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ++ends[index]; }
    std::map<int, std::atomic<int>> begins, ends, changes;
};

class EditorWindowTest : public BundleEditorWindowTest
{
protected:
    static void SetUpTestSuite()
    {
        folder = new juce::TemporaryFile();
        ::setenv ("KORVALE_SETTINGS_FILE", settingsFile().getFullPathName().toRawUTF8(), 1);
        writeSettings (settingsFile(), false);
    }
    static void TearDownTestSuite()
    {
        settingsFile().getParentDirectory().deleteRecursively();
        delete folder;
    }
    static juce::File settingsFile() { return folder->getFile().getChildFile ("config").getChildFile ("settings.xml"); }

    /** Processes stereo speech-like noise in real time until stopped. */
    void startAudio()
    {
        const auto speechLike = [random = juce::Random (3), phase = 0.0] (juce::AudioBuffer<float>& buffer) mutable
        {
            for (int n = 0; n < 512; ++n, phase += 0.03)
            {
                const float s = 0.3f * (float) std::sin (phase) * (float) (0.5 + 0.5 * std::sin (phase * 0.002))
                                + 0.05f * (random.nextFloat() - 0.5f);
                buffer.setSample (0, n, s);
                buffer.setSample (1, n, s);
            }
        };
        BundleEditorWindowTest::startAudio (512, speechLike);
    }

    static inline juce::TemporaryFile* folder = nullptr;
};

TEST_F (EditorWindowTest, OpensResizesFollowsColourBlindAndClosesWhileAudioRuns)
{
    ASSERT_TRUE (connectToDisplay()) << "no X display: run under xvfb-run";

    juce::String error;
    ASSERT_TRUE (host.load (KORVALE_TAVRO_BUNDLE, 48000.0, 512, error)) << error;
    ASSERT_TRUE (host.setLayout (juce::AudioChannelSet::stereo()));
    host.prepare (48000.0, 512);
    ASSERT_TRUE (host.instance().hasEditor());
    startAudio();

    auto editor = openEditorWindow (host.instance());
    ASSERT_NE (editor, nullptr);
    ASSERT_NE (editor->getPeer(), nullptr);

    auto* lowCutOn = host.findParameter ("lowCutOn");
    auto* lowCutHz = host.findParameter ("lowCutHz");
    auto* lowCutDepth = host.findParameter ("lowCutDepth");
    ASSERT_TRUE (lowCutOn != nullptr && lowCutHz != nullptr && lowCutDepth != nullptr);
    HostRecorder recorder;
    for (auto* p : { lowCutOn, lowCutHz, lowCutDepth })
        recorder.begins[p->getParameterIndex()] = recorder.ends[p->getParameterIndex()] = recorder.changes[p->getParameterIndex()] = 0;
    host.instance().addListener (&recorder);

    // A real mouse drag on the handle through the X server: press, 40 px
    // right and 30 px up, then 80 px right, release.
    const auto handle = defaultHandlePosition();
    const auto mouseTo = [&] (int dx, int dy) { moveMouseTo (*editor, handle.translated (dx, dy)); };
    const auto button = [] (bool down) { setMouseButton (down); };

    juce::Image atDefault, atMinimum, colourBlind;
    runSteps ([&] (int step)
    {
        switch (step)
        {
            case 5: mouseTo (0, 0); break;
            case 6: mouseTo (1, 1); break;
            case 7: button (true); break;
            case 8: mouseTo (40, -30); break;
            case 9: mouseTo (80, -30); break;
            case 10: button (false); break;
            case 11: mouseTo (300, 300); break;
            default: break;
        }
        if (step == 15) // 1.5 s with audio: the editor has drawn spectrum and history
        {
            EXPECT_EQ (editor->getWidth(), 1000);
            EXPECT_EQ (editor->getHeight(), 640);
            atDefault = grabWindow (*editor);
            editor->setSize (900, 560);
        }
        if (step == 25)
        {
            atMinimum = grabWindow (*editor);
            writeSettings (settingsFile(), true); // as another plug-in of the family would
        }
        if (step == 40) // the editor polls the settings file at most once a second
            colourBlind = grabWindow (*editor);
        return step < 40;
    });

    EXPECT_GT (blocks.load(), 50);
    host.instance().removeListener (&recorder);

    // The drag: one complete gesture switching the low cut on, then one
    // gesture each on frequency and depth, which moved inside their ranges.
    const int on = lowCutOn->getParameterIndex(), hz = lowCutHz->getParameterIndex(), depth = lowCutDepth->getParameterIndex();
    EXPECT_FLOAT_EQ (lowCutOn->getValue(), 1.0f);
    EXPECT_EQ (recorder.begins[on].load(), 1);
    EXPECT_EQ (recorder.ends[on].load(), 1);
    for (int index : { hz, depth })
    {
        EXPECT_EQ (recorder.begins[index].load(), 1) << index;
        EXPECT_EQ (recorder.ends[index].load(), 1) << index;
        EXPECT_GE (recorder.changes[index].load(), 1) << index;
    }
    const float hzValue = 20.0f + 60.0f * lowCutHz->getValue();
    EXPECT_GT (hzValue, 65.0f);
    EXPECT_LE (hzValue, 80.0f);
    EXPECT_NEAR (100.0f * lowCutDepth->getValue(), 100.0f - 0.6f * 31.0f, 1.0f); // 31 px up from the press
    ASSERT_TRUE (atDefault.isValid());
    ASSERT_TRUE (atMinimum.isValid());
    ASSERT_TRUE (colourBlind.isValid());
    saveForReview (atDefault, "tavro_gui", "editor_bundle_1000x640");
    saveForReview (atMinimum, "tavro_gui", "editor_bundle_900x560");
    saveForReview (colourBlind, "tavro_gui", "editor_bundle_900x560_colourblind");

    EXPECT_EQ (atMinimum.getWidth(), 900);
    EXPECT_EQ (atMinimum.getHeight(), 560);
    // The plug-in drew a real picture (not an empty window) at both sizes.
    EXPECT_GT (distinctColours (atDefault), 200);
    EXPECT_GT (distinctColours (atMinimum), 200);
    // The colour-blind palette reached the open editor: the picture changed.
    int changed = 0;
    for (int y = 0; y < 560; y += 4)
        for (int x = 0; x < 900; x += 4)
            changed += colourBlind.getPixelAt (x, y) != atMinimum.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (changed, 300);

    // Close while audio runs; the plug-in keeps processing.
    editor.reset();
    const int before = blocks.load();
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    EXPECT_GT (blocks.load(), before);
    stopAudio();
}
} // namespace
