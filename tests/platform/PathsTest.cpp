// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/InstallInfo.h"
#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace kv::platform
{
namespace
{
/** A machine root and a temporary folder of the test's own. */
class PathsFixture : public ::testing::Test
{
protected:
    // Each fixture gets a fresh temporary name, which becomes the machine root. Pointing both the
    // machine-root variable and TMPDIR at it makes the machine-wide paths and the user's temporary
    // folder resolve inside this folder, so tests never touch the real system locations.
    void SetUp() override
    {
        ASSERT_TRUE (root.createDirectory());
        ::setenv (machineRootVariable, root.getFullPathName().toRawUTF8(), 1);
        ::setenv ("TMPDIR", root.getFullPathName().toRawUTF8(), 1);
    }

    // Unsets both variables so later tests see the process environment as it was, then removes the
    // root with every folder, link and install record written under it.
    void TearDown() override
    {
        ::unsetenv (machineRootVariable);
        ::unsetenv ("TMPDIR");
        root.deleteRecursively();
    }

    // lstat reports a symbolic link's own mode rather than its target's, so a planted link can be
    // told apart. Masking with 07777 drops the file-type bits and keeps the permission, setuid,
    // setgid and sticky bits: a folder created as 0700 gives 0700. A missing path gives -1.
    static int modeOf (const juce::File& f)
    {
        struct stat s {};
        return ::lstat (f.getFullPathName().toRawUTF8(), &s) == 0 ? (int) (s.st_mode & 07777) : -1;
    }

    void writeInstallInfo (const juce::String& text, int mode = 0644) const
    {
        writeInstallBytes (text.toStdString(), mode);
    }

    // Writes the bytes exactly as given, so malformed UTF-8 and zero bytes reach the file. The
    // chmod after writing sets the mode whatever the umask is. A failed ASSERT here ends only this
    // helper, not the calling test.
    void writeInstallBytes (const std::string& bytes, int mode = 0644) const
    {
        const auto file = installInfoFile();
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
        ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), (mode_t) mode), 0);
    }

    // Only a name at first: SetUp creates the directory under it.
    juce::File root = juce::File::createTempFile ("machine-root");
};

TEST_F (PathsFixture, MachineWideLocationsFollowTheTestRoot)
{
    // Each machine-wide location is a fixed subpath joined to the root taken from the variable.
    EXPECT_EQ (machineDataFolder(), root.getChildFile ("var/lib/Halvercoast/Korvale"));
    EXPECT_EQ (updateNoticeFile(), root.getChildFile ("var/lib/Halvercoast/Korvale/update.json"));
    EXPECT_EQ (installInfoFile(), root.getChildFile ("etc/Halvercoast/Korvale/install.conf"));

    ::setenv (machineRootVariable, "relative/root", 1);
    // Once the variable holds a relative path it is not used, and the locations fall back to the
    // system root, as the absolute paths under / show.
    EXPECT_EQ (updateNoticeFile(), juce::File ("/var/lib/Halvercoast/Korvale/update.json"));
    EXPECT_EQ (installInfoFile(), juce::File ("/etc/Halvercoast/Korvale/install.conf"));
}

TEST_F (PathsFixture, UserFolderFollowsAnAbsoluteXdgConfigHome)
{
    // The test changes the process environment shared with every later test, so the old value is
    // kept and put back at the end.
    const auto previous = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    // The folder the user data folder falls back to when the variable gives no usable value.
    const auto home = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    struct Case
    {
        const char* value; // nullptr: unset
        juce::File expected;
    };
    // An unset, empty or relative value all give the home-based folder; only the absolute value is
    // joined to the product subpath.
    for (const auto& c : { Case { nullptr, home.getChildFile ("Halvercoast/Korvale") },
                           Case { "", home.getChildFile ("Halvercoast/Korvale") },
                           Case { "relative/config", home.getChildFile ("Halvercoast/Korvale") },
                           Case { "/srv/config", juce::File ("/srv/config/Halvercoast/Korvale") } })
    {
        if (c.value == nullptr)
            ::unsetenv ("XDG_CONFIG_HOME");
        else
            ::setenv ("XDG_CONFIG_HOME", c.value, 1);
        // The streamed label names the failing case, since the value alone may be null or empty.
        EXPECT_EQ (userDataFolder(), c.expected) << (c.value == nullptr ? "unset" : c.value);
    }
    // An empty previous value is treated the same as an unset one, so the variable ends unset.
    if (previous.isNotEmpty())
        ::setenv ("XDG_CONFIG_HOME", previous.toRawUTF8(), 1);
    else
        ::unsetenv ("XDG_CONFIG_HOME");
}

