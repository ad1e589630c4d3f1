#pragma once
// The drum voice's grain noise: band-limited stereo noise from one of three band sets (twelve
// bands each), a band position that sweeps, grains (a fixed count of bursts, or a randomised
// stream) and up to three resonant filters in six arrangements, with an anti-boost that holds
// the peak at 1. A block of mapped values per section (the instrument's, read by its voices) and
// a per-voice state.

#include "dsp/base/math/RandomGenerators.h"
#include "dsp/instruments/drum/DrumLadderFilter.h"
#include "dsp/instruments/drum/DrumNoiseSet.h"

#include <cstdint>

namespace Ysk::Z5M {

struct DrumGrainBlock {
    enum Mode : std::int32_t { kCount = 0, kEnvRandom = 1, kEnvelope = 2 };
    enum Bandpass : std::int32_t { kLowHighResoLow = 0, kLowHighResoHigh, kSixLowHigh, kClap, kTwoBandpass, kBandpassMix };

    float level = 0.125f;
    float width = 1.0f;
    float holdTime = 0.125f;
    float decay = 1.0f;
    float centre = 0.6f;
    float span = 0.8f;
    float bandMix = 1.0f;
    float clapCutoff = 0.9f;
    float resonance = 0.0f;
    float filterDecay = 0.4f;
    float filterDepth = 0.0f;
    float smoothing = 1.0f;
    float grainDecay = 0.5f;
    float grainRate = 1000.0f;
    float variation = 0.5f;
    float rateDepth = 0.0f;
    std::int32_t count = 1;
    float rateCoefficient = 0.0f;
    float countStepSource = 0.15f;
    float bandPosition = 1.0f;
    float sweepDepth = 0.0f;
    float sweepMultiplier = 1.0f;
    float rateFactor = 1.0f;
    float antiBoost = 600.0f;
    float spikeParameter = 0.5f;
    float spike = 1.0f;
    float compensation = 1.0f;
    float spikeCoefficient = 1.0f;
    float fadeInMs = 0.0f;
    std::int32_t bandSet = 0;
    float startMs = 0.0f;
    std::int32_t bandpass = kLowHighResoLow;
    float gain = 1.0f;
    std::int32_t mode = kEnvRandom;

    // Maps a row of the section counted from its on row (1 = level .. 29 = mode); `plain` is the
    // row's plain value (its list step for the list rows).
    void set(int row, float v, float plain, float sampleRate);
};

struct DrumGrainState {
    static constexpr int kBands = 12;
    static constexpr int kCoefficientInterval = 8;
    static constexpr float kSilent = 1.0e-6f;
    static constexpr float kReadRate = 44100.0f;

    // The instrument's block (it outlives its voices) and the band set's twelve bands.
    const DrumGrainBlock* block = nullptr;
    float samplePeriod = 1.0f / 44100.0f;
    const DrumNoiseSet::Data* bands = nullptr;
    std::int32_t frames = 0;
    float position = 0.0f, rate = 0.0f, end = 0.0f;
    std::uint8_t loop = 0, finished = 1, topOnly = 0, leftOnly = 0;
    float dither = 1.0e-8f;
    float sweep = 0.0f, band = 0.0f;
    // Scheduler.
    float envelope = 1.0f, smoothed = 0.0f, decayMultiplier = 1.0f;
    float baseRate = 0.0f, currentRate = 0.0f, rateFactor = 1.0f, phase = 0.0f, decayParameter = 0.0f;
    std::int32_t fired = 1, count = 1;
    float countStep = 0.0f;
    std::uint8_t lastGrain = 0, done = 0;
    FastNoise16 noise;
    DrumLadderFilter filter[3];
    std::int32_t filters = 1;
    float antiBoost = 600.0f;
    float spikeValue = 1.0f;
    float fadeIn = 0.0f, fadeInStep = 1.0f;
    float outputGain = 0.0f;
    std::int32_t counter = 0;

    // Starts on the band set (silent when the set is not one of the three loaded).
    void start(const DrumGrainBlock& b, float period, const DrumNoiseSet* set);
    void tick(float& left, float& right);
    bool isFinished() const { return done != 0; }

private:
    void readBands(float& left, float& right);
};

} // namespace Ysk::Z5M
