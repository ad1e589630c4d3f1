#pragma once
// The modern analogue engines' random source: stepped random values at a time rate, a note
// division, the song's beat grid or once per note, with drift, decay, smoothing and a fade.
// A settings record the owner's parameter calls write (single aligned words) and running
// states that follow it, ticked once per control tick on the owner's audio thread.

#include "dsp/instruments/modernanalog/ModulatorFade.h"

#include <cstdint>
#include <type_traits>

namespace Ysk::Z5M {

class vqParameterType;
class vqParameterTypeExp;
class vqParameterTypeString;
class vqParameterTypePlimsyLFOFade;

struct RandomModulator {
    enum Parameter : int { kMode = 0, kPolarity, kRate, kDrift, kDecay, kFade, kSmooth, kParameterCount };
    enum Mode : std::int32_t { kTime = 0, kSync, kBeatSync, kNote };
    enum Polarity : std::int32_t { kBipolar = 0, kUp, kDown };

    // Smoother and decay rates: kMaxHz × (1 − v)³.
    static constexpr float kMaxHz = 50.0f;
    static constexpr float kSlowestMs = 50000.0f;
    static constexpr float kFastestMs = 10.0f;
    static constexpr float kNoFade = 0.5f;

    float values[kParameterCount] = { 0.0f, 0.0f, 0.5f, 0.0f, 1.0f, kNoFade, 0.1f };
    std::int32_t mode = kTime;
    float drift = 0.0f;
    float smoothHz = 0.0f;
    float fade = kNoFade;
    float decayHz = 0.0f;
    std::uint32_t changeCount = 0;
    std::uint32_t rateChangeCount = 0;
    float noteBeats = 1.0f;
    float rateMs = 1000.0f;
    std::int32_t polarity = kBipolar;

    // Stores a normalised value and what it means; an index outside 0..6 changes nothing.
    void setParameter(int index, float v);
    // The rate's type (division in Sync and Beat-Sync, milliseconds otherwise) for index 2.
    const vqParameterType* getParameterType(int index) const;
    bool isPerNote() const { return mode == kNote; }

    // Note length in beats of a division step 0 ("8/4", 8 beats) … 22 ("1/64"); "1/4" is 1 beat.
    static float divisionBeats(int step);
    static float rateHzForValue(float v) { return kMaxHz * (1.0f - v) * (1.0f - v) * (1.0f - v); }

    static const vqParameterTypeString* modeType();
    static const vqParameterTypeString* polarityType();
    static const vqParameterTypePlimsyLFOFade* fadeType();
    static const vqParameterTypeString* divisionType();
    static const vqParameterTypeExp* timeType();
};

struct RandomModulatorState {
    // A smoother faster than this runs unsmoothed; a decay slower than kStillDecayHz holds.
    static constexpr float kUnsmoothedAboveHz = 49.0f;
    static constexpr float kSmootherFloorHz = 0.1f;
    static constexpr float kStillDecayHz = 0.1f;
    // Drift multiplier: pulled toward 1 by this share per step, and held within the limits.
    static constexpr float kDriftKeep = 0.75f;
    static constexpr float kDriftMin = 0.02f;
    static constexpr float kDriftMax = 50.0f;

    const RandomModulator* settings = nullptr;
    float phase = 0.0f;
    float phaseInc = 0.0f;
    float tickRate = 1.0f;
    float beatsPerTick = 0.0f;
    float value = 0.0f;
    float lastRandom = 0.0f;
    float held = 0.0f;
    float smoothHz = 0.0f;
    float tickPeriod = 1.0f;
    float smoothCoef = 1.0f;
    float decayMul = 1.0f;
    float decayHz = 0.0f;
    ModulatorFade fade;
    float driftMul = 1.0f;
    float beatLengthMul = 1.0f;
    float stepBeats = 1.0f;
    std::uint32_t rateChangeCount = 0;
    std::int32_t mode = RandomModulator::kTime;
    std::uint8_t noFade = 0;
    float rateMod = 1.0f;

    // Resets the state to follow `source` at `rate` ticks per second; answers the first output.
    float start(const RandomModulator* source, bool withoutFade, float rate, float tempo);
    // One control tick at the song position (beats) and tempo (BPM).
    float tick(double positionBeats, float tempo);
    float output() const { return fade.level * value; }
    float copyFrom(const RandomModulatorState& other);
    void setRateModulation(float m);

private:
    void draw();
    void applyDrift(float r, float depth);
    void takeSmoother();
    void takeDecay();
};

static_assert(std::is_trivially_copyable_v<RandomModulatorState>, "voices copy random states whole");

} // namespace Ysk::Z5M
