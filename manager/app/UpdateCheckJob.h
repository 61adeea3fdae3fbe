// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "manager/core/UpdateCore.h"

namespace korvale::manager
{
/** Runs engine.check() and, when it succeeded, writes or deletes the notice
    file to match (its result is ignored, as the plug-ins cope with either
    state). The background check and the window's check job both do this.
    [worker thread] */
UpdateCheckResult checkAndWriteNotice (const UpdateCore& engine, const juce::File& noticeFile);
} // namespace korvale::manager
