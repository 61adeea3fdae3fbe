// SPDX-License-Identifier: GPL-3.0-or-later
#include "KitTestSupport.h"

#include "kit/gui/Palette.h"
#include "kit/gui/Settings.h"
#include "platform/Paths.h"
#include "platform/UserIdentity.h"
#include "support/ChildRun.h"
#include "support/SmallStack.h"
#include "support/StateBlob.h"
#include "support/Utf16Bytes.h"

#include <csignal>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
namespace Settings = kv::Settings;

/** Each test gets its own settings file through the override. */
class SettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kvtest::resetPalette();
        folder = kvtest::scratchFolder().getChildFile (::testing::UnitTest::GetInstance()->current_test_info()->name());
        folder.deleteRecursively();
        file = folder.getChildFile ("Korvale").getChildFile ("settings.xml");
        Settings::setFileOverride (file);
    }

    void TearDown() override
    {
        kvtest::removeLockFile (file);
        Settings::setFileOverride ({});
        kvtest::resetPalette();
        folder.deleteRecursively();
    }

    void writeRaw (const juce::String& text)
    {
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithText (text, false, false, "\n"));
    }

    /** Exactly these bytes, also none (replaceWithData would delete the file). */
    void writeBytes (const std::string& bytes)
    {
        file.getParentDirectory().createDirectory();
        std::ofstream out (file.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc);
        out.write (bytes.data(), (std::streamsize) bytes.size());
    }

    /** Lets the next poll through without waiting a second. */
    static void expirePollInterval() { Settings::pollState().lastPollTime -= 1001; }

    juce::File folder, file;
};

TEST_F (SettingsTest, FileLocationFollowsOverrideThenAbsoluteEnvironmentPath)
{
    const auto previous = juce::SystemStats::getEnvironmentVariable ("KORVALE_SETTINGS_FILE", {});
    const auto fromEnvironment = folder.getChildFile ("env").getChildFile ("settings.xml");
    const auto userDefault = kv::platform::userDataFolder().getChildFile ("settings.xml");

    Settings::setFileOverride ({});
    struct Case
    {
        juce::String value;
        juce::File expected;
    };
    const Case cases[] = {
        { fromEnvironment.getFullPathName(), fromEnvironment },
        { "", userDefault },
        { "relative/settings.xml", userDefault }, // would depend on the host's working folder
    };

    for (const auto& c : cases)
    {
        ::setenv ("KORVALE_SETTINGS_FILE", c.value.toRawUTF8(), 1);
        EXPECT_EQ (Settings::getFile(), c.expected) << c.value;
    }

    // Writing goes where reading looks.
    ::setenv ("KORVALE_SETTINGS_FILE", fromEnvironment.getFullPathName().toRawUTF8(), 1);
    EXPECT_TRUE (Settings::writeAttribute ("colourBlind", "1"));
    EXPECT_TRUE (fromEnvironment.existsAsFile());
    EXPECT_TRUE (Settings::isColourBlind());

    Settings::setFileOverride (file);
    EXPECT_EQ (Settings::getFile(), file);
    EXPECT_FALSE (Settings::isColourBlind());

    ::setenv ("KORVALE_SETTINGS_FILE", previous.toRawUTF8(), 1);
    kvtest::removeLockFile (fromEnvironment);
}

