// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestSigner.h"

#include "manager/core/UpdateCore.h"

#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>

#include <string>

namespace korvale::manager
{
namespace
{
using test::TestSigner;

std::string manifestJson (const std::string& version, const std::string& file,
                          juce::int64 size, const std::string& sha256)
{
    return R"({"fmt":1,"kind":"korvale-update","version":")" + version + R"(","installer":{"file":")" + file
         + R"(","size":)" + std::to_string (size) + R"(,"sha256":")" + sha256 + R"("},"notes":"n"})";
}

std::string manifestJson (const std::string& version)
{
    return manifestJson (version, "Korvale-Setup-" + version + ".exe", 10, std::string (64, 'a'));
}

FetchResult answer (int status, const std::string& body)
{
    FetchResult result;
    result.ok = true;
    result.status = status;
    result.body.append (body.data(), body.size());
    return result;
}

struct CheckFixture : public ::testing::Test
{
    UpdateCore makeCore (const std::string& served, int status = 200, bool reachable = true,
                         VersionReader reader = {})
    {
        UpdateCore core ("http://localhost:1", "1.0.5", std::move (reader));
        core.keys = signer.table();
        core.fetchTransport = [this, served, status, reachable] (const juce::String& path, juce::int64 maxBytes)
        {
            ++fetches;
            lastPath = path;
            lastMax = maxBytes;
            return reachable ? answer (status, served) : FetchResult();
        };
        return core;
    }

    TestSigner signer;
    int fetches = 0;
    juce::String lastPath;
    juce::int64 lastMax = 0;
};

TEST_F (CheckFixture, ResultCodes)
{
    const auto goodEnvelope = signer.envelope (manifestJson ("1.2.0"));
    struct Case { const char* name; std::string served; int status; bool reachable; const char* code; };
    const Case cases[] = {
        { "network", {}, 0, false, "network" },
        { "not found", "nothing", 404, true, "http_404" },
        { "redirect", {}, 301, true, "http_301" },
        { "server error", {}, 500, true, "http_500" },
        { "not an envelope", "<html>", 200, true, "malformed" },
        { "unknown kid", signer.envelope (manifestJson ("1.2.0"), "zzz"), 200, true, "unknown_kid" },
        { "foreign signature", TestSigner (9).envelope (manifestJson ("1.2.0")), 200, true, "bad_signature" },
        { "signed but not a manifest", signer.envelope (R"({"fmt":2})"), 200, true, "malformed" },
        { "valid envelope, a zero byte, more text", goodEnvelope + std::string (1, '\0') + "{}", 200, true, "malformed" },
    };

    for (const auto& c : cases)
    {
        auto core = makeCore (c.served, c.status, c.reachable);
        const auto result = core.check();
        EXPECT_FALSE (result.ok) << c.name;
        EXPECT_EQ (result.error, c.code) << c.name;
        EXPECT_TRUE (result.manifest.version.isEmpty()) << c.name;
    }

    EXPECT_EQ (lastPath, "/updates/manifest.json");
    EXPECT_EQ (lastMax, 65536);
}

TEST_F (CheckFixture, NoKeysFetchesNothing)
{
    auto core = makeCore (signer.envelope (manifestJson ("1.2.0")));
    core.keys.clear();
    EXPECT_EQ (core.check().error, "no_keys");
    EXPECT_EQ (fetches, 0);
}

TEST_F (CheckFixture, ComparesWithInstalledVersion)
{
    struct Case { const char* offered; const char* installed; bool newer; };
    const Case cases[] = {
        { "1.0.6", "", true },         // nothing installed: the Manager's own 1.0.5
        { "1.0.5", "", false },
        { "1.10.0", " 1.9.9 ", true }, // trimmed
        { "1.9.9", "1.10.0", false },
        { "0.0.1", "1.2", true },      // a broken installed version counts as 0.0.0
    };

    for (const auto& c : cases)
    {
        const std::string installed = c.installed;
        auto core = makeCore (signer.envelope (manifestJson (c.offered)), 200, true,
                              [installed] { return juce::String (installed); });
        const auto result = core.check();
        ASSERT_TRUE (result.ok) << c.offered << " " << result.error;
        EXPECT_EQ (result.updateAvailable, c.newer) << c.offered << " vs " << c.installed;
        EXPECT_EQ (result.manifest.version, c.offered);
    }
}

