#pragma once
// The basic stereo delay with an input envelope steering its feedback and wet level: by default
// the echoes duck while the input plays and swell back when it stops. Driven like any vqDSP on
// its owner's audio thread; allocates only in prepare.

#include "dsp/effects/delays/Delay.h"
#include "dsp/effects/delays/EnvelopeSteering.h"

namespace Ysk::Z5M {

class DynamicDelay : public Delay {
public:
    // Indices 0..7 as Delay's; then the envelope's three and the Mix.
    enum Parameter { kEnvFbk = 8, kEnvMix, kEnvRate, kDynamicMix };
    static constexpr int kNumDynamicParameters = 12;

    static const vqParameterTypeExp* typeEnvRate();

    DynamicDelay(vqDSP_Parent* parent, vqStreamInfo* info);

    // 'PTCC' switches Sync off; every other id answers false.
    bool setData(std::uint32_t id, const void* data, std::int64_t size) override;
    void setParameter(int index, float value) override;

    const EnvelopeSteering& getSteering() const { return envelope; }

private:
    EnvelopeSteering envelope;
};

} // namespace Ysk::Z5M
