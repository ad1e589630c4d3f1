#pragma once
// The full plate reverb: the shared plate with an octave-up shifter ("Once" at the tank input,
// "Infinite" inside the tank) and a wet gain the owner may lower through setData 'gain'.
// Driven like any vqDSP on its owner's audio thread.

#include "dsp/effects/reverbs/PlateReverbCore.h"

namespace Ysk::Z5M {

class DattorroReverb : public PlateReverbCore {
public:
    enum Parameter {
        kOctaveMix = 7, kOctaveMode, kOctaveFeedback, kModulationSpeed, kModulationAmount, kStereoWidth, kMix
    };
    static constexpr int kNumParameters = 14;
    static constexpr float kLoweredWetGain = 0.25f;

    static const vqParameterTypeString* typeOctaveModes();

    DattorroReverb(vqDSP_Parent* parent, vqStreamInfo* info);

    // 'gain' lowers the wet gain to 0.25 (whatever the data) and answers true; other ids false.
    bool setData(std::uint32_t id, const void* data, std::int64_t size) override;
};

} // namespace Ysk::Z5M
