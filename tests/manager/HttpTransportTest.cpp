// SPDX-License-Identifier: GPL-3.0-or-later
// The engine against a real HTTP server of ours on 127.0.0.1.
#include "LocalServer.h"
#include "TestSigner.h"

#include "manager/core/UpdateCore.h"

#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>

#include <string>

namespace korvale::manager
{
namespace
{
// Matches the manifest's "file" field, so a finished download is expected at this name inside the
// downloads folder.
const juce::String installerName = "Korvale-Setup-1.2.3.exe";

// Each test gets a local server holding a 150,001-byte installer and a signed manifest for it, and
// engine() builds an UpdateCore at version 1.0.5 that trusts the signer's keys.
class RealServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_GT (server.port, 0) << "the test server did not start";

        // The bytes are i * 7 mod 253, so byte 40 is 280 - 253 = 27.
        installer.resize (150001);
        for (size_t i = 0; i < installer.size(); ++i)
            installer[i] = (char) (i * 7 % 253);

        server.serve (installerName, installer);
        // The manifest's size and SHA-256 are computed from the installer bytes. The server gets
        // the signed envelope, while the raw text is parsed locally into manifest for the download
        // tests.
        const std::string manifestText =
            R"({"fmt":1,"kind":"korvale-update","version":"1.2.3","installer":{"file":"Korvale-Setup-1.2.3.exe","size":)"
            + std::to_string (installer.size()) + R"(,"sha256":")"
            + juce::SHA256 (installer.data(), installer.size()).toHexString().toStdString() + R"("}})";
        server.serve ("manifest.json", signer.envelope (manifestText));
        ASSERT_TRUE (parseManifest (manifestText, manifest));
    }

    // The download tests require this folder to hold no files after each failure, so it is removed
    // between tests.
    void TearDown() override { downloads.deleteRecursively(); }

    UpdateCore engine (const juce::String& base) const
    {
        UpdateCore core (base, "1.0.5");
        core.keys = signer.table();
        core.downloadFolder = downloads;
        return core;
    }

    test::LocalServer server;
    test::TestSigner signer;
    std::string installer;
    UpdateManifest manifest;
    juce::File downloads = juce::File::createTempFile ("downloads");
};

TEST_F (RealServer, Fetch)
{
    auto ok = httpFetch (server.base(), "/updates/manifest.json", maxManifestBytes);
    EXPECT_TRUE (ok.ok);
    EXPECT_EQ (ok.status, 200);
    EXPECT_GT (ok.body.getSize(), 100u);

    // ok reports that a response arrived, so an HTTP error shows only in status.
    auto missing = httpFetch (server.base(), "/updates/none.json", maxManifestBytes);
    EXPECT_TRUE (missing.ok);
    EXPECT_EQ (missing.status, 404);

    // A redirect is not followed; its 301 is returned as the status.
    auto moved = httpFetch (server.base ("moved"), "/updates/manifest.json", maxManifestBytes);
    EXPECT_TRUE (moved.ok);
    EXPECT_EQ (moved.status, 301);

    server.serve ("big.json", std::string (70000, ' '));
    EXPECT_EQ (httpFetch (server.base(), "/updates/big.json", maxManifestBytes).body.getSize(), 65536u);

    // Nothing listens on a closed port, so no response arrives and ok is false.
    EXPECT_FALSE (httpFetch ("http://localhost:" + juce::String (test::closedPort()), "/updates/manifest.json", 10).ok);
}

TEST_F (RealServer, CheckCodes)
{
    const auto result = engine (server.base()).check();
    ASSERT_TRUE (result.ok) << result.error;
    EXPECT_TRUE (result.updateAvailable);
    EXPECT_EQ (result.manifest.installer.size, (juce::int64) installer.size());

    // A non-200 status becomes "http_<status>", and a failed connection becomes "network".
    EXPECT_EQ (engine (server.base ("moved")).check().error, "http_301");
    EXPECT_EQ (engine (server.base() + "/nowhere").check().error, "http_404");
    EXPECT_EQ (engine ("http://localhost:" + juce::String (test::closedPort())).check().error, "network");

    // 65,536 spaces before the envelope fill the fetch limit, so the envelope is cut off and check
    // reports "malformed".
    server.serve ("manifest.json", std::string (65536, ' ') + signer.envelope ("{}"));
    EXPECT_EQ (engine (server.base()).check().error, "malformed");
}

