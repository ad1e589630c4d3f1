#pragma once
// One parametric equaliser section (seven shapes) whose coefficient changes are ramped over
// about 20 ms, plus the magnitude query for curve displays. Owned by value by the equaliser,
// clipper and half-speed effects; setup, processing and the query run on their audio thread.

#include <cstdint>

namespace Ysk::Z5M {

class EQBand {
public:
    enum Type : std::int64_t {
        kFirstOrderLowpass = 0,
        kFirstOrderHighpass = 1,
        kLowpass = 2,
        kHighpass = 3,
        kPeaking = 4,
        kLowShelf = 5,
        kHighShelf = 6,
        kNone = 7,
    };

    static constexpr float kMinSampleRate = 32000.0f;
    static constexpr float kDefaultSampleRate = 44100.0f;
    // Ramp speed × sample rate: r runs from 1 towards kRampFloor and stops at 0 after ln 6 / 89.37601 s.
    static constexpr float kRampRate = 89.37601f;
    static constexpr float kRampFloor = -0.2f;
    static constexpr float kMinFrequency = 0.0001f;
    static constexpr float kMaxFrequency = 0.999f;
    static constexpr float kMinDamping = 0.0004f;
    static constexpr float kMaxDamping = 5.0f;
    static constexpr float kMaxGainDb = 48.0f;
    static constexpr float kZeroGainDb = 0.1f;
    // The response query halves the frequencies at or below this rate.
    static constexpr float kHalvingRateLimit = 96000.0f;
    static constexpr double kStateFlush = 1e-15;
    static constexpr int kChannels = 5;
    // Steady sections that processStereoChain runs in one pass, and the frames of its stereo
    // scratch (on the stack).
    static constexpr int kMaxChainRun = 8;
    static constexpr int kChainFrames = 128;

    EQBand() { prepare(kDefaultSampleRate); }

    void prepare(float sampleRate);
    void setup(int type, bool enabled, float f, float d, float gainDb);
    // Writes n + 1 magnitudes for x[0..n] (fractions of Nyquist); nothing while inactive.
    void getMagnitudes(const float* x, float* magnitudeOut, int n) const;
    // The band loop of one block over a stereo pair (channels 0 and 1), in place.
    void processStereo(float* left, float* right, int numFrames);
    // The same loop over five channels in place; channel c uses state words 2c and 2c + 1 and all
    // five share the coefficients.
    void processFiveChannels(float* const* channels, int numFrames);
    // The sections bands[0..count) one after another over a stereo pair in place, rendering what
    // processStereo on each in turn renders, bit for bit; consecutive steady sections share one
    // pass over the block, whose recursions overlap instead of waiting on each other.
    static void processStereoChain(EQBand* const* bands, int count, float* left, float* right, int numFrames);

    void setSmooth(bool smooth) { smoothFlag = smooth ? 1 : 0; }
    void setHold(bool hold) { holdFlag = hold ? 1 : 0; }

    bool isActive() const { return active != 0; }
    bool isActiveTarget() const { return activeTarget != 0; }
    bool isRamping() const { return ramping != 0; }
    // A set-up whose glide the next call starts.
    bool hasPendingChange() const { return changeCounter != lastSeenCounter; }
    float getSampleRate() const { return sampleRate; }
    float getFrequency() const { return frequency; }
    float getDamping() const { return damping; }
    float getGainDb() const { return gainDb; }
    // The five coefficients in use: b0, b1, b2, a1, a2 (a1, a2 with the added sign).
    const float* getCoefficients() const { return coefficients; }
    const double* getState() const { return state; }

private:
    void startRampIfChanged();
    void finishRamp();
    void flushState();
    template <int NumChannels>
    void processChannels(float* const* channels, int numFrames);
    // Active and not gliding: the block runs on fixed coefficients.
    bool isSteady() const { return active != 0 && ramping == 0; }
    // What a steady section does after its block's loop.
    void endSteadyBlock()
    {
        startRampIfChanged();
        flushState();
    }
    template <int Count>
    static void runSteadyStereo(EQBand* const* bands, float* left, float* right, int numFrames);

    double state[2 * kChannels] = {};
    float coefficients[5] = {};
    float rampStart[5] = {};
    float rampDelta[5] = {};
    float targets[5] = {};
    std::uint8_t active = 0;
    std::uint8_t activeAtRampStart = 0;
    std::uint8_t activeTarget = 0;
    std::uint8_t ramping = 0;
    std::uint64_t changeCounter = 0;
    std::uint64_t lastSeenCounter = 0;
    float rampAmount = 0.0f;
    float rampCoefficient = 0.0f;
    float rampFloor = kRampFloor;
    std::uint8_t holdFlag = 0;
    std::uint8_t smoothFlag = 1;
    float sampleRate = kDefaultSampleRate;
    float frequency = 0.5f;
    float damping = 1.0f;
    float gainDb = 0.0f;
    std::int64_t type = kNone;
};

} // namespace Ysk::Z5M