TEST_F (SettingsTest, WritingIntoAMissingFileCreatesFolderAndExactText)
{
    ASSERT_FALSE (file.getParentDirectory().exists());
    ASSERT_TRUE (Settings::writeAttribute ("colourBlind", "1"));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    EXPECT_EQ (bytes.toString(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<KorvaleSettings colourBlind=\"1\"/>\n");

    // Nothing but the file is left beside it.
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST_F (SettingsTest, InvalidFilesReadAsDefaults)
{
    struct Case
    {
        const char* text;
        bool valid, colourBlind;
    };
    const Case cases[] = {
        { "<?xml version=\"1.0\"?>\n<KorvaleSettings colourBlind=\"1\"/>\n", true, true },
        { "  <KorvaleSettings colourBlind=\"yes\"></KorvaleSettings>  \n\n", true, true },
        { "<KorvaleSettings colourBlind=\" True\"/>", true, true },
        { "<KorvaleSettings colourBlind=\"0\"/>", true, false },
        { "<KorvaleSettings colourBlind=\"no\"/>", true, false },
        { "<KorvaleSettings/>", true, false },
        { "<OtherSettings colourBlind=\"1\"/>", false, false },
        { "<KorvaleSettings colourBlind=\"1\"/><!-- trailing -->", false, false },
        { "<KorvaleSettings colourBlind=\"1\"", false, false },
        { "<KorvaleSettings colourBlind=\"1\"><Child></KorvaleSettings>", false, false },
        { "", false, false },
    };

    for (const auto& c : cases)
    {
        writeRaw (c.text);
        EXPECT_EQ (Settings::loadXml() != nullptr, c.valid) << c.text;
        EXPECT_EQ (Settings::isColourBlind(), c.colourBlind) << c.text;
    }

    file.deleteFile();
    EXPECT_EQ (Settings::loadXml(), nullptr);
    EXPECT_FALSE (Settings::isColourBlind());

    // An invalid file is replaced by a fresh root holding only the new value.
    writeRaw ("<OtherSettings keep=\"x\"/>");
    ASSERT_TRUE (Settings::writeAttribute ("colourBlind", "0"));
    auto root = Settings::loadXml();
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getNumAttributes(), 1);
    EXPECT_EQ (root->getStringAttribute ("colourBlind"), "0");
}

TEST_F (SettingsTest, ByteOrderMarksAreReadAsTheFileStartsWithThem)
{
    // A mark alone reads as an empty file does; UTF-16 of an odd length and
    // bytes that are not UTF-8 (JUCE's trim steps past the end of a lone FA)
    // are refused; a mark before a document is read past. Each file holds
    // exactly these bytes, so reading one byte past them shows under
    // valgrind and AddressSanitizer.
    using namespace std::string_literals;
    const auto document = "<KorvaleSettings colourBlind=\"1\"/>"s;
    struct Case
    {
        const char* what;
        std::string bytes;
        bool colourBlind;
    };
    const Case cases[] = {
        { "UTF-8 mark and a document", "\xef\xbb\xbf" + document, true },
        { "UTF-16LE document", kvtest::utf16leBytes (document), true },
        { "empty", ""s, false },
        { "UTF-8 mark alone", "\xef\xbb\xbf"s, false },
        { "UTF-8 mark and one byte", "\xef\xbb\xbf<"s, false },
        { "UTF-16LE mark alone", "\xff\xfe"s, false },
        { "UTF-16BE mark alone", "\xfe\xff"s, false },
        { "UTF-16LE mark and one byte", "\xff\xfe<"s, false },
        { "UTF-16LE mark and three bytes", "\xff\xfe<\0<"s, false },
        { "UTF-16LE document and one byte", kvtest::utf16leBytes (document) + "\n", false },
        { "UTF-16BE mark and one byte", "\xfe\xff\0"s, false },
        { "Windows-1252", "<KorvaleSettings colourBlind=\"1\" name=\"caf\xe9\"/>"s, false },
        { "a lead byte of five alone", "\xfa"s, false },
        { "a zero byte after the document", document + '\0', false },
    };
    for (const auto& c : cases)
    {
        writeBytes (c.bytes);
        ASSERT_TRUE (file.existsAsFile()) << c.what;
        ASSERT_EQ (file.getSize(), (juce::int64) c.bytes.size()) << c.what;
        EXPECT_EQ (Settings::loadXml() != nullptr, c.colourBlind) << c.what;
        EXPECT_EQ (Settings::isColourBlind(), c.colourBlind) << c.what;
    }
}

TEST_F (SettingsTest, DamagedFilesNeverBlockOrTakeTheReaderDown)
{
    // At most 64 KiB is read.
    const juce::String head = "<KorvaleSettings colourBlind=\"1\" pad=\"";
    const auto ofSize = [&] (int size) {
        return head + juce::String::repeatedString ("x", size - head.length() - 3) + "\"/>";
    };
    writeRaw (ofSize ((int) Settings::maxFileBytes));
    EXPECT_TRUE (Settings::isColourBlind());
    writeRaw (ofSize ((int) Settings::maxFileBytes + 1));
    EXPECT_EQ (Settings::loadXml(), nullptr);

    // A sparse file of 1 GiB, a link to an endless device and a pipe.
    const auto path = file.getFullPathName().toStdString();
    ASSERT_EQ (::truncate (path.c_str(), (off_t) 1 << 30), 0);
    EXPECT_EQ (Settings::loadXml(), nullptr);
    ASSERT_TRUE (file.deleteFile());
    ASSERT_EQ (::symlink ("/dev/zero", path.c_str()), 0);
    EXPECT_EQ (Settings::loadXml(), nullptr);
    ASSERT_TRUE (file.deleteFile());
    ASSERT_EQ (::mkfifo (path.c_str(), 0600), 0);
    EXPECT_EQ (Settings::loadXml(), nullptr);
    EXPECT_FALSE (Settings::isColourBlind());

    // A write replaces the pipe with a regular file.
    EXPECT_TRUE (Settings::setColourBlind (true));
    EXPECT_TRUE (Settings::isColourBlind());

    // Nesting that would overflow a 1 MiB stack inside JUCE's parser, also
    // written in the three-byte forms of '<', '/' and '>' that a byte-wise
    // count took for text (64,635 bytes).
    for (const auto& inner : { juce::String::repeatedString ("<a>", 20000), kvtest::overlongNesting (3800) })
    {
        writeRaw ("<KorvaleSettings>" + inner + "</KorvaleSettings>");
        bool refused = false;
        kvtest::runOnSmallStack ([&] { refused = Settings::loadXml() == nullptr; });
        EXPECT_TRUE (refused);
    }
    EXPECT_EQ (Settings::parseXml ("<KorvaleSettings>" + juce::String::repeatedString ("<a>", 64)
                                   + juce::String::repeatedString ("</a>", 64) + "</KorvaleSettings>"),
               nullptr);
}

TEST_F (SettingsTest, WritingKeepsOtherAttributesAndChildren)
{
    writeRaw ("<KorvaleSettings editorWidth=\"820\" colourBlind=\"0\">\n  <Recent name=\"a\"/>\n</KorvaleSettings>\n");

    ASSERT_TRUE (Settings::setColourBlind (true));
    EXPECT_TRUE (kv::paletteIsColourBlind);

    auto root = Settings::loadXml();
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getStringAttribute ("editorWidth"), "820");
    EXPECT_EQ (root->getStringAttribute ("colourBlind"), "1");
    ASSERT_NE (root->getChildByName ("Recent"), nullptr);
    EXPECT_EQ (root->getChildByName ("Recent")->getStringAttribute ("name"), "a");
    EXPECT_FALSE (file.loadFileAsString().contains ("\r"));
}

