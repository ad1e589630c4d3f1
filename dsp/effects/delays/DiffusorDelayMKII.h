#pragma once
// Diffused echo with a synced or free time (its own Time descriptor per instance), a low cut on
// the taps, pan and width, and a 1.51 s buffer. Driven like any vqDSP on its owner's audio
// thread; its Time descriptor may be read from another thread.

#include "dsp/blocks/InstanceDescriptors.h"
#include "dsp/effects/delays/DiffuserDelayCore.h"

namespace Ysk::Z5M {

class DiffusorDelayMKII : public DiffuserDelayCore {
public:
    enum Parameter { kSync = 5, kLowCut, kPan, kWidth };
    static constexpr int kNumParameters = 9;
    static constexpr float kMaxSeconds = 1.51f;
    static constexpr int kSpareFloats = 100;
    static constexpr int kSyncVariant = 0;
    static constexpr int kFreeVariant = 1;

    // 1 + 999 v² ms.
    static const vqParameterTypeSquared* typeFreeTime();

    DiffusorDelayMKII(vqDSP_Parent* parent, vqStreamInfo* info);

    void setParameter(int index, float value) override;
    bool isParameterInfoDynamic(int index) override { return index == kTime; }

    float getPanTargetLeft() const { return panTarget[0]; }
    float getPanTargetRight() const { return panTarget[1]; }

protected:
    double periodSamples() const override;

private:
    InstanceDescriptors descriptors;
};

} // namespace Ysk::Z5M