TEST (ServerBaseUrl, Override)
{
    struct Case { const char* value; const char* expected; };
    const Case cases[] = {
        { "https://mirror.example//", "https://mirror.example" },
        { "  https://mirror.example/base/  ", "https://mirror.example/base" },
        { "HTTP://LOCALHOST:8080/", "HTTP://LOCALHOST:8080" },
        { "http://localhost", "http://localhost" },
        { "http://localhost/x", "http://localhost/x" },
        { "http://localhost.evil.example", nullptr },
        { "http://localhost@evil.example", nullptr },
        // User info: the transfer would go to the host after the "@".
        { "http://localhost:x@127.0.0.2:8080/", nullptr },
        { "http://localhost:8080@evil.example/", nullptr },
        { "http://user@localhost:8080/", nullptr },
        { "http://localhost:/", nullptr },
        { "http://localhost:0", nullptr },
        { "http://localhost:65536", nullptr },
        { "http://localhost:8080?x=/", nullptr },
        { "http://localhost\\@evil.example/", nullptr },
        { "http://127.0.0.1:8080", nullptr },
        { "http://LocalHost:65535/base/", "http://LocalHost:65535/base" },
        { "http://mirror.example", nullptr },
        { "ftp://mirror.example", nullptr },
        { "", nullptr },
    };

    for (const auto& c : cases)
    {
        setenv ("KORVALE_LICENSE_URL", c.value, 1);
        EXPECT_EQ (serverBaseUrl(), c.expected != nullptr ? juce::String (c.expected) : builtInServerBaseUrl()) << c.value;
    }

    unsetenv ("KORVALE_LICENSE_URL");
    EXPECT_EQ (serverBaseUrl(), builtInServerBaseUrl());
    EXPECT_TRUE (builtInServerBaseUrl().startsWith ("https://"));
    EXPECT_FALSE (builtInServerBaseUrl().endsWithChar ('/'));
}

//==============================================================================
/** An engine whose transport serves fixed bytes into the part file. */
struct DownloadFixture : public ::testing::Test
{
    void SetUp() override
    {
        installer = std::string (200000, 'x');
        for (size_t i = 0; i < installer.size(); ++i)
            installer[i] = (char) (i * 131 % 251);

        manifest.version = "1.2.3";
        manifest.installer.file = "Korvale-Setup-1.2.3.exe";
        manifest.installer.size = (juce::int64) installer.size();
        manifest.installer.sha256 = juce::SHA256 (installer.data(), installer.size()).toHexString();

        core.downloadFolder = folder;
        core.downloadTransport = [this] (const juce::String& path, const juce::File& destination,
                                         juce::int64 maxBytes, const ProgressFunction& progress)
        {
            ++requests;
            requestedPath = path;
            DownloadResult result;
            result.ok = true;
            result.status = status;

            if (status != 200)
                return result;

            juce::FileOutputStream out (destination);
            for (size_t done = 0; done < served.size(); done += 65536)
            {
                const auto count = (juce::int64) std::min<size_t> (65536, served.size() - done);
                if (result.bytesWritten + count > maxBytes)
                {
                    result.tooLarge = true;
                    break;
                }
                out.write (served.data() + done, (size_t) count);
                result.bytesWritten += count;
                if (progress && ! progress (result.bytesWritten, maxBytes))
                {
                    result.cancelled = true;
                    break;
                }
            }
            return result;
        };
        served = installer;
    }

    void TearDown() override { root.deleteRecursively(); }

    Outcome run (ProgressFunction progress = {})
    {
        return core.download (manifest, progress, installed);
    }

    int countInstallers() const
    {
        return folder.findChildFiles (juce::File::findFiles, false, "Korvale-Setup-*").size();
    }

    juce::File root = juce::File::createTempFile ("download-test");
    juce::File folder = root.getChildFile ("Korvale Update");
    UpdateCore core { "http://localhost:1", "1.0.5" };
    UpdateManifest manifest;
    std::string installer, served;
    int status = 200;
    int requests = 0;
    juce::String requestedPath;
    juce::File installed;
};

