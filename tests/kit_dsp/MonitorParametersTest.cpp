// SPDX-License-Identifier: GPL-3.0-or-later
#include "kit/dsp/MonitorParameters.h"

#include "support/MonitorProcessorStub.h"

#include <gtest/gtest.h>

TEST (MonitorParameters, BypassThenListenRegisteredWithTheProcessor)
{
    kvtest::MonitorProcessorStub processor;
    const auto& params = processor.getParameters();
    // Registration order is part of the contract: bypass at index 0, listen at index 1.
    ASSERT_EQ (params.size(), 2);
    EXPECT_EQ (params[0], processor.monitor.bypass);
    EXPECT_EQ (params[1], processor.monitor.listen);

    EXPECT_EQ (processor.monitor.bypass->getParameterID(), "bypass");
    EXPECT_EQ (processor.monitor.bypass->getName (64), "Bypass");
    EXPECT_TRUE (processor.monitor.bypass->isAutomatable());
    EXPECT_FALSE (processor.monitor.bypass->get());

    EXPECT_EQ (processor.monitor.listen->getParameterID(), "listen");
    EXPECT_EQ (processor.monitor.listen->getName (64), "Listen");
    // Listen is the only one of the two that a host cannot automate; both start off.
    EXPECT_FALSE (processor.monitor.listen->isAutomatable());
    EXPECT_FALSE (processor.monitor.listen->get());
}
