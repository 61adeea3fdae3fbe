// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "LocalServer.h"
#include "TestSigner.h"

#include "manager/core/UpdateCore.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>

namespace korvale::manager::test
{
/** True when two colours differ by at most tolerance in each of red, green and blue. */
bool near (juce::Colour actual, juce::Colour expected, int tolerance = 6);

/** Delivers posted messages until done() holds or timeoutMs passed; true when done. */
bool pumpUntil (const std::function<bool()>& done, int timeoutMs = 10000);

/** A local update server offering release 1.2.3 (the stand-in installer),
    and a machine root, temporary folder and server override of the test's
    own, set in the environment for the test and for programs it starts. */
class AppFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /** An engine as the program makes it, trusting the test's key. */
    std::shared_ptr<UpdateCore> engine() const;

    /** The installer record says version is installed. */
    void recordInstalledVersion (const juce::String& version) const;

    juce::File noticeFile() const;

    juce::ScopedJuceInitialiser_GUI gui;
    LocalServer server;
    TestSigner signer;
    juce::File root = juce::File::createTempFile ("manager-root");
    juce::File log = root.getChildFile ("installer.log");
};
} // namespace korvale::manager::test
