#pragma once
// The second version of the synth multi-effect chain, made only by the patch host: the same
// stages with a four-band channel EQ with low and high cuts, a manual compressor make-up on top
// of the automatic one, ten placeholder rows, every stage off by default and no meters; the
// input-silent flag is cleared before the channel EQ. Threads as the first version.

#include "dsp/effects/patch-parts/SynthMulti.h"

namespace Ysk::Z5M {

class SynthMultiV2 : public SynthMulti {
public:
    // Indices 0..54 are the first version's; these follow.
    enum Parameter {
        kCompMakeUp = 55, kCompRouting, kDelayMix, kReverbMix, kMix,
        kEqOn, kEqMode, kEqDepth, kEqLowGain, kEqLowFreq, kEqMidGain, kEqMidFreq, kEqMidQ, kEqHiMidGain, kEqHiMidFreq,
        kEqHiMidQ, kEqHighGain, kEqHighFreq, kEqLowCut, kEqHighCut,
        kOutWidth, kOutGain, kOutLimit,
        kFirstPlaceholder, kLastPlaceholder = kFirstPlaceholder + 9,
        kFdbkHP, kFdbkLP, kFdbkReso, kFdbkResoFreq, kFdbkLfo, kFdbkLfoRate, kFdbkDistort, kFdbkLimit,
        kNumParameters
    };
    static constexpr int kNumVisible = 88;
    static constexpr std::uint32_t kClearDataId = 97;

    SynthMultiV2(vqDSP_Parent* parent, vqStreamInfo* info);
};

} // namespace Ysk::Z5M
