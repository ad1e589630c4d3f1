#pragma once
// Resonant stereo high-pass on the multichannel state-variable filter, with cutoff and resonance
// gliding at a 1 ms control rate and two input peak meters. Processing on the owner's audio
// thread; the meters may be read on any thread.

#include "dsp/base/Z5Effect.h"
#include "dsp/filters/analog/MultichannelSvf.h"
#include "dsp/effects/dynamics/DynamicsMeters.h"

#include <cstdint>

namespace Ysk::Z5M {

// Exponential 1..1000 Hz that shows "0" below v = 0.001, where the filter is open.
class vqParameterTypeHPCutoff : public vqParameterTypeExp {
public:
    static constexpr float kOpenBelow = 0.001f;
    vqParameterTypeHPCutoff() : vqParameterTypeExp("Hz", "%.0f", 1.0f, 1000.0f) {}
    void formatValue(char* out, std::size_t capacity, float v) const override;
    // A typed value below the range (such as the "0" this type shows) opens the filter.
    float parseValue(const char* text, float current) const override;
};

class HighpassFilter : public Z5Effect {
public:
    enum Parameter { kCutoff = 0, kResonance };
    static constexpr int kNumParameters = 2;
    static constexpr float kControlSeconds = 0.001f;
    static constexpr float kGlide = 0.01f;

    HighpassFilter(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    void setParameter(int index, float value) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;
    void* getData(std::uint32_t id, std::int64_t* size) override;

    static const vqParameterTypeHPCutoff* typeCutoff();

    float getCutoffTarget() const { return cutoffTarget; }
    float getSmoothedCutoff() const { return cutoff; }
    int getControlPeriod() const { return controlPeriod; }

private:
    MultichannelSvf filter;
    float cutoffTarget = 0.0f, resonanceTarget = 0.0f;
    float cutoff = 0.0f, resonance = 0.0f;
    std::int32_t controlCounter = 1;
    std::int32_t controlPeriod = 1;
    PeakHold inputPeaks[2];
    float answers[2] = {};
};

} // namespace Ysk::Z5M
