// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/expander/processor/FactoryPrograms.h"

#include <algorithm>
#include <cstring>

// Each row follows the FactoryProgram field order: name, description, threshold, ratio, range,
// attack, hold, release, knee, low-cut switch, low-cut frequency, link. The Custom row only
// repeats Default's values.
static const FactoryProgram programs[numFactoryPrograms] = {
    { "Default", "Gentle room-tone reduction: 2:1 below -45 dB, at most 12 dB, 50 ms hold, 200 ms release.",
      -45.0f, 2.0f, 12.0f, 2.0f, 50.0f, 200.0f, 6.0f, true, 80.0f, 100.0f },
    { "Voice: Room Control", "Turns the room down between phrases: 2:1 below -45 dB, at most 10 dB, 80 ms hold, 250 ms release.",
      -45.0f, 2.0f, 10.0f, 2.0f, 80.0f, 250.0f, 6.0f, true, 80.0f, 100.0f },
    { "Gentle Cleanup", "Barely there: 1.5:1 below -50 dB, at most 6 dB, 100 ms hold, slow 400 ms release.",
      -50.0f, 1.5f, 6.0f, 2.0f, 100.0f, 400.0f, 6.0f, true, 80.0f, 100.0f },
    { "Tight Dialogue", "Quicker and deeper for clean dialogue: 4:1 below -40 dB, at most 20 dB, 30 ms hold, 120 ms release.",
      -40.0f, 4.0f, 20.0f, 1.0f, 30.0f, 120.0f, 6.0f, true, 80.0f, 100.0f },
    { "Instrument Bleed", "Reduces spill from other sources: 3:1 below -35 dB, at most 15 dB, fast 0.5 ms opening, detector low cut off.",
      -35.0f, 3.0f, 15.0f, 0.5f, 40.0f, 150.0f, 6.0f, false, 80.0f, 100.0f },
    { "Custom", "Your own settings: the controls no longer match the loaded preset.",
      -45.0f, 2.0f, 12.0f, 2.0f, 50.0f, 200.0f, 6.0f, true, 80.0f, 100.0f },
};

const FactoryProgram& factoryProgram (int index) noexcept
{
    // Only an exact 5 reaches the Custom row. Every other index is clamped to rows 0 to 4, so -1
    // gives "Default" and 9 gives "Instrument Bleed". The table is never read out of bounds.
    return programs[index == customProgram ? customProgram : std::clamp (index, 0, 4)];
}

bool programValue (const FactoryProgram& row, const char* id, float& value) noexcept
{
    // A pointer to a float member lets one loop read whichever field an id names.
    struct Field { const char* id; float FactoryProgram::* member; };
    // There are nine float ids here. "detectorLowCutHz" reads the lowCutHz field.
    static const Field fields[] = {
        { "threshold", &FactoryProgram::threshold }, { "ratio", &FactoryProgram::ratio },
        { "range", &FactoryProgram::range },         { "attack", &FactoryProgram::attack },
        { "hold", &FactoryProgram::hold },           { "release", &FactoryProgram::release },
        { "knee", &FactoryProgram::knee },           { "detectorLowCutHz", &FactoryProgram::lowCutHz },
        { "link", &FactoryProgram::link },
    };
    // The low-cut switch is handled apart from the table because lowCutOn is a bool, not a float.
    // The match is exact and case-sensitive.
    if (std::strcmp (id, "detectorLowCut") == 0)
    {
        value = row.lowCutOn ? 1.0f : 0.0f;
        return true;
    }
    // This is a linear search. An unknown id leaves value untouched and returns false.
    for (const auto& f : fields)
        if (std::strcmp (id, f.id) == 0)
        {
            value = row.*f.member;
            return true;
        }
    return false;
}
