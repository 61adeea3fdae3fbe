// SPDX-License-Identifier: GPL-3.0-or-later
// The built Korvale Expander bundle, loaded through our host tool's VST3
// hosting: its editor opens in a real window on a virtual X display while an
// audio thread runs, takes a real mouse drag on the threshold line, is
// resized, closed and reopened at the size it stored, and the size survives
// the host's state. Screenshots taken from the X server (what the plug-in
// really drew) go to <build>/review/expander_gui.
#include "EditorWindowTestSupport.h"

#include "platform/Paths.h"

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
using namespace kvtest;

struct GestureRecorder : juce::AudioProcessorListener
{
    explicit GestureRecorder (int watched) : index (watched) {}
    void audioProcessorParameterChanged (juce::AudioProcessor*, int i, float) override { changes += i == index ? 1 : 0; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int i) override { begins += i == index ? 1 : 0; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int i) override { ends += i == index ? 1 : 0; }
    const int index;
    std::atomic<int> begins { 0 }, ends { 0 }, changes { 0 };
};

class ExpanderEditorWindowTest : public BundleEditorWindowTest
{
protected:
    static void SetUpTestSuite()
    {
        // Everything the plug-in reads or writes per user or machine-wide
        // lies in a temporary folder: the real ~/.config is never touched.
        scratch = new juce::TemporaryFile();
        const auto root = scratch->getFile();
        root.getChildFile ("home").createDirectory();
        ::setenv ("HOME", root.getChildFile ("home").getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_CONFIG_HOME", root.getChildFile ("home/.config").getFullPathName().toRawUTF8(), 1);
        ::setenv ("KORVALE_SETTINGS_FILE", root.getChildFile ("config/settings.xml").getFullPathName().toRawUTF8(), 1);
        ::setenv (kv::platform::machineRootVariable, root.getChildFile ("machine").getFullPathName().toRawUTF8(), 1);
    }
    static void TearDownTestSuite()
    {
        scratch->getFile().deleteRecursively();
        delete scratch;
    }

    /** A tone stepping between -20 and -60 dBFS every half second, in real time. */
    void startAudio()
    {
        BundleEditorWindowTest::startAudio (480, [n0 = 0LL] (juce::AudioBuffer<float>& buffer) mutable
        {
            const float amplitude = (n0 / 24000) % 2 == 0 ? 0.1f : 0.001f;
            for (int n = 0; n < 480; ++n)
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample (ch, n, amplitude * (float) std::sin (0.0576 * (double) (n0 + n)));
            n0 += 480;
        });
    }

    static inline juce::TemporaryFile* scratch = nullptr;
};

TEST_F (ExpanderEditorWindowTest, OpensTakesAThresholdDragReopensAtTheStoredSizeWhileAudioRuns)
{
    ASSERT_TRUE (connectToDisplay()) << "no X display: run under xvfb-run";

    juce::String error;
    ASSERT_TRUE (host.load (KORVALE_EXPANDER_BUNDLE, 48000.0, 480, error)) << error;
    ASSERT_TRUE (host.setLayout (juce::AudioChannelSet::stereo()));
    host.prepare (48000.0, 480);
    startAudio();

    auto editor = openEditorWindow (host.instance());
    ASSERT_NE (editor, nullptr);
    ASSERT_NE (editor->getPeer(), nullptr);
    EXPECT_EQ (editor->getWidth(), 1120);
    EXPECT_EQ (editor->getHeight(), 700);

    auto* threshold = host.findParameter ("threshold");
    ASSERT_NE (threshold, nullptr);
    GestureRecorder recorder (threshold->getParameterIndex());
    host.instance().addListener (&recorder);

    // The threshold line at its default -45 dB, in editor pixels: the graph
    // at (66, 118), its plot 34 px in and 12 px down, 378 px for 84 dB.
    const auto lineY = [] (float db) { return 118 + 12 + (int) std::lround (-db / 84.0 * 378.0); };
    const auto mouseTo = [&] (int x, int y) { moveMouseTo (*editor, { x, y }); };
    const auto button = [] (bool down) { setMouseButton (down); };

    juce::Image atDefault, resized, reopened;
    juce::Rectangle<int> reopenedSize;
    runSteps ([&] (int step) {
        switch (step)
        {
            case 5: mouseTo (400, lineY (-45.0f)); break;
            case 6: mouseTo (401, lineY (-45.0f) + 1); break;
            case 7: button (true); break;
            case 8: mouseTo (401, lineY (-38.0f)); break;
            case 9: mouseTo (401, lineY (-30.0f)); break;
            case 10: button (false); break;
            case 11: mouseTo (900, 650); break;
            case 20: // two seconds of audio drawn
                atDefault = grabWindow (*editor);
                editor->setSize (1300, 800);
                break;
            case 26:
                resized = grabWindow (*editor);
                host.instance().editorBeingDeleted (editor.get());
                editor.reset(); // closed while audio runs
                break;
            case 30:
                editor = openEditorWindow (host.instance());
                break;
            case 38:
                if (editor != nullptr && editor->getPeer() != nullptr)
                {
                    reopenedSize = editor->getBounds().withZeroOrigin();
                    reopened = grabWindow (*editor);
                }
                break;
            default: break;
        }
        return step < 38;
    });
    host.instance().removeListener (&recorder);

    EXPECT_EQ (recorder.begins.load(), 1) << "the drag is one host gesture";
    EXPECT_EQ (recorder.ends.load(), 1);
    EXPECT_GE (recorder.changes.load(), 2);
    EXPECT_NEAR (threshold->getText (threshold->getValue(), 32).getFloatValue(), -30.0f, 1.0f);

    ASSERT_TRUE (atDefault.isValid() && resized.isValid() && reopened.isValid());
    saveForReview (atDefault, "expander_gui", "editor_bundle_1120x700");
    saveForReview (resized, "expander_gui", "editor_bundle_1300x800");
    saveForReview (reopened, "expander_gui", "editor_bundle_reopened");
    EXPECT_GT (distinctColours (atDefault), 200) << "a real picture, not an empty window";
    EXPECT_EQ (resized.getWidth(), 1300);
    EXPECT_EQ (reopenedSize, juce::Rectangle<int> (1300, 800)) << "reopened at the size it stored";
    EXPECT_GT (distinctColours (reopened), 200);

    // The size also travels with the host's state into a new instance.
    const auto state = host.saveState();
    host.instance().editorBeingDeleted (editor.get());
    editor.reset();
    const int before = blocks.load();
    std::this_thread::sleep_for (std::chrono::milliseconds (200));
    EXPECT_GT (blocks.load(), before) << "audio keeps running after the editor closed";
    stopAudio();

    korvale::host::PluginHost other;
    ASSERT_TRUE (other.load (KORVALE_EXPANDER_BUNDLE, 48000.0, 480, error)) << error;
    other.loadState (state);
    std::unique_ptr<juce::AudioProcessorEditor> restored (other.instance().createEditorIfNeeded());
    ASSERT_NE (restored, nullptr);
    EXPECT_EQ (restored->getWidth(), 1300);
    EXPECT_EQ (restored->getHeight(), 800);
    other.instance().editorBeingDeleted (restored.get());
}
} // namespace
