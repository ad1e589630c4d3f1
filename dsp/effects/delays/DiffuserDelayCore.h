#pragma once
// The diffused echo both diffuser delays share: a mono delay buffer whose first stretch holds
// four allpass sections, two taps spread apart for width, damped feedback and a fade–flush–fade
// for time and diffusion changes. Driven like any vqDSP on its owner's audio thread; the buffer
// is sized in prepare only.

#include "dsp/base/Z5Effect.h"

#include <cstdint>
#include <memory>

namespace Ysk::Z5M {

class DiffuserDelayCore : public Z5Effect {
public:
    enum SharedParameter { kMix = 0, kTime, kFeedback, kHighDamp, kDiffusion };
    static constexpr int kDivisions = 17;

    // "1/64" .. "4/4": the synced times, a beat over each entry's divisor.
    static const vqParameterTypeString* typeDivisions();
    static float divisor(int entry);

    bool prepare(vqStreamInfo* info) override;
    void tempoChanged(std::uint32_t changes, double positionJump) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;
    void setParameter(int index, float value) override;

    std::int32_t getBufferLength() const { return bufferLength; }
    std::int32_t getTargetA() const { return targetA; }
    std::int32_t getTargetB() const { return targetB; }
    float getDampCoefficient() const { return dampCoefficient; }
    // The four section lengths the next block uses.
    void getSectionLengths(std::int32_t lengths[4]) const;
    bool isFading() const { return fadingOut || fadingIn; }

protected:
    struct Variant {
        float maxSeconds;
        std::int32_t spareFloats; // allocated after the ring
        bool mkII;                // free time, low cut, pan and width
    };

    DiffuserDelayCore(vqDSP_Parent* parent, vqStreamInfo* info, const Variant& variant);

    // The tap period in samples before it is fitted to the buffer.
    virtual double periodSamples() const;
    void updateTaps();
    void updateTail();

    const Variant variant;
    bool sync = true;
    float lowCutCoefficient = 0.0f;
    float width = 1.0f;
    float panTarget[2] = { 1.0f, 1.0f };

private:
    template <bool MkII>
    void run(float** in, float** out, std::int64_t n, std::int64_t offset);

    std::unique_ptr<float[]> buffer;
    std::int32_t bufferLength = 0;
    std::int64_t allocated = 0;
    std::int32_t writeIndex = 0;
    std::int32_t targetA = 1, targetB = 1;
    std::int32_t tapA = 1, tapB = 1;
    float feedback = 0.0f;
    float dampCoefficient = 1.0f;
    float dampState = 0.0f;
    float mix = 0.0f;
    float diffusionTarget = 0.0f;
    float diffusionNow = 0.0f;
    std::uint32_t changeCount = 0, appliedCount = 0;
    bool fadingOut = false, fadingIn = false;
    float fadePosition = 0.0f;
    float lowCutState[2] = {};
    float pan[2] = { 1.0f, 1.0f };
    std::int64_t preparedBlock = 0;
};

} // namespace Ysk::Z5M
