#pragma once
// The library's large stereo room reverb: input width, pre-delay, early reflections from fifteen
// room patterns, a dense four-cascade tail, an equaliser and a compressor on the wet signal and a
// dry/wet mix, with peak meters. Created by the patch host's part factory and driven on its audio
// thread; idle (the loop normalisation) and the meter reads may run on another thread.

#include "dsp/base/Z5Effect.h"
#include "dsp/blocks/FadingEffectSlot.h"
#include "dsp/blocks/InstanceDescriptors.h"
#include "dsp/blocks/smoothing/LinearGlide.h"
#include "dsp/effects/reverbs/engines/AlgorithmicTailNetwork.h"
#include "dsp/effects/reverbs/engines/EarlyReflectionEngine.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace Ysk::Z5M {

class Compressor;
class DoubleVibrato;
class FourBandEQ;

class AlgorithmicReverb : public Z5Effect {
public:
    enum Parameter {
        kPreDelay = 0, kSync, kInputWidth, kERInputDry, kERInputPreDel, kERType, kERScale, kInputDry, kInputPreDel,
        kInputER, kSize, kDecay, kTailDistance, kTailDensity, kLowDamping, kEarlyDamping, kLateDamping, kModOn,
        kModDepth, kModRate, kTailMix, kWidth, kMix, kEQOn, kFirstEQ, kLastEQ = kFirstEQ + 11, kCompOn,
        kCompThreshold, kCompOutput, kFirstUnit
    };
    static constexpr int kNumParameters = 51;
    static constexpr int kNumVisible = 39;
    static constexpr int kSizes = 9;
    static constexpr float kSpeedOfSound = 343.2f;
    static constexpr float kPreDelayRingSeconds = 1.01f;
    static constexpr float kPreDelayFadeSeconds = 0.01f;
    static constexpr std::uint32_t kEqCurveId = fourCharCode("eqcv");
    static constexpr std::uint32_t kReductionMeterId = fourCharCode("rmet");
    static constexpr std::uint32_t kInputMeterLeftId = fourCharCode("imtl");
    static constexpr std::uint32_t kInputMeterRightId = fourCharCode("imtr");
    static constexpr std::uint32_t kOutputMeterLeftId = fourCharCode("omtl");
    static constexpr std::uint32_t kOutputMeterRightId = fourCharCode("omtr");

    AlgorithmicReverb(vqDSP_Parent* parent, vqStreamInfo* info);
    ~AlgorithmicReverb() override;

    bool hasData(std::uint32_t id) override;
    void* getData(std::uint32_t id, std::int64_t* size) override;
    bool prepare(vqStreamInfo* info) override;
    void tempoChanged(std::uint32_t changes, double positionJump) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;
    // Recomputes the loop normalisation after a damping change and hands it to process.
    void idle() override;
    void setParameter(int index, float value) override;
    bool isParameterInfoDynamic(int index) override { return index == kPreDelay; }

    // What tests and benchmarks look at.
    std::int32_t getPreDelayTarget() const { return preDelayTarget; }
    std::int32_t getPreDelayLength() const { return preDelayLength; }
    float getDryGainTarget() const { return gains[kDryGain].target; }
    float getWetGainTarget() const { return gains[kWetGain].target; }
    float getErLevelTarget() const { return gains[kErLevel].target; }
    float getTailLevelTarget() const { return gains[kTailLevel].target; }
    float getSizeFactor() const { return sizeFactor; }
    std::int64_t getPreparedBlock() const { return preparedBlock; }
    const AlgorithmicTailNetwork& getTail() const { return tail; }
    const Compressor& getCompressor() const { return *compressor; }
    const DoubleVibrato& getVibrato(int k) const { return k == 0 ? *vibratoA : *vibratoB; }
    float getModulationMix() const { return gains[kModulationMix].current; }
    // The normalisation idle last handed over (taken by process at its next block).
    float getPendingNormalisation() const { return pendingNormalisation.load(std::memory_order_acquire); }

private:
    enum Gain {
        kInputWidthGain = 0, kErDirectGain, kErPreDelayGain, kTailDirectGain, kTailPreDelayGain, kTailErGain,
        kErLevel, kTailLevel, kOutputWidth, kDryGain, kWetGain, kModulationMix, kGainCount
    };

    void processPiece(float** in, float** out, std::int64_t n, std::int64_t offset);
    void applySize(float v);
    void updatePreDelayTarget();
    void dampingChanged();
    // The tail network's loop normalisation for the current cut and damping frequencies at rate,
    // handed over to the next block start; answers it.
    float updateLoopNormalisation(float rate);
    static void raisePeak(std::atomic<float>& peak, float value);
    float readMeter(std::atomic<float>& peak, int slot);

    EarlyReflectionEngine reflections;
    AlgorithmicTailNetwork tail;
    std::unique_ptr<FourBandEQ> eq;
    std::unique_ptr<Compressor> compressor;
    std::unique_ptr<DoubleVibrato> vibratoA, vibratoB;
    FadingEffectSlot eqSlot, compressorSlot;
    std::vector<float> slotScratch[2];
    std::vector<float> widened[2], delayed[2], wet[2];
    std::vector<float> preDelayLine[2];
    std::int32_t preDelayLength = 0, preDelayWrite = 0;
    std::int32_t preDelayNew = 0, preDelayOld = 0, preDelayTarget = 0;
    float preDelayFade = 0.0f, preDelayFadeStep = 0.0f;
    bool syncOn = false;
    LinearGlide gains[kGainCount];
    float sizeFactor = 1.2f;
    bool lengthsChanged = false;
    std::int64_t preparedBlock = 0;

    // Damping settings as plain frequencies, written by setParameter and read by idle.
    std::atomic<float> lowCutHz{ 100.0f }, highCutHz{ 30000.0f }, lateDampingHz{ 30000.0f };
    std::atomic<bool> dampingPending{ false };
    // The normalisation idle computed, taken by process at a block start.
    std::atomic<float> pendingNormalisation{ 1.0f };
    std::atomic<bool> eqCurveChanged{ true };
    std::atomic<float> inputPeak[2], outputPeak[2];
    float meterValues[4] = {};
    InstanceDescriptors descriptors;
};

} // namespace Ysk::Z5M
