// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

/** One built-in program. Row 5 ("Custom") only names the state in which no
    factory program applies; its values are never applied. */
struct FactoryProgram
{
    const char* name;
    const char* description;
    float threshold, ratio, range, attack, hold, release, knee;
    bool lowCutOn;
    float lowCutHz, link;
};

constexpr int numFactoryPrograms = 6;
constexpr int customProgram = 5;

/** Row 5 for index 5, otherwise row clamp (index, 0, 4). [any thread] */
const FactoryProgram& factoryProgram (int index) noexcept;

/** The row's value for a parameter of the tree (the low-cut switch as 1 or 0);
    false for an id that is not one of the ten. [any thread] */
bool programValue (const FactoryProgram& row, const char* parameterId, float& value) noexcept;