TEST_F (RealServer, Download)
{
    struct Case { const char* mode; const char* code; };
    const Case cases[] = {
        { "short", "size_mismatch" },
        { "extra", "too_large" },
        { "cut", "network" },
        { "moved", "http_301" },
    };

    // Every server mode must fail with its own code and leave the downloads folder without files,
    // including partial ones.
    for (const auto& c : cases)
    {
        juce::File out;
        const auto outcome = engine (server.base (c.mode)).download (manifest, {}, out);
        EXPECT_EQ (outcome.error, c.code) << c.mode;
        EXPECT_EQ (downloads.findChildFiles (juce::File::findFiles, false, "*").size(), 0) << c.mode;
    }

    juce::File out;
    int calls = 0;
    // The callback returns true on its first call (calls becomes 1) and false on its second, so
    // the download stops after exactly two calls with "cancelled".
    auto cancelled = engine (server.base()).download (manifest, [&calls] (juce::int64, juce::int64) { return ++calls < 2; }, out);
    EXPECT_EQ (cancelled.error, "cancelled");
    EXPECT_EQ (calls, 2);
    EXPECT_EQ (downloads.findChildFiles (juce::File::findFiles, false, "*").size(), 0);

    juce::int64 last = 0;
    const auto outcome = engine (server.base()).download (manifest, [&last] (juce::int64 done, juce::int64) { last = done; return true; }, out);
    ASSERT_TRUE (outcome.ok) << outcome.error;
    // The last progress value equals the full 150,001 bytes.
    EXPECT_EQ (last, (juce::int64) installer.size());
    EXPECT_EQ (out, downloads.getChildFile (installerName));
    EXPECT_TRUE (verifyInstaller (manifest, out).ok);
}

TEST_F (RealServer, TransfersThatNeverEndRunOutOfTime)
{
    // 150 bytes a second stay above the transfer's low-speed floor: the
    // padded manifest would take more than 3 minutes, the installer about
    // 17. A short overall limit stands in for the real ones here.
    server.serve ("manifest.json", std::string (30000, ' ') + signer.envelope ("{}"));
    const auto base = server.base ("slow");
    constexpr juce::int64 deadlineMs = 2000;
    auto core = engine (base);
    // Both transports are replaced so that each transfer gets the 2,000 ms overall limit instead
    // of the default one.
    core.fetchTransport = [base] (const juce::String& path, juce::int64 maxBytes)
    {
        return httpFetch (base, path, maxBytes, deadlineMs);
    };
    core.downloadTransport = [base] (const juce::String& path, const juce::File& destination, juce::int64 maxBytes,
                                     const ProgressFunction& progress)
    {
        return httpDownload (base, path, destination, maxBytes, progress, deadlineMs);
    };

    const auto started = juce::Time::getMillisecondCounterHiRes();
    EXPECT_EQ (core.check().error, "network");
    const auto checked = juce::Time::getMillisecondCounterHiRes();
    juce::File out;
    EXPECT_EQ (core.download (manifest, {}, out).error, "network");
    const auto downloaded = juce::Time::getMillisecondCounterHiRes();

    // The limit plus room for a busy machine; far below the transfers' own times.
    EXPECT_LT (checked - started, deadlineMs + 10000.0);
    EXPECT_LT (downloaded - checked, deadlineMs + 10000.0);
    // The failed download leaves out as an empty File.
    EXPECT_EQ (out, juce::File());
    EXPECT_EQ (downloads.findChildFiles (juce::File::findFiles, false, "*").size(), 0);
}

TEST_F (RealServer, NotFoundCreatesNoPartFile)
{
    // Removing the installer from the server's folder makes the request return 404.
    server.folder.getChildFile ("updates").getChildFile (installerName).deleteFile();
    const auto part = downloads.getChildFile (installerName + ".part");
    // The download goes straight to the ".part" path to show that a 404 is reported as ok with
    // status 404 and creates no file.
    const auto result = httpDownload (server.base(), "/updates/" + installerName, part, 10, {});
    EXPECT_TRUE (result.ok);
    EXPECT_EQ (result.status, 404);
    EXPECT_FALSE (part.exists());
}
} // namespace
} // namespace korvale::manager
