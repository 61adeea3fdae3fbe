// SPDX-License-Identifier: GPL-3.0-or-later
// The Korvale Manager program.
#include "manager/app/ManagerApplication.h"

START_JUCE_APPLICATION (korvale::manager::ManagerApplication)