TEST_F (SettingsTest, ApplyAndPollFollowTheFile)
{
    writeRaw ("<KorvaleSettings colourBlind=\"1\"/>");
    const int start = kv::paletteGeneration.load();

    Settings::applyColourScheme();
    EXPECT_TRUE (kv::paletteIsColourBlind);
    EXPECT_EQ (kv::paletteGeneration.load() - start, 1);

    // Unchanged file: nothing to do even after the interval.
    expirePollInterval();
    EXPECT_FALSE (Settings::pollForChanges());

    // A change within the interval waits for the next poll after it.
    writeRaw ("<KorvaleSettings colourBlind=\"0\" other=\"longer than before\"/>");
    EXPECT_FALSE (Settings::pollForChanges());
    EXPECT_TRUE (kv::paletteIsColourBlind);
    expirePollInterval();
    EXPECT_TRUE (Settings::pollForChanges());
    EXPECT_FALSE (kv::paletteIsColourBlind);

    // A file deleted while editors are open gives the default form back at
    // the next poll.
    writeRaw ("<KorvaleSettings colourBlind=\"1\"/>");
    expirePollInterval();
    EXPECT_TRUE (Settings::pollForChanges());
    ASSERT_TRUE (file.deleteFile());
    expirePollInterval();
    EXPECT_TRUE (Settings::pollForChanges());
    EXPECT_FALSE (kv::paletteIsColourBlind);
    EXPECT_FALSE (Settings::pollState().stamp.exists);
    EXPECT_EQ (Settings::pollState().stamp.size, -1);
    EXPECT_EQ (Settings::pollState().stamp.modificationTimeNs, -1);
}