TEST_F (PathsFixture, DownloadFolderIsPrivate)
{
    // The user temporary folder follows TMPDIR, which SetUp pointed at the root.
    EXPECT_EQ (userTempFolder(), root);
    const auto folder = updateDownloadFolder();
    EXPECT_EQ (folder, root.getChildFile ("Korvale Update"));

    // The folder is created with mode 0700, readable only by its owner.
    ASSERT_TRUE (createPrivateFolder (folder));
    EXPECT_EQ (modeOf (folder), 0700);
    EXPECT_TRUE (createPrivateFolder (folder)); // an existing own folder is taken

    // Widening an existing folder of the user's own to 0777 and asking again reuses it and narrows
    // it back to 0700.
    ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0777), 0);
    EXPECT_TRUE (createPrivateFolder (folder));
    EXPECT_EQ (modeOf (folder), 0700);

    // A link planted under the name is refused, whatever it points to.
    const auto elsewhere = root.getChildFile ("elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory());
    const auto link = root.getChildFile ("linked");
    // The link points at a real directory owned by this user, so the refusal depends only on the
    // name being a link, not on the target.
    ASSERT_EQ (::symlink (elsewhere.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    EXPECT_FALSE (createPrivateFolder (link));

    const auto plainFile = root.getChildFile ("plain");
    ASSERT_TRUE (plainFile.replaceWithText ("x"));
    // A regular file in the folder's place is refused, as is a path whose parent is missing; the
    // parent is not created for it.
    EXPECT_FALSE (createPrivateFolder (plainFile));
    EXPECT_FALSE (createPrivateFolder (root.getChildFile ("missing/parent")));
}

TEST_F (PathsFixture, FolderOfAnotherUserIsRefused)
{
    // Handing a folder to another user needs root, so unprivileged runs skip this test.
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to give a folder to another user";

    const auto folder = updateDownloadFolder();
    ASSERT_TRUE (folder.createDirectory());
    // The folder exists and has the expected name, but its owner and group are no longer the
    // caller's, and ownership alone makes createPrivateFolder refuse it.
    ASSERT_EQ (::chown (folder.getFullPathName().toRawUTF8(), 65534, 65534), 0);
    EXPECT_FALSE (createPrivateFolder (folder));
}

TEST_F (PathsFixture, InstallRecord)
{
    // With no record file, every field comes back empty.
    EXPECT_EQ (readInstallInfo().displayVersion, ""); // no file

    // Covers CRLF endings, a comment, spaces around key and value, a blank line, an unknown key
    // and a line with no '='. Only the known keys are taken, with their values trimmed, so " 1.0.7
    // " becomes "1.0.7".
    writeInstallInfo ("# written by the installer\r\nDisplayVersion =  1.0.7 \r\n\r\n"
                      "Other=x\r\nInstallLocation=/opt/Halvercoast/Korvale\r\nbroken line\r\n");
    auto info = readInstallInfo();
    EXPECT_EQ (info.displayVersion, "1.0.7");
    EXPECT_EQ (info.installLocation, "/opt/Halvercoast/Korvale");

    // A group-writable record is refused as a whole, even though its content is valid.
    writeInstallInfo ("DisplayVersion=1.0.7\n", 0664); // others could change it
    EXPECT_EQ (readInstallInfo().displayVersion, "");

    // The valid line comes first, but the whole record of 4117 bytes is refused, so no field is
    // read from it.
    writeInstallInfo ("DisplayVersion=1.0.7\n" + juce::String::repeatedString ("#", 4096));
    EXPECT_EQ (readInstallInfo().displayVersion, "");

    // Bytes that are not well-formed UTF-8 (isWellFormedUtf8 in
    // platform/Utf8.h): the whole record is refused. JUCE's trim stepped past
    // the end of a string with a lead byte cut short; JUCE's own check let
    // through longer forms than needed (read as the ASCII character they
    // encode), surrogates, and a zero byte (the text ended there).
    using namespace std::string_literals;
    // The s suffix makes each case a std::string built with its full length, so the embedded zero
    // bytes stay in the bytes written rather than ending the literal.
    for (const auto& bytes : { "DisplayVersion=1.0.7\xfa"s, "DisplayVersion=\xfax\n"s, "DisplayVersion=1.0.7\n#\xe2\x82"s,
                               "DisplayVersion=1.0.7\n#\xc3"s,
                               "DisplayVersion=1.0.7\n#\xc0\xaf\n"s,     // '/' in two bytes
                               "DisplayVersion=1.0.7\n#\xe0\x80\xbc\n"s, // '<' in three bytes
                               "DisplayVersion=1.0.7\n#\xed\xa0\x80\n"s, // the surrogate U+D800
                               "DisplayVersion=1.0.7\0junk\n"s, "DisplayVersion=1.0.7\n#\0\n"s })
    {
        writeInstallBytes (bytes);
        // The hex dump of the bytes names the failing case, since the bytes themselves may not
        // print.
        EXPECT_EQ (readInstallInfo().displayVersion, "") << juce::String::toHexString (bytes.data(), (int) bytes.size());
    }
    // Well-formed two- and four-byte characters in a comment line do not stop the record from
    // being read.
    writeInstallBytes ("# caf\xc3\xa9 \xf0\x9f\x98\x80\nDisplayVersion=1.0.7\n");
    EXPECT_EQ (readInstallInfo().displayVersion, "1.0.7");

    const auto real = root.getChildFile ("real.conf");
    ASSERT_TRUE (real.replaceWithText ("DisplayVersion=9.9.9\n"));
    // The record from the previous step must go first, or the symlink call below would fail
    // because the name already exists.
    installInfoFile().deleteFile();
    ASSERT_EQ (::symlink (real.getFullPathName().toRawUTF8(), installInfoFile().getFullPathName().toRawUTF8()), 0);
    // The link leads to a valid record, but the reader refuses a link at the record's path instead
    // of following it.
    EXPECT_EQ (readInstallInfo().displayVersion, "");
}

TEST_F (PathsFixture, InstallRecordOfAnotherUserIsIgnored)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to give a file to another user";

    // The record has the accepted mode 0644; only its owner changes below, and that alone makes it
    // ignored.
    writeInstallInfo ("DisplayVersion=1.0.7\n");
    ASSERT_EQ (::chown (installInfoFile().getFullPathName().toRawUTF8(), 65534, 65534), 0);
    EXPECT_EQ (readInstallInfo().displayVersion, "");
}
} // namespace
} // namespace kv::platform
