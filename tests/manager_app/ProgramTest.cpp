// SPDX-License-Identifier: GPL-3.0-or-later
// The built program, started as users start it.
#include "AppTestSupport.h"

#include "manager/app/ManagerLookAndFeel.h"
#include "platform/InstanceChannel.h"
#include "platform/Process.h"

#include <mutex>

namespace korvale::manager::test
{
namespace
{
const juce::File program (KORVALE_MANAGER_PROGRAM);

/** Runs the program with arguments; its exit code, -1 when it did not end in
    time (a bound for a hung program only: a loaded machine can be slow). */
int runProgram (const juce::StringArray& arguments, int timeoutMs = 120000)
{
    kv::platform::Process process;

    if (process.start (program, arguments) != kv::platform::StartStatus::started)
        return -2;

    if (! process.waitForExit (timeoutMs))
    {
        process.terminate();
        process.waitForExit (5000);
        return -1;
    }

    return process.getExitCode();
}

using ProgramTest = AppFixture;

TEST_F (ProgramTest, SnapshotOfTheMainComponent)
{
    const auto png = root.getChildFile ("with space").getChildFile ("main.png");
    ASSERT_TRUE (png.getParentDirectory().createDirectory());
    ASSERT_TRUE (png.replaceWithText (juce::String::repeatedString ("old ", 100000))); // overwritten completely

    // Everything after the option is the path, other options included.
    EXPECT_EQ (runProgram ({ "--background", "--snapshot", "\"" + png.getFullPathName() + "\"" }), 0);
    const auto image = juce::ImageFileFormat::loadFrom (png);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 600);
    EXPECT_EQ (image.getHeight(), 560);
    png.copyFileTo (juce::File (KORVALE_BINARY_DIR).getChildFile ("review/manager_app/snapshot.png"));

    EXPECT_TRUE (near (image.getPixelAt (300, 300), colours::background));
    EXPECT_TRUE (near (image.getPixelAt (300, 54), colours::outline)) << "divider under the header";
    EXPECT_TRUE (near (image.getPixelAt (26, 22), juce::Colour (0xff121821))) << "logo square " << image.getPixelAt (26, 22).toDisplayString (true);
    EXPECT_FALSE (near (image.getPixelAt (38, 34), colours::background)) << "logo wave";

    // Only the snapshot: no check ran, so no notice was written.
    EXPECT_FALSE (noticeFile().exists());
}

TEST_F (ProgramTest, SnapshotThatCannotBeWritten)
{
    const auto png = root.getChildFile ("missing/folder/main.png");
    EXPECT_EQ (runProgram ({ "--snapshot", png.getFullPathName() }), 1);
    EXPECT_FALSE (png.exists());
    EXPECT_FALSE (png.getParentDirectory().exists());
}

TEST_F (ProgramTest, SecondStartHandsOverAndEnds)
{
    // This test holds the Manager's name as a running Manager would.
    std::mutex lock;
    juce::StringArray received;
    bool delivered = false;
    auto running = kv::platform::InstanceChannel::claimOrSend ("Korvale Manager", {}, [&] (const juce::String& text)
    {
        const std::scoped_lock guard (lock);
        received.add (text);
    }, delivered);
    ASSERT_NE (running, nullptr);

    // The second start ends only once the running one has taken its text.
    const auto png = root.getChildFile ("second.png");
    EXPECT_EQ (runProgram ({ "--snapshot", png.getFullPathName() }), 0);
    EXPECT_FALSE (png.exists()) << "the running Manager decides what happens";

    const std::scoped_lock guard (lock);
    EXPECT_EQ (received, juce::StringArray ("--snapshot " + png.getFullPathName()));
}

TEST_F (ProgramTest, TwoManagers)
{
    kv::platform::Process first;
    ASSERT_EQ (first.start (program, {}), kv::platform::StartStatus::started);
    const auto socket = root.getChildFile ("Korvale Manager.socket");

    // Only once the first owns the name may the second start.
    for (int i = 0; i < 12000 && ! socket.exists() && first.isRunning(); ++i)
        juce::Thread::sleep (10);

    ASSERT_TRUE (socket.exists()) << "the first Manager did not claim its name";

    const auto png = root.getChildFile ("second.png");
    EXPECT_EQ (runProgram ({ "--snapshot", png.getFullPathName() }), 0);
    EXPECT_FALSE (png.exists());
    EXPECT_TRUE (first.isRunning());

    first.terminate();
    EXPECT_TRUE (first.waitForExit (60000));
}

#if ! KORVALE_BUILT_WITH_SIGNING_KEYS
TEST_F (ProgramTest, BackgroundWithoutKeysEndsAtOnce)
{
    // This build trusts no key: the first check answers "no_keys" and the
    // program ends without touching the notice.
    ASSERT_TRUE (noticeFile().getParentDirectory().createDirectory());
    ASSERT_TRUE (noticeFile().replaceWithText ("{}"));
    EXPECT_EQ (runProgram ({ "--background" }, 15000), 0);
    EXPECT_EQ (noticeFile().loadFileAsString(), "{}");
}
#endif
} // namespace
} // namespace korvale::manager::test