TEST_F (SettingsTest, QuickSameSizeRewritesAreSeen)
{
    // Another plug-in switches the option twice in quick succession: "1" and
    // "0" have the same size and the writes fall within one second.
    ASSERT_TRUE (Settings::writeAttribute ("colourBlind", "0"));
    Settings::applyColourScheme();
    ASSERT_FALSE (kv::paletteIsColourBlind);

    const auto sizeBefore = file.getSize();
    ASSERT_TRUE (Settings::writeAttribute ("colourBlind", "1"));
    ASSERT_EQ (file.getSize(), sizeBefore);
    expirePollInterval();
    EXPECT_TRUE (Settings::pollForChanges());
    EXPECT_TRUE (kv::paletteIsColourBlind);

    // The same, rewritten in place (same file, same size, same second).
    juce::Thread::sleep (20); // past the file system's clock step
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        out.setPosition (0);
        out.truncate();
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<KorvaleSettings colourBlind=\"0\"/>\n";
    }
    ASSERT_EQ (file.getSize(), sizeBefore);
    expirePollInterval();
    EXPECT_TRUE (Settings::pollForChanges());
    EXPECT_FALSE (kv::paletteIsColourBlind);
}

TEST_F (SettingsTest, OwnWriteIsNotReadBackAndAppliesAtOnce)
{
    const int start = kv::paletteGeneration.load();
    EXPECT_TRUE (Settings::setColourBlind (true));
    EXPECT_TRUE (kv::paletteIsColourBlind);
    EXPECT_EQ (kv::paletteGeneration.load() - start, 1);

    expirePollInterval();
    EXPECT_FALSE (Settings::pollForChanges());
    EXPECT_EQ (kv::paletteGeneration.load() - start, 1);
    EXPECT_TRUE (Settings::isColourBlind());
}

/** Limits the size of files this process may write, for one scope. */
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit (rlim_t bytes)
    {
        ::getrlimit (RLIMIT_FSIZE, &saved);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        limited.rlim_cur = bytes;
        ::setrlimit (RLIMIT_FSIZE, &limited);
    }

    ~ScopedFileSizeLimit()
    {
        ::setrlimit (RLIMIT_FSIZE, &saved);
        std::signal (SIGXFSZ, previousHandler);
    }

private:
    rlimit saved {};
    void (*previousHandler) (int) = nullptr;
};

TEST_F (SettingsTest, AFailedWriteLeavesTheOldFileInPlace)
{
    const juce::String good = "<KorvaleSettings colourBlind=\"1\" note=\"" + juce::String::repeatedString ("x", 200)
                              + "\"/>";
    writeRaw (good);

    // No byte can be written, and a write cut short after 40 bytes.
    for (rlim_t limit : { (rlim_t) 0, (rlim_t) 40 })
    {
        {
            const ScopedFileSizeLimit scoped (limit);
            EXPECT_FALSE (Settings::writeAttribute ("colourBlind", "0")) << "limit " << limit;
        }
        EXPECT_EQ (file.loadFileAsString(), good) << "limit " << limit;
        EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1)
            << "temporary file left behind";
    }

    EXPECT_TRUE (Settings::writeAttribute ("colourBlind", "0"));
    EXPECT_FALSE (Settings::isColourBlind());
}

