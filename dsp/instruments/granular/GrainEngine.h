#pragma once
// One voice's grain cloud: a scheduler that starts grains at the interval across spans and
// blocks, up to 127 grains in a fixed array (swap removal), each a window-shaped read of the
// shared sample; in Oscillator mode grains restart in place at every window wrap. Owned by the
// voice; audio thread only.

#include "dsp/instruments/granular/GranularSampleBuffer.h"

#include <cstdint>

namespace Ysk::Z5M::Granular {

class GranularVoice;

struct Grain {
    float windowPhase = 0.0f;
    float windowIncrement = 0.0f;
    float readPosition = 0.0f;
    float startPosition = 0.0f;
    float rate = 1.0f;
    float leftGain = 0.0f;
    float rightGain = 0.0f;
    std::int32_t samplesLeft = 0;
    bool oscillatorMode = false;
};

class GrainEngine {
public:
    static constexpr int kMaxGrains = 127;
    static constexpr int kWindowSize = 1024;
    static constexpr float kWindowLength = 1024.0f;
    static constexpr int kMaxPrefill = 16;
    static constexpr std::int32_t kFullWait = 64;     // extra wait when every grain is live
    static constexpr std::int32_t kOscillatorTail = 16;
    static constexpr int kOscillatorReach = 1040;     // frames an oscillator grain may read past its start
    static constexpr float kMaxRate = 64.0f;
    static constexpr std::int32_t kNever = -1;

    // Note start: the first grain, and with steadyState the staggered ones before it.
    void start(GranularVoice* owner, const GranularSampleBuffer* source, bool steadyState);
    // Adds numFrames samples of every grain into left and right (scheduler included).
    void renderMono(float* left, float* right, std::int64_t numFrames) { run<1>(left, right, numFrames); }
    void renderStereo(float* left, float* right, std::int64_t numFrames) { run<2>(left, right, numFrames); }

    // Fills a grain record; samples to the next grain, or kNever in Oscillator mode.
    std::int32_t spawnGrain(Grain& grain) const;
    float grainRate() const;
    // Grain length and interval of Classic mode in samples (each at least 1).
    void classicSpacing(std::int32_t& length, std::int32_t& interval) const;

    const GranularSampleBuffer* getSample() const { return sample; }
    int getGrainCount() const { return grainCount; }
    const Grain& getGrain(int i) const { return grains[i]; }
    std::int32_t getCountdown() const { return countdown; }
    void setPitchFactor(float f) { pitchFactor = f; }
    // Drops the sample (note end).
    void clear();

private:
    template <int Channels>
    void run(float* left, float* right, std::int64_t numFrames);
    template <int Channels>
    bool renderGrain(Grain& g, const float* window, float* left, float* right, std::int64_t n) const;

    const GranularSampleBuffer* sample = nullptr;
    GranularVoice* voice = nullptr;
    Grain grains[kMaxGrains];
    int grainCount = 0;
    std::int32_t countdown = kNever;
    float pitchFactor = 1.0f;
};

} // namespace Ysk::Z5M::Granular
