#pragma once
// The drum voice's membrane: a tuned head of a fundamental and five partials from an inharmonic
// ratio set ("Kettle" or "Conga") that can glide to a harmonic one, a pitch envelope from a
// multiple of the base down to it, a spike, stereo detuning of the partials, two FM modulators
// (one mixable with smoothed noise, the other with a peaked wave), a decaying distortion, a short
// click and an attack ramp. A block of mapped values (the instrument's, one per section) and a
// per-voice state; every phase is wrapped each sample, so any depth or pitch stays in the tables.

#include <cstdint>

namespace Ysk::Z5M {

struct DrumMembraneBlock {
    static constexpr int kPartials = 5;

    float level = 0.125f;
    float baseFrequency = 127.0f;
    float clickTime = 0.0005f;
    float rampTime = 0.0f;
    float spike = 1.0f;
    float compensation = 1.0f;
    float spikeCoefficient = 1.0f;
    float partialLevel = 0.64f;
    float partialDecay = 1.0f;
    float tilt = 0.755f;
    float width = 0.5f;
    std::int32_t ratioSet = 0;
    float harmonize = 0.0f;
    float pitchDepth = 2.05f;
    float pitchCoefficient = 1.0f;
    float fmDepth[2] = {};
    float fmRatio[2] = {1.0f, 1.0f};
    float fmShape[2] = {};
    float fmDecay[2] = {1.0f, 1.0f};
    std::uint8_t fmTrack[2] = {};
    std::uint8_t fm2ToFm1 = 0;
    float drive = 0.0f;
    float driveDecay = 1.0f;
    float holdTime = 0.0f;
    float decay = 1.0f;

    // Maps a row of the section, counted from its on row (1 = level .. 30 = hold); `plain` is
    // the row's plain value through its current type.
    void set(int row, float v, float plain, float sampleRate);
};

struct DrumMembraneState {
    static constexpr int kPartials = DrumMembraneBlock::kPartials;
    static constexpr float kFundamentalStart = 0.75f; // the sine table's +1 peak
    static constexpr float kFmDepthScale = 7.0e-6f;
    static constexpr float kNoiseCeiling = 22000.0f;

    DrumMembraneBlock block;
    float samplePeriod = 1.0f / 44100.0f;
    float baseIncrement = 0.0f, increment = 0.0f;
    float spikeValue = 1.0f;
    float fundamentalPhase = kFundamentalStart, fundamentalAmplitude = 1.0f;
    float leftPhase[kPartials] = {}, rightPhase[kPartials] = {};
    float amplitude[kPartials] = {};
    float detune[kPartials] = {};
    float harmonized = 0.0f;
    float fmPhase[2] = {};
    float smoothedNoise = 0.0f, noiseCoefficient = 0.0f;
    float fmDepth[2] = {};
    float drive = 0.0f;
    float elapsed = 0.0f;
    float ramp = 1.0f, rampStep = 0.0f;
    float outputGain = 0.0f;

    void start(const DrumMembraneBlock& b, float period, float pitchFactor);
    void tick(float& left, float& right);
};

} // namespace Ysk::Z5M
