#pragma once
// The plate reverb without octaves: the shared plate with a fixed wet gain of 0.25 and a width
// that runs from the mono sum to plain stereo. Driven like any vqDSP on its owner's audio thread.

#include "dsp/effects/reverbs/PlateReverbCore.h"

namespace Ysk::Z5M {

class DattorroReverbSimplified : public PlateReverbCore {
public:
    enum Parameter { kModulationSpeed = 7, kModulationAmount, kStereoWidth, kMix };
    static constexpr int kNumParameters = 11;
    static constexpr float kWetGain = 0.25f;

    DattorroReverbSimplified(vqDSP_Parent* parent, vqStreamInfo* info);
};

} // namespace Ysk::Z5M
