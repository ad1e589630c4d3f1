#pragma once
// The note divisions the synced LFOs offer, as one list text for a string value type and the
// LFO speed of each entry in cycles per beat. Constants only; each module builds its own type.

#include <algorithm>

namespace Ysk::Z5M::TempoDivisions {

constexpr const char* kList = "8/4|6/4|5/4|4/4|3/4|1T|2|4D|2T|4|8D|4T|8|16D|8T|16";
constexpr int kCount = 16;
constexpr float kCyclesPerBeat[kCount] = { 0.125f,        1.0f / 6.0f, 0.2f, 0.25f, 1.0f / 3.0f, 0.375f,
                                           0.5f,          2.0f / 3.0f, 0.75f, 1.0f, 4.0f / 3.0f, 1.5f,
                                           2.0f,          8.0f / 3.0f, 3.0f, 4.0f };

// The speed of list entry `step`, held to the list.
inline float cyclesPerBeat(int step)
{
    return kCyclesPerBeat[std::clamp(step, 0, kCount - 1)];
}

} // namespace Ysk::Z5M::TempoDivisions
