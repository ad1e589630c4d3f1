#pragma once
// Per-channel saturating multimode filter on the "DCF" or "VCF" core, in 23 responses with six
// saturation types. A change of core, response or saturation fades out over 30 ms, is applied
// in silence (by idle, or by the next block when idle has not come) and fades back in.
// process and processFrame run on the owner's audio thread; idle may run on another thread
// and claims the hand-over by one atomic state exchange, so exactly one side applies it.

#include "dsp/base/Z5Effect.h"
#include "dsp/filters/analog/FilterCoreA.h"
#include "dsp/filters/analog/FilterCoreB.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace Ysk::Z5M {

class SaturationFilter : public Z5Effect {
public:
    enum Parameter { kFilterType = 0, kFilterAlgorithm, kDistortionMode, kDistortionGain, kCutoff, kResonance, kOutput };
    enum FadeState { kRunning = 0, kFadingOut, kFadedOut, kWaiting, kApplied, kFadingIn, kApplying };
    static constexpr int kNumParameters = 7;
    static constexpr int kNumModes = 23;
    static constexpr int kNumSaturations = 6;
    static constexpr float kFadeSeconds = 0.03f;

    SaturationFilter(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    void setParameter(int index, float value) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;
    void processFrame(float* in, float* out) override;
    void idle() override;

    static const vqParameterTypeString* typeModes();
    static const vqParameterTypeString* typeCores();
    static const vqParameterTypeString* typeSaturations();

    int getFadeState() const { return fadeState.load(std::memory_order_acquire); }
    float getFade() const { return fade; }
    int getChannelCapacity() const { return channelCapacity; }
    int getAppliedMode() const { return appliedMode; }
    int getAppliedCore() const { return appliedCore; }
    int getAppliedSaturation() const { return appliedSaturation; }

private:
    // Applies the requested core, mode and type to every channel's cores.
    void applySetting();
    // From kWaiting to kApplied when this caller wins the exchange.
    bool claimAndApply();

    bool dirty = false;
    bool gliding = false;
    float outputTarget = 1.0f, output = 1.0f, outputStep = 0.0f;
    std::atomic<int> requestedCore{ 0 };
    std::atomic<int> requestedMode{ 0 };
    std::atomic<int> requestedSaturation{ 0 };
    int appliedCore = 0, appliedMode = 0, appliedSaturation = 0;
    float driveTarget = 0.0f, drive = 0.0f, driveStep = 0.0f;
    float cutoffArgument = 1.0f;
    // The rate the cutoff argument was computed at; 0 while it keeps its constructed value.
    float cutoffRate = 0.0f;
    float resonance = 0.1f;
    int channelCapacity = 2;
    int channels = 2;
    std::atomic<int> fadeState{ kRunning };
    float fade = 1.0f, fadeStep = 0.0f;
    std::unique_ptr<FilterCoreA[]> coresA;
    std::unique_ptr<FilterCoreB[]> coresB;
};

} // namespace Ysk::Z5M
