#pragma once
// Stereo soft clipper with "Tanh", "Sine" and "Parabolic" curves applied as a gain, optional
// anti-derivative anti-aliasing, stereo link, release smoothing of the clip gain, a peak limiter
// at full scale and a dry/wet mix; answers five meters. Processing on the owner's audio thread;
// the meters may be read on any thread.

#include "dsp/base/Z5Effect.h"
#include "dsp/filters/sections/Biquad.h"
#include "dsp/effects/dynamics/DynamicsMeters.h"

#include <atomic>
#include <cstdint>

namespace Ysk::Z5M {

class SoftClipper : public Z5Effect {
public:
    enum Parameter {
        kDrive = 0, kCurve, kPostGain, kMix, kOutLevel, kAntiAliasing, kStereoLink, kReleaseMode, kReleaseTime,
        kTruePeakLimit
    };
    enum Curve { kTanh = 0, kSine, kParabolic };
    static constexpr int kNumParameters = 10;
    static constexpr float kInterSampleFactor = 1.04976e-3f;
    static constexpr float kShelfHz = 18000.0f;
    static constexpr float kShelfA = 2.5704f; // 10^0.41
    static constexpr float kShelfQ = 0.5f;

    SoftClipper(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    void setParameter(int index, float value) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;
    void* getData(std::uint32_t id, std::int64_t* size) override;

    // Updates both channels' clip gains for the driven inputs.
    void clipFrame(float left, float right);

    // The curve f and the gain f(x)/x of a curve (1/scale at 0).
    static float curveValue(int curve, float x);
    static float curveScale(int curve);

    float getClipGain(int channel) const { return clipGain[channel]; }
    float getLimiterGain() const { return limiterGain; }
    // The wet sample of the last frame before the post level, mix and out level.
    float getLastWet(int channel) const { return lastWet[channel]; }

private:
    float gainOf(int channel, float x);
    float plainGain(float x) const;

    bool releaseMode = false;
    bool antiAliasing = false;
    bool stereoLink = false;
    bool truePeak = false;
    bool antiAliasingReset = false;
    int curve = kTanh;
    float scale = 0.5f;
    float driveTarget = 1.0f, drive = 1.0f;
    float outLevelTarget = 1.0f, outLevel = 1.0f;
    float postTarget = 1.0f, post = 1.0f;
    float wetTarget = 1.0f, wet = 1.0f;
    float dryTarget = 0.0f, dry = 0.0f;
    float releaseCoefficient = 0.0f;
    float clipGain[2] = { 1.0f, 1.0f };
    float releaseTracker[2] = { 1.0f, 1.0f };
    float curveHistory[2] = {};
    float previousInput[2] = {};   // the previous filtered input, for the half-sample average
    float previousDriven[2] = {};  // the previous filtered input, for the release-mode gain
    float limiterGain = 1.0f;
    float limiterRelease = 0.0f;
    float history1[2] = {};
    float history2[2] = {};
    float lastWet[2] = {};
    Biquad shelf;
    PeakHold inputPeaks[2];
    PeakHold outputPeaks[2];
    std::atomic<float> reduction{ 1.0f };
    float answers[5] = {};
};

} // namespace Ysk::Z5M
