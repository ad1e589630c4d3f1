#pragma once
// The modern analogue engines' simple LFO: a settings record the owner's parameter calls
// write (single aligned words) and running states that follow it through a pointer, ticked
// once per control tick on the owner's audio thread. No allocation, no locks.

#include "dsp/instruments/modernanalog/ModulatorFade.h"

#include <cstdint>
#include <type_traits>

namespace Ysk::Z5M {

class vqParameterType;
class vqParameterTypeLfoRate;
class vqParameterTypeString;
class vqParameterTypePlimsyLFOFade;

// The waveform of an LFO shape at phase p (0..1); any shape step outside 1..4 is the sine.
float lfoShapeValue(int shape, float p);

struct LfoModulator {
    enum Parameter : int { kSync = 0, kRate, kShape, kMode, kFade, kParameterCount };
    enum Mode : std::int32_t { kFree = 0, kBeatSync, kFirstNote, kNote };
    enum Shape : std::int32_t { kSine = 0, kTriangle, kSquare, kRampUp, kRampDown };

    static constexpr float kRateMinHz = 0.01f;
    static constexpr float kRateMaxHz = 60.0f;
    static constexpr float kNoFade = 0.5f;

    float values[kParameterCount] = { 0.0f, 0.0f, 0.0f, 0.0f, kNoFade };
    std::uint8_t sync = 0;
    std::int32_t mode = kFree;
    std::uint32_t changeCount = 0;
    float fade = kNoFade;
    float rateHz = kRateMinHz;
    float syncLength = 1.0f; // beats per cycle
    std::int32_t shape = kSine;

    // Stores a normalised value and what it means; an index outside 0..4 changes nothing.
    void setParameter(int index, float v);
    // The rate's type (division when synced, Hz otherwise) for index 1; null for the others.
    const vqParameterType* getParameterType(int index) const;
    std::int32_t getMode() const { return mode; }

    // Cycle length in beats of a division step 0 ("8/4") … 22 ("1/64"); "1/4" lasts 2 beats.
    static float divisionBeats(int step);

    static const vqParameterTypeLfoRate* rateType();
    static const vqParameterTypeString* modeType();
    static const vqParameterTypePlimsyLFOFade* fadeType();
    static const vqParameterTypeString* shapeType();
    static const vqParameterTypeString* divisionType();
};

struct LfoModulatorState {
    const LfoModulator* settings = nullptr;
    float tickRate = 1.0f;
    float value = 0.0f;
    std::uint32_t changeCount = 0;
    std::uint8_t sync = 0;
    float tickPeriod = 1.0f;
    ModulatorFade fade;
    float phase = 0.0f;
    float rateMod = 1.0f;
    std::uint8_t noFade = 0;

    // Resets the state to follow `lfo` at `rate` ticks per second; answers the first output.
    // Beat-Sync locks the phase to the song position (beats) at the given tempo (BPM).
    float start(const LfoModulator* lfo, bool randomPhase, bool withoutFade, float rate, float tempo,
                double positionBeats);
    // Takes over another state whole and restarts the fade from the settings' current fade.
    float copyFrom(const LfoModulatorState& other);
    // One control tick; the position is not read.
    float tick(double positionBeats, float tempo);
    // Rate multiplier for a modulation amount m in −1..+1.
    void setRateModulation(float m);
    float output() const { return fade.level * value; }
};

static_assert(std::is_trivially_copyable_v<LfoModulatorState>, "voices copy LFO states whole");

} // namespace Ysk::Z5M
