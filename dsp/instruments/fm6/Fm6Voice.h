#pragma once
// One sounding FM6 note, kept in a block of the patch's voice pool after the Z5Voice header:
// four operators with their FM matrix, shaping and smoothing, six envelopes, its own LFOs,
// ramps and modulation arrays, glide, pans and the two bus filters. Built whole when the voice
// starts (a block holds whatever its last user left); run by the engine on the audio thread.

#include "dsp/blocks/SamplePlayback.h"
#include "dsp/host/Z5MidiEvent.h"
#include "dsp/instruments/base/voice-managed/PooledVoiceState.h"
#include "dsp/instruments/fm6/Fm6Envelope.h"
#include "dsp/instruments/fm6/Fm6Filter.h"
#include "dsp/instruments/fm6/Fm6Modulation.h"

#include <cstdint>

namespace Ysk::Z5M::FM6 {

struct Fm6Voice {
    static constexpr int kOperators = kFm6Operators;
    static constexpr int kBuses = 3;
    static constexpr int kFilteredBuses = 2;
    // Voice states beside the pool's kStarted (4): held by the pedal, released, killed.
    static constexpr std::int32_t kPedalState = 2;
    static constexpr std::int32_t kReleasedState = 1;
    static constexpr std::int32_t kKilledState = 0;
    static constexpr float kActiveFloor = 1e-8f;

    std::int32_t key = 0;
    std::int32_t velocity = 0;
    std::int32_t startDelay = 0;
    // A start waiting for its sample inside a block: countdown, message, full start or retune.
    std::int32_t pendingCountdown = -1;
    Z5MidiEvent pendingMessage;
    bool pendingRestart = false;
    bool eventQueued = false;

    Fm6ModArrays mod;

    float baseFrequency[kOperators] = {};
    float phase[kOperators] = {};
    float increment[kOperators] = {};
    float incrementTarget[kOperators] = {};
    float level[kOperators] = {};
    float levelTarget[kOperators] = {};
    float mix[kBuses][kOperators] = {};
    float mixTarget[kBuses][kOperators] = {};
    float pulseWidth[kOperators] = {};
    float pulseWidthTarget[kOperators] = {};
    float formant[kOperators] = {};
    float formantTarget[kOperators] = {};
    // column[j][k]: how much operator j modulates operator k (the diagonal is feedback).
    float column[kOperators][kOperators] = {};
    float shaping[kOperators] = {};
    float filtering[kOperators] = {};
    float fmInput[kOperators] = {};
    float enveloped[kOperators] = {};
    float enabled[kOperators] = {};

    Fm6Envelope envelopes[kFm6Envelopes] = {};
    Fm6Lfo lfos[kFm6Lfos];
    Fm6Ramp ramps[2];

    float glide = 1.0f;
    float glideTarget = 1.0f;
    float glideIncrement = 0.0f;
    std::int64_t glideCount = -1;

    float fmScaling = 0.5f;
    float fmScalingTarget = 0.5f;

    float panLeft[kBuses] = {};
    float panRight[kBuses] = {};
    float panLeftTarget[kBuses] = {};
    float panRightTarget[kBuses] = {};

    // The attack-sample layer: its cursor (holding a reference while it plays), level ramp and
    // velocity low-pass.
    SamplePlayback attack;
    float attackSemitones = 0.0f;
    float attackLevel = 0.0f;
    float attackTarget = 0.0f;
    float attackIncrement = 0.0f;
    std::int64_t attackCount = -1;
    float attackState = 0.0f;
    float attackK = 0.0f;
    float attackGain = 1.0f;

    Fm6Filter filters[kFilteredBuses];
    bool filterOn[kFilteredBuses] = {};

    std::int64_t controlCountdown = 64;
    // The voice's own contribution at the last sample rendered.
    float lastLeft = 0.0f;
    float lastRight = 0.0f;
};

using Fm6VoiceState = PooledVoiceState<Fm6Voice>;

} // namespace Ysk::Z5M::FM6
