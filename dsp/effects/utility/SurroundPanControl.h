#pragma once
// What the surround panners share: the pan law and the five-speaker circle pan, the control
// blocks (64 samples at 44.1 kHz) over which gains ramp linearly, and the rotation LFO, free or
// locked to the song position, with the Rate descriptor that follows Sync. Each panner holds its
// own; the owner's audio thread (the descriptor may be read from any thread).

#include "dsp/base/vqDSP.h"
#include "dsp/base/vqStreamInfo.h"
#include "dsp/base/parameters/vqSteppedTypes.h"
#include "dsp/blocks/InstanceDescriptors.h"

#include <cstdint>

namespace Ysk::Z5M {

class SurroundPanControl {
public:
    static constexpr int kSpeakers = 5;
    static constexpr float kControlSeconds = 0.0014512471f; // 64 samples at 44.1 kHz
    static constexpr float kWeightFloor = 1e-15f;
    static constexpr float kAutoSpeed = 0.5f; // half a turn per unit of phase: a turn a cycle

    // P(x) = 1 − 1.225 x + 0.225 x² below 1, else 0.
    static float panLaw(float x);
    // Five weights for speakers at 0, 0.2 .. 0.8 of the circle; position reduced to its
    // fractional part (a non-finite position counts as 0), gain applied, 1e-15 added to each.
    static void panCircle(double position, float gain, float weights[kSpeakers]);

    static const vqParameterTypeString* typeDivisions();
    static const vqParameterTypeString* typeRearOrder(); // "LR|RL"
    static const vqParameterTypeString* typeAuto();      // "Off|Left|Right"
    // The Auto list's rotation speed: 0, −0.5 or +0.5.
    static float autoSpeed(float value);

    // Construction: the Rate row's two descriptors (Hz, then the division list).
    void addRateVariants(InstanceDescriptors& holder, const vqParameterInfo& rateRow);

    // Control block from the rate, countdown 1, Sync off, phase 1, increment 0.
    void prepare(float sampleRate);
    // Sync or Rate changed (or the tempo): the division's speed and the increment per control block.
    void setRate(bool sync, float rateValue, const vqStreamInfo* info, float sampleRate);
    bool isSynced() const { return synced; }

    // Synced, at the start of a processed block: the phase from the song position. A position
    // that is not finite keeps the previous phase.
    void followSong(const vqStreamInfo* info);
    // A skipped block of `frames` (free-running only).
    void advanceSkipped(std::int64_t frames);
    // Counts one sample down; true when a control block starts (the phase then advances unless held).
    bool tick(bool held);
    void restartCountdown() { countdown = controlBlock; }
    // speed × (phase + 1) + rotate; the phase counts as 1 while Auto is off.
    double rotation(float speed, float rotate) const;

    int getControlBlock() const { return controlBlock; }
    float getInverseControlBlock() const { return inverseControlBlock; }
    double getPhase() const { return phase; }
    double getIncrement() const { return increment; }
    float getCyclesPerBeat() const { return cyclesPerBeat; }

private:
    void wrap();

    int controlBlock = 1;
    float inverseControlBlock = 1.0f;
    int countdown = 1;
    bool synced = false;
    float cyclesPerBeat = 0.0f;
    double phase = 1.0;
    double increment = 0.0;
};

} // namespace Ysk::Z5M
