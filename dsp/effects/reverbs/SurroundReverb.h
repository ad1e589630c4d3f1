#pragma once
// Five-channel room reverb: a ring-neighbour input width feeds five-channel early reflections
// and a five-line tank, crossfaded, high-cut per channel and widened front and rear. Created by
// the patch host by its type name and driven on its audio thread; buffers grow in prepare only.

#include "dsp/base/Z5Effect.h"
#include "dsp/effects/reverbs/RoomReverbLaws.h"
#include "dsp/effects/reverbs/engines/SurroundEarlyReflectionEngine.h"
#include "dsp/effects/reverbs/engines/SurroundReverbTank.h"

#include <cstdint>
#include <vector>

namespace Ysk::Z5M {

class SurroundReverb : public Z5Effect {
public:
    enum Parameter {
        kPreDelay = 0, kERGain, kRoomSize, kTimeMain, kTimeHigh, kFreqHigh, kHighCut, kMix, kInWidth, kERType,
        kERSpread, kReverbDelay, kDensity, kAmbience, kTimeLow, kFreqLow, kOutWidth
    };
    static constexpr int kNumParameters = 17;
    static constexpr int kNumVisible = 8;
    static constexpr int kChannels = 5;
    // Reads and writes all five channels whatever the stream record says: an owner hands five.
    static constexpr int kFixedOutputChannels = kChannels;
    // The input and output channel of each engine channel.
    static constexpr int kEngineOrder[kChannels] = { 0, 1, 4, 2, 3 };
    // Output level compensation L = 1.4125 − 0.7046 v of the widened side channels.
    static constexpr float kLevelAtNarrowest = 1.4125f;
    static constexpr float kLevelSlope = 0.7046f;
    static constexpr float kAllShareScale = 0.2f;

    class vqParameterTypeW5RevT : public RoomReverbLaws::vqParameterTypeReverbTime {};
    static const vqParameterTypeW5RevT* typeReverbTime();
    static const vqParameterTypeString* typeRoomTypes();

    // Input width gains: own channel a, the two ring neighbours b, every channel c.
    struct InputWidth {
        float own = 1.0f;
        float neighbours = 0.0f;
        float all = 0.0f;
    };

    SurroundReverb(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    void setParameter(int index, float value) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;
    // 'Z5zz' caps the tank's decay without touching the stored values; other ids answer false.
    bool setData(std::uint32_t id, const void* data, std::int64_t size) override;

    // The width stage's x of each input channel (before the engine's half-sum is added).
    void widenInputs(const float (&inputs)[kChannels], float (&x)[kChannels]) const;
    bool hasPendingChange() const;

    InputWidth getInputWidth() const { return inputWidth; }
    RoomReverbLaws::Width getOutputWidth() const { return outputWidth; }
    float getOutputLevel() const { return outputLevel; }
    const SurroundReverbTank& tank() const { return fdn; }

private:
    void processPiece(float** in, float** out, std::int64_t n, std::int64_t offset);

    std::vector<float> feeds[kChannels];
    std::vector<float> reflections[kChannels];
    std::int64_t preparedBlock = 0;
    SurroundEarlyReflectionEngine engine;
    SurroundReverbTank fdn;
    float highCutInput[kChannels] = {};
    float highCutOutput[kChannels] = {};
    RoomReverbLaws::HighCut highCut;
    float dryTarget = 1.0f, wetTarget = 0.0f, reflectionsTarget = 1.0f, tailTarget = 1.0f;
    float dryGain = 1.0f, wetGain = 0.0f, reflectionsGain = 1.0f, tailGain = 1.0f;
    InputWidth inputWidth;
    RoomReverbLaws::Width outputWidth;
    float outputLevel = 1.0f;
};

} // namespace Ysk::Z5M
