/*
 * Sorts a matrix slot into a kind from its destination, its source and the two oscillator shapes,
 * and turns a glide range step into a maximum. Both functions work only from their arguments and
 * the step constants below, so those constants have to follow the order of the lists the steps
 * index.
 */
#include "dsp/voice-managed-synths/modernanalog/ModernAnalogV2Settings.h"

namespace Ysk::Z5M {

namespace {

// Destination steps of the matrix list.
constexpr std::int32_t kDestAmp = 1;
constexpr std::int32_t kDestPitch = 3;
constexpr std::int32_t kDestCutoffFirst = 7, kDestCutoffLast = 9;
constexpr std::int32_t kDestRateFirst = 17, kDestRateLast = 22;
constexpr std::int32_t kDestOsc1Pitch = 23, kDestOsc1P1 = 24, kDestOsc2Pitch = 30, kDestOsc2P1 = 31;
constexpr std::int32_t kDestMixFirst = 38, kDestMixLast = 44;
constexpr std::int32_t kDestFilt1Mix = 53, kDestFilt2Mix = 54, kDestPostMix = 57;
// Source steps.
constexpr std::int32_t kSourceMacroFirst = 1, kSourceMacroLast = 4;
constexpr std::int32_t kSourceEnvFirst = 5, kSourceEnvLast = 7;
constexpr std::int32_t kSourceSlope = 8;
constexpr std::int32_t kSourceLfoFirst = 10, kSourceLfoLast = 13;
constexpr std::int32_t kSourceSeqFirst = 28, kSourceSeqLast = 30;
constexpr std::int32_t kGlideMaxSteps = 12;
constexpr float kGlideMaxWide = 24.0f;
constexpr float kGlideMaxAll = 1089.0f;

bool settingsIn(std::int32_t v, std::int32_t low, std::int32_t high) { return v >= low && v <= high; }

} // namespace

std::int32_t ModernAnalogV2Settings::classify(std::int32_t dest, std::int32_t source, std::int32_t shape1,
                                              std::int32_t shape2)
{
    if (dest == kDestAmp || settingsIn(dest, kDestMixFirst, kDestMixLast) || dest == kDestFilt1Mix
        || dest == kDestFilt2Mix || dest == kDestPostMix) {
        // The source picks the kind for these gain-like destinations: to destination 38, source 2
        // gives kSlotLevelByMacro, source 11 gives kSlotPlain and source 5 falls through to
        // kSlotLevel.
        if (settingsIn(source, kSourceMacroFirst, kSourceMacroLast))
            return kSlotLevelByMacro;
        if (settingsIn(source, kSourceLfoFirst, kSourceLfoLast) || source == kSourceSlope)
            return kSlotPlain;
        return kSlotLevel;
    }
    if (settingsIn(dest, kDestCutoffFirst, kDestCutoffLast))
        return kSlotCutoff;
    if (dest == kDestPitch || dest == kDestOsc1Pitch || dest == kDestOsc2Pitch) {
        if (settingsIn(source, kSourceSeqFirst, kSourceSeqLast))
            return kSlotPitchBySequencer;
        return source == kSourceSlope ? kSlotPitchBySlope : kSlotPitch;
    }
    if (settingsIn(dest, kDestRateFirst, kDestRateLast))
        return kSlotRate;
    // Each P1 destination is paired with its own oscillator's shape, so destination 24 looks only
    // at shape1 and 31 only at shape2. With any other shape the slot ends up plain, whatever the
    // source.
    if ((dest == kDestOsc1P1 && shape1 == kElectricShape) || (dest == kDestOsc2P1 && shape2 == kElectricShape))
        return settingsIn(source, kSourceEnvFirst, kSourceEnvLast) ? kSlotLevel : kSlotPlain;
    return kSlotPlain;
}

float ModernAnalogV2Settings::glideMaximum(std::int32_t step)
{
    // Steps 0 to 11 give 1 to 12, step 12 gives 24 and anything higher gives 1089. A negative step
    // is treated like step 0 and gives 1.
    if (step < kGlideMaxSteps)
        return static_cast<float>(step < 0 ? 1 : step + 1);
    return step == kGlideMaxSteps ? kGlideMaxWide : kGlideMaxAll;
}

} // namespace Ysk::Z5M
