#pragma once
// The six-element oscillator record of the super-analogue voice and its initialiser, which
// draws six start values from the library's random generator. Filled by the voice's owner
// when a voice is set up.

#include <cstdint>

namespace Ysk::Z5M {

struct OscillatorBankRecord {
    static constexpr int kClearedValues = 33;
    static constexpr int kOscillators = 6;
    static constexpr float kLead = -3.0f;
    static constexpr float kGroupValue = 0.707f;

    std::uint32_t cleared[kClearedValues];
    float lead;
    float zero;
    float unitA;
    std::int32_t count;
    float unitB;
    float startValues[kOscillators];
    float firstGroup[kOscillators];
    float firstGroupEnd;
    float secondGroup[kOscillators];
    float secondGroupEnd;
};

// Clears the leading block, sets the constants and six random start values in [0, 1).
void initOscillatorBank(OscillatorBankRecord& record);

} // namespace Ysk::Z5M
