// SPDX-License-Identifier: GPL-3.0-or-later
#include "manager/app/UpdateCheckJob.h"

#include "manager/core/UpdateNotice.h"

namespace korvale::manager
{
UpdateCheckResult checkAndWriteNotice (const UpdateCore& engine, const juce::File& noticeFile)
{
    auto result = engine.check();

    // A failed check leaves the notice file untouched.
    if (result.ok)
    {
        // The manifest's fields are copied even when available is false.
        UpdateState state;
        state.available = result.updateAvailable;
        state.version = result.manifest.version;
        state.notes = result.manifest.notes;
        state.plugins = result.manifest.plugins;
        writeUpdateState (state, noticeFile);
    }

    return result;
}
} // namespace korvale::manager