TEST_F (SettingsTest, LockIsPerUserAndPerFile)
{
    const auto uid = juce::String ((juce::uint64) ::getuid());
    EXPECT_EQ (kv::platform::currentUserKey(), uid);

    const auto userDefault = kv::platform::userDataFolder().getChildFile ("settings.xml");
    EXPECT_EQ (Settings::lockNameFor (userDefault), "KorvaleSettingsLock-" + uid);

    // Writers of one file share a lock; writers of another file never wait for them.
    const auto other = folder.getChildFile ("other.xml");
    EXPECT_EQ (Settings::lockName(), Settings::lockNameFor (file));
    EXPECT_TRUE (Settings::lockName().startsWith ("KorvaleSettingsLock-" + uid + "-"));
    EXPECT_NE (Settings::lockNameFor (other), Settings::lockName());
    EXPECT_EQ (Settings::lockNameFor (other), Settings::lockNameFor (juce::File (other.getFullPathName())));
}

/** A second process running the store, as another plug-in host would: the
    settings writer (SettingsWriter.cpp) with these arguments, started now.
    Its whole run is bounded: far longer than any run needs (a few seconds),
    it is killed at the deadline, and when the test stops early. */
kvtest::StartedChild otherProcess (const std::vector<std::string>& arguments)
{
    constexpr int deadlineMs = 120000;
    std::vector<std::string> command { KV_SETTINGS_WRITER };
    command.insert (command.end(), arguments.begin(), arguments.end());
    return kvtest::StartedChild (std::move (command), deadlineMs);
}

TEST_F (SettingsTest, WriterWaitsAtMostOneSecondForTheLock)
{
    ASSERT_TRUE (Settings::writeAttribute ("colourBlind", "0"));
    const auto before = file.loadFileAsString();

    auto holder = otherProcess ({ file.getFullPathName().toStdString(), "hold", "2500" });
    ASSERT_TRUE (holder.waitForOutput ("locked\n")) << holder.output();

    const auto started = juce::Time::getMillisecondCounter();
    EXPECT_FALSE (Settings::setColourBlind (true));
    const auto waited = juce::Time::getMillisecondCounter() - started;
    EXPECT_GE (waited, 900u);
    EXPECT_LT (waited, 2400u);

    // The form chosen here stays in force; the file keeps its old value.
    EXPECT_TRUE (kv::paletteIsColourBlind);
    EXPECT_EQ (file.loadFileAsString(), before);
    const auto held = holder.finish();
    EXPECT_EQ (held.exitCode, 0) << held.describe();
}

TEST_F (SettingsTest, WritersInTwoProcessesLoseNoUpdate)
{
    ASSERT_TRUE (Settings::writeAttribute ("colourBlind", "0"));
    constexpr int count = 60;

    // Both writers write back to back, which no user does. JUCE's lock polls
    // every 10 ms on Linux and queues no one, so one writer can keep the
    // other out for its whole run of writes: under heavy I/O a single wait
    // was seen at 0.6 s, and 1 s ran out on a loaded machine. Every write
    // must still succeed and nothing may be lost; only the wait is longer,
    // as long as this test's wait for the other process.
    constexpr int lockWaitMs = 30000;

    auto other = otherProcess (
        { file.getFullPathName().toStdString(), "write", "fromChild", std::to_string (count), std::to_string (lockWaitMs) });
    ASSERT_TRUE (other.waitForOutput ("ready\n")) << other.output();

    for (int i = 0; i < count; ++i)
        ASSERT_TRUE (Settings::writeAttribute ("fromParent", juce::String (i), lockWaitMs));

    const auto wrote = other.finish();
    EXPECT_EQ (wrote.exitCode, 0) << wrote.describe();

    auto root = Settings::loadXml();
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getIntAttribute ("fromParent", -1), count - 1);
    EXPECT_EQ (root->getIntAttribute ("fromChild", -1), count - 1);
    EXPECT_EQ (root->getStringAttribute ("colourBlind"), "0");
}
} // namespace
