#pragma once
// The library's stereo room reverb: low cut and input width feed early reflections and a
// four-line tank, crossfaded, high-cut, widened and mixed with the dry signal. Driven like any
// vqDSP on its owner's audio thread; work buffers grow in prepare only.

#include "dsp/base/Z5Effect.h"
#include "dsp/blocks/InstanceDescriptors.h"
#include "dsp/filters/analog/MultichannelSvf.h"
#include "dsp/effects/reverbs/RoomReverbLaws.h"
#include "dsp/effects/reverbs/engines/EarlyReflectionEngine.h"
#include "dsp/effects/reverbs/engines/FdnReverbTank.h"

#include <cstdint>
#include <vector>

namespace Ysk::Z5M {

class StereoReverb : public Z5Effect {
public:
    enum Parameter {
        kLowCut = 0, kPreDelay, kERGain, kRoomSize, kTimeMain, kTimeHigh, kFreqHigh, kHighCut, kMix, kInWidth,
        kERType, kERSpread, kReverbDelay, kDensity, kAmbience, kTimeLow, kFreqLow, kOutWidth
    };
    static constexpr int kNumParameters = 18;
    // setData id that empties the lines at the start of the next block.
    static constexpr std::uint32_t kClearRequest = 19;
    static constexpr float kLowCutOffBelow = 0.001f;
    static constexpr float kLowCutGlide = 0.01f;
    static constexpr float kControlSeconds = 0.001f;

    class vqParameterTypeW2RevT : public RoomReverbLaws::vqParameterTypeReverbTime {};
    static const vqParameterTypeW2RevT* typeReverbTime();
    static const vqParameterTypeString* typeRoomTypes();

    StereoReverb(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    void setParameter(int index, float value) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;
    // 19: clear at the next block; 'PTCC': fully wet, also as this instance's Mix default;
    // 'Z5zz': caps the tank's decay without touching the stored values.
    bool setData(std::uint32_t id, const void* data, std::int64_t size) override;
    // Defaults as this instance's descriptors give them (the Mix default follows 'PTCC').
    void resetToDefaults() override;

    // True while the reflections engine or the tank still has a change to carry out.
    bool hasPendingChange() const;

    const EarlyReflectionEngine& reflections() const { return engine; }
    const FdnReverbTank& tank() const { return fdn; }
    RoomReverbLaws::Width getInputWidth() const { return inputWidth; }
    RoomReverbLaws::Width getOutputWidth() const { return outputWidth; }
    RoomReverbLaws::HighCut getHighCut() const { return highCut; }
    float getLowCutTarget() const { return lowCutTarget; }
    std::int32_t getControlPeriod() const { return controlPeriod; }
    std::int64_t getPreparedBlock() const { return preparedBlock; }

private:
    void processPiece(float** in, float** out, std::int64_t n, std::int64_t offset);
    void clearNow();

    std::vector<float> engineLeft, engineRight, reflectionsLeft, reflectionsRight;
    std::int64_t preparedBlock = 0;
    EarlyReflectionEngine engine;
    FdnReverbTank fdn;
    bool clearRequested = false;
    float highCutPrevious[2][2] = {}; // [side][input, output]
    RoomReverbLaws::HighCut highCut;
    MultichannelSvf lowCut;
    float dryTarget = 1.0f, wetTarget = 0.0f, reflectionsTarget = 1.0f, tailTarget = 1.0f;
    float dryGain = 1.0f, wetGain = 0.0f, reflectionsGain = 1.0f, tailGain = 1.0f;
    RoomReverbLaws::Width inputWidth;
    RoomReverbLaws::Width outputWidth;
    float lowCutTarget = 0.0f, lowCutSmoothed = 0.0f;
    std::int32_t controlCountdown = 1, controlPeriod = 1;
    InstanceDescriptors descriptors;
};

} // namespace Ysk::Z5M
