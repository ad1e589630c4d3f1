#pragma once
// Stereo tremolo and auto-panner with a smoothed cubic "Sine" and a lamp-like "Square" whose
// edges rise and fall at their own speeds; free or song-locked synced rate. The owner's audio
// thread; the Rate descriptor may be read from any thread.

#include "dsp/base/Z5Effect.h"
#include "dsp/blocks/InstanceDescriptors.h"

#include <cstdint>

namespace Ysk::Z5M {

class VintageTremolo : public Z5Effect {
public:
    enum Parameter { kDepth = 0, kSync, kRate, kShape, kSyncPhase, kMode };
    static constexpr int kNumParameters = 6;
    static constexpr float kDepthScale = 1.3f;
    static constexpr float kSineSmoothing = 0.003f; // per frame, at every rate
    static constexpr float kSquareFloor = 1e-8f;

    VintageTremolo(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    void setParameter(int index, float value) override;
    void tempoChanged(std::uint32_t changes, double positionJump) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;
    bool isParameterInfoDynamic(int index) override { return index == kRate; }

    static const vqParameterTypeExp* typeRate();
    static const vqParameterTypeString* typeDivisions();
    static const vqParameterTypeString* typeShapes();
    static const vqParameterTypeString* typeModes();

    float getSyncPhase() const { return syncPhase; }
    float getLfoPhase() const { return phase; }
    float getLfoIncrement() const { return increment; }
    float getSyncSpeed() const { return syncSpeed; }

private:
    InstanceDescriptors descriptors;
    bool square = false;
    bool syncOn = false;
    float depthValue = 0.0f;
    float smoothedDepth = 0.0f;
    float increment = 0.0f;
    float syncSpeed = 0.0f; // cycles per beat
    float syncPhase = 0.0f; // cycles
    float rightOffset = 0.0f;
    float rise = 0.0f;
    float duty = 0.0f;
    float fall = 0.0f;
    float phase = 1.0f;
    float gainLeft = 1.0f;
    float gainRight = 1.0f;
};

} // namespace Ysk::Z5M
