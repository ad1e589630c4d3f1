#pragma once
// The drum voice's metal section: three decaying partials in two groups (the first after an
// optional flam), frequency-modulated by a noise that follows the first partial, a hard clip,
// a low-pass run twice per sample and a high-pass. A block of mapped values (the instrument's)
// and a per-voice state; the audio thread.

#include "dsp/instruments/drum/DrumLadderFilter.h"
#include "dsp/instruments/drum/DrumSampleReader.h"

#include <cstdint>

namespace Ysk::Z5M {

struct DrumMetalBlock {
    float frequency[3] = {222.0f, 500.0f, 900.0f};
    float ratio[2] = {2.27f, 4.54f};
    float attackTime = 0.0f;
    float level[3] = {0.26f, 0.31f, 0.49f};
    float decay[3] = {1.0f, 1.0f, 1.0f};
    float clipDrive = 1.06f;
    float lowpass = 0.67f;
    float linearStep = 0.0f;
    float highpass = 0.5f;
    float noiseDepth = 0.0f;
    float fadeInStep = 1.0f;
    float flam = 0.0f;
    float frequencyFactor = 1.0f;

    // Maps a Metal row (233..253); `plain` is the row's plain value.
    void set(int index, float v, float plain, float sampleRate);
};

struct DrumMetalState {
    static constexpr float kStartPhase = 0.75f;
    static constexpr float kEnvelopeFloor = 1.0e-6f;
    static constexpr float kClipScale = 0.25f;
    static constexpr float kOutputGain = 3.0f;

    DrumMetalBlock block;
    float samplePeriod = 1.0f / 44100.0f;
    DrumPitchedSampleReader noise;
    float phase[3] = {};
    float increment[3] = {};
    float envelope[3] = {};
    float attackLevel[2] = {};
    float groupTime[2] = {};
    DrumLadderFilter lowpass;
    DrumLadderFilter highpass;
    float previous = 0.0f;
    float fadeIn = 0.0f, fadeInStep = 1.0f;
    std::uint8_t pastAttack = 0;

    void start(const DrumMetalBlock& b, float period, float pitchFactor, const std::int16_t* noiseData,
               std::int32_t noiseFrames, bool noiseStereo);
    float tick();
};

} // namespace Ysk::Z5M
