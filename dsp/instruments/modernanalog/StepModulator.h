#pragma once
// The modern analogue engines' multi-segment modulator: up to 16 steps of note-division or
// millisecond length, each with one of 29 segment shapes, played at a speed with drift and
// looped, with smoothing and a fade. A settings record the owner's parameter calls write
// (single aligned words) and running states ticked once per control tick on its audio thread.

#include "dsp/instruments/modernanalog/ModulatorFade.h"

#include <cstdint>
#include <type_traits>

namespace Ysk::Z5M {

class vqParameterType;
class vqParameterTypeFloat;
class vqParameterTypeInt;
class vqParameterTypeLFORateMod;
class vqParameterTypePlimsyLFOFade;
class vqParameterTypeString;

// The value of segment shape `shape` (0..28; others give 0) at x in 0..1.
float stepShapeValue(int shape, float x);

struct StepModulator {
    static constexpr int kMaxSteps = 16;
    static constexpr int kParameterCount = 44;
    static constexpr int kShapeCount = 29;
    enum Parameter : int {
        kPreset = 0,
        kSync,
        kSpeed,
        kSpeedCont,
        kSpeedDrift,
        kTriggerMode,
        kSmooth,
        kFade,
        kNumSteps,
        kLoopMode,
        kLoopStart,
        kLoopEnd,
        kFirstStepLength
    };
    enum TriggerMode : std::int32_t { kFree = 0, kBeatSync, kFirstNote, kNote };
    // Loop modes 1..19 play the loop 2..20 times in all.
    enum LoopMode : std::int32_t { kLoopOff = 0, kLoopHeld = 20, kLoopInf = 21 };

    static constexpr float kMaxSmoothHz = 50.0f;
    static constexpr float kShortestMs = 10.0f;
    static constexpr float kLongestMs = 1000.0f;
    static constexpr float kNoFade = 0.5f;

    struct Step {
        float beats = 0.5f;
        float ms = 415.9f;
        std::int32_t shape = 0;
    };

    float values[kParameterCount] = {};
    Step steps[kMaxSteps];
    std::int32_t numSteps = 4;
    std::int32_t loopEnd = 4;
    std::int32_t loopStart = 1;
    std::int32_t loopMode = kLoopOff;
    float speed = 1.0f;
    std::uint8_t speedCont = 1;
    std::uint8_t sync = 1;
    std::uint32_t changeCount = 0;
    std::uint32_t speedChangeCount = 0;
    std::uint32_t layoutChangeCount = 0;
    float speedDrift = 0.0f;
    float smoothHz = kMaxSmoothHz;
    float fade = kNoFade;
    std::int32_t triggerMode = kFree;

    // Stores a normalised value and what it means; an index outside 0..43 changes nothing.
    void setParameter(int index, float v);
    // The preset list (first or second), the speed type by speedCont, a step length's type by sync.
    const vqParameterType* getParameterType(int index, bool firstPresetList) const;
    std::int32_t getTriggerMode() const { return triggerMode; }

    // Beats of a step-length division step 0 ("1/64") … 22 ("8/4").
    static float divisionBeats(int step);
    // The largest speed of the grid 1/32 … 32 not above x (1 below the grid).
    static float quantiseSpeed(float x);

    static const vqParameterTypeString* firstPresetType();
    static const vqParameterTypeString* secondPresetType();
    static const vqParameterTypeLFORateMod* continuousSpeedType();
    static const vqParameterTypeLFORateMod* steppedSpeedType();
    static const vqParameterTypeString* triggerModeType();
    static const vqParameterTypeString* loopModeType();
    static const vqParameterTypePlimsyLFOFade* fadeType();
    static const vqParameterTypeString* divisionType();
    static const vqParameterTypeFloat* timeType();
    static const vqParameterTypeString* shapeType();
    static const vqParameterTypeInt* stepCountType();
};

struct StepModulatorState {
    static constexpr float kUnsmoothedAboveHz = 49.0f;
    static constexpr float kSmootherFloorHz = 0.1f;
    static constexpr float kDriftKeep = 0.75f;
    static constexpr float kSpeedMin = 0.02f;
    static constexpr float kSpeedMax = 50.0f;

    const StepModulator* settings = nullptr;
    std::int32_t step = 0;
    float stepPhase = 0.0f;
    float stepInc = 0.0f;
    float tickRate = 1.0f;
    std::uint8_t released = 0;
    std::uint8_t finished = 0;
    float smoothed = 0.0f;
    std::uint32_t changeCount = 0;
    std::uint32_t speedChangeCount = 0;
    std::uint32_t layoutChangeCount = 0;
    float speedEff = 1.0f;
    std::uint8_t sync = 0;
    float tickPeriod = 1.0f;
    float smoothCoef = 1.0f;
    ModulatorFade fade;
    float rateMod = 1.0f;
    std::uint8_t rateModChanged = 0;
    std::uint32_t loopCount = 0;
    float totalBeats = 0.0f;
    float totalMs = 0.0f;
    std::uint8_t noFade = 0;
    float tempo = 120.0f; // the last tempo a start or tick was given

    // Resets the state to follow `source` at `rate` ticks per second; answers the first output.
    // Beat-Sync starts at the song position (beats) within the cycle of steps 1..loopEnd.
    float start(const StepModulator* source, bool randomStart, bool withoutFade, float rate, float startTempo,
                double positionBeats);
    float tick(float tickTempo);
    float copyFrom(const StepModulatorState& other);
    void release() { released = 1; }
    // Held again after a release (a legato move onto a released voice): a Held loop loops
    // again, and one that ran out after the release starts over at its loop's first step.
    void resume();
    std::int32_t currentStep() const { return step; }
    void setRateModulation(float m);
    float output() const { return fade.level * smoothed; }

private:
    void takeTotals();
    void takeSmoother();
    float effectiveSpeed() const;
    float incrementFor(float x, int forStep) const;
};

static_assert(std::is_trivially_copyable_v<StepModulatorState>, "voices copy step states whole");

} // namespace Ysk::Z5M
