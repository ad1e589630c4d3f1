#pragma once
// Platter stop and backspin of the patch host: records its input without pause into an
// 18.5-second 16-bit ring and, when switched on, plays it back from that moment at a speed that
// falls to a halt over a number of beats (Stop) or first swings backwards (Backspin), through a
// rumble high-pass and a 5 ms crossfade from the dry input. The patch's audio thread; its
// descriptors may be read from any thread.

#include "dsp/base/Z5Effect.h"
#include "dsp/filters/sections/Biquad.h"
#include "dsp/blocks/InstanceDescriptors.h"
#include "dsp/effects/patch-parts/SongTiming.h"

#include <cstdint>
#include <memory>

namespace Ysk::Z5M {

class DJPlatter : public Z5Effect {
public:
    enum Parameter { kOn = 0, kMode, kBeats, kSpinup, kCurve, kStartSpeed, kHighpass };
    enum Mode { kBackspin = 0, kStop = 1 };
    static constexpr int kNumVisible = 4;
    static constexpr int kNumParameters = 7;
    static constexpr float kRingSeconds = 18.5f;
    static constexpr float kRingScale = 3276.8f; // full scale ±10
    static constexpr float kRingLimit = 32767.0f;
    static constexpr float kEngageSeconds = 0.005f;
    static constexpr float kSmoothingHz = 100.0f;
    static constexpr float kBackspinCurve = 0.6667f;
    static constexpr float kStopCurve = 0.3333f;
    static constexpr float kSnap = 1e-6f;

    // The 16-bit value stored for x: x × kRingScale, saturated to ±kRingLimit (0 for NaN).
    static std::int16_t toRing(float x);

    DJPlatter(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    void tempoChanged(std::uint32_t changes, double positionJump) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;
    void setParameter(int index, float value) override;
    bool isParameterInfoDynamic(int index) override { return index == kBeats || index == kStartSpeed; }

    static const vqParameterTypeString* typeMode();
    static const vqParameterTypeString* typeBeats();
    static const vqParameterTypeString* typeBeatsStop();
    static const vqParameterTypeString* typeSpinup();
    static const vqParameterTypeFloat* typeStartSpeed();
    static const vqParameterTypeString* typeNoStartSpeed();
    static const vqParameterTypeFloat* typeHighpass();

    int getMode() const { return mode; }
    float getEngaged() const { return engaged; }
    float getSmoothedSpeed() const { return smoothedSpeed; }
    float getSpeedTarget() const { return speedTarget; }
    float getStopProgress() const { return stopProgress; }
    float getCurveExponent() const { return curveExponent; }
    double getReadPosition() const { return readPosition; }
    std::int32_t getRingLength() const { return ringLength; }
    std::int32_t getWriteIndex() const { return writeIndex; }
    // Sets the read position directly (tests of the wrap at the ring's ends).
    void setReadPosition(double position) { readPosition = position; }

private:
    void updateStopIncrement();
    bool quiet() const;

    InstanceDescriptors descriptors;
    SongTiming timing;
    std::unique_ptr<std::int16_t[]> ringLeft;
    std::unique_ptr<std::int16_t[]> ringRight;
    std::int32_t ringLength = 0;
    std::int32_t writeIndex = 0;
    double readPosition = 0.0;
    float engaged = 0.0f;
    float slope = 0.0f;
    float slopeMagnitude = 0.0f;
    bool on = false;
    bool startRequest = false;
    int mode = kBackspin;
    int beatStep = 3;
    float stopIncrement = 0.0f;
    float stopProgress = 0.0f;
    float curveExponent = 1.0f;
    float startSpeed = 2.0f;
    float spinTime = 0.7f;
    float spinDecrement = 0.0f;
    float speedTarget = 1.0f;
    float smoothedSpeed = 1.0f;
    float baseSpeed = 1.0f;
    bool spinPhase = false;
    float spinSpeed = 1.0f;
    float gainTarget = 1.0f;
    float smoothedGain = 1.0f;
    float cutoff = 50.0f;
    Biquad highpass;
    float c100 = 0.0f;
};

} // namespace Ysk::Z5M