TEST_F (DownloadFixture, KeepsOnlyTheVerifiedInstaller)
{
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (folder.getChildFile ("Korvale-Setup-1.0.0.exe").replaceWithText ("old"));
    ASSERT_TRUE (folder.getChildFile ("Korvale-Setup-1.0.0.exe.part").replaceWithText ("stray"));
    ASSERT_TRUE (folder.getChildFile ("notes.txt").replaceWithText ("not ours"));

    std::vector<juce::int64> seen;
    const auto outcome = run ([&seen] (juce::int64 done, juce::int64 total) { seen.push_back (done); return total > 0; });
    ASSERT_TRUE (outcome.ok) << outcome.error;
    EXPECT_EQ (requestedPath, "/updates/Korvale-Setup-1.2.3.exe");
    EXPECT_EQ (installed, folder.getChildFile ("Korvale-Setup-1.2.3.exe"));
    EXPECT_EQ (installed.getSize(), (juce::int64) installer.size());
    EXPECT_EQ (countInstallers(), 1);
    EXPECT_TRUE (folder.getChildFile ("notes.txt").exists());
    EXPECT_EQ (seen.size(), 4u);
    EXPECT_EQ (seen.back(), (juce::int64) installer.size());

    // A verified installer already there is used without a request.
    ASSERT_TRUE (folder.getChildFile ("Korvale-Setup-1.0.0.exe").replaceWithText ("old"));
    EXPECT_TRUE (run().ok);
    EXPECT_EQ (requests, 1);
    EXPECT_EQ (countInstallers(), 2); // older files wait for the next real download
}

TEST_F (DownloadFixture, CachedFileWithWrongHashIsFetchedAgain)
{
    ASSERT_TRUE (folder.createDirectory());
    auto bad = installer;
    bad[5] ^= 1;
    ASSERT_TRUE (folder.getChildFile (manifest.installer.file).replaceWithData (bad.data(), bad.size()));
    ASSERT_TRUE (run().ok);
    EXPECT_EQ (requests, 1);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (installed.loadFileAsData (bytes));
    EXPECT_EQ (std::string ((const char*) bytes.getData(), bytes.getSize()), installer);
}

TEST_F (DownloadFixture, FailuresLeaveNoPartFile)
{
    struct Case
    {
        const char* name;
        std::function<void (DownloadFixture&)> arrange;
        ProgressFunction progress;
        const char* code;
    };
    const Case cases[] = {
        { "one byte short", [] (DownloadFixture& f) { f.served.pop_back(); }, {}, "size_mismatch" },
        { "one byte extra", [] (DownloadFixture& f) { f.served += 'y'; }, {}, "too_large" },
        { "flipped byte", [] (DownloadFixture& f) { f.served[100] ^= 1; }, {}, "hash_mismatch" },
        { "not found", [] (DownloadFixture& f) { f.status = 404; }, {}, "http_404" },
        { "cancelled", [] (DownloadFixture&) {}, [] (juce::int64, juce::int64) { return false; }, "cancelled" },
    };

    for (const auto& c : cases)
    {
        served = installer;
        status = 200;
        c.arrange (*this);
        installed = folder;
        const auto outcome = run (c.progress);
        EXPECT_FALSE (outcome.ok) << c.name;
        EXPECT_EQ (outcome.error, c.code) << c.name;
        EXPECT_EQ (installed, juce::File()) << c.name;
        EXPECT_EQ (countInstallers(), 0) << c.name;
    }
}

TEST_F (DownloadFixture, MalformedEntryTouchesNothing)
{
    struct Case { const char* name; std::function<void (UpdateManifest&)> change; };
    const Case cases[] = {
        { "file of another version", [] (UpdateManifest& m) { m.installer.file = "Korvale-Setup-1.2.4.exe"; } },
        { "upper-case hash", [] (UpdateManifest& m) { m.installer.sha256 = m.installer.sha256.toUpperCase(); } },
        { "size 0", [] (UpdateManifest& m) { m.installer.size = 0; } },
    };

    for (const auto& c : cases)
    {
        auto changed = manifest;
        c.change (changed);
        juce::File out;
        EXPECT_EQ (core.download (changed, {}, out).error, "malformed") << c.name;
        EXPECT_FALSE (folder.exists()) << c.name;
        EXPECT_EQ (requests, 0) << c.name;
    }
}

TEST (VerifyInstaller, SizeThenHash)
{
    const auto file = juce::File::createTempFile ("verify");
    ASSERT_TRUE (file.replaceWithText ("abc"));
    UpdateManifest manifest;
    manifest.installer.size = 3;
    manifest.installer.sha256 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"; // SHA-256 of "abc"
    EXPECT_TRUE (verifyInstaller (manifest, file).ok);
    manifest.installer.size = 4;
    EXPECT_EQ (verifyInstaller (manifest, file).error, "size_mismatch");
    manifest.installer.size = 3;
    manifest.installer.sha256 = "c" + manifest.installer.sha256.substring (1);
    EXPECT_EQ (verifyInstaller (manifest, file).error, "hash_mismatch");
    file.deleteFile();
    EXPECT_EQ (verifyInstaller (manifest, file).error, "file_write_failed");
}
} // namespace
} // namespace korvale::manager
