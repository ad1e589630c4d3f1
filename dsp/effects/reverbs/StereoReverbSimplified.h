#pragma once
// A four-knob face and a mode selector on a whole stereo reverb it owns: Low Cut, Time, High
// Cut and Mix pass straight through, Mode loads one of four stored settings of the others from
// the table the hidden Setup picks. Driven like any vqDSP on its owner's audio thread.

#include "dsp/base/Z5Effect.h"
#include "dsp/effects/reverbs/StereoReverb.h"

#include <cstdint>
#include <memory>

namespace Ysk::Z5M {

class StereoReverbSimplified : public Z5Effect {
public:
    enum Parameter { kLowCut = 0, kTime, kHighCut, kMix, kMode, kSetup };
    static constexpr int kNumParameters = 6;
    static constexpr int kNumVisible = 5;
    static constexpr int kNumModes = 4;
    static constexpr int kModeValues = 14;
    static constexpr int kDrumsSetup = 1;
    // The inner parameters the fourteen values of a mode row go to, in row order.
    static constexpr int kModeTargets[kModeValues] = {
        StereoReverb::kPreDelay, StereoReverb::kRoomSize,    StereoReverb::kERType,   StereoReverb::kERSpread,
        StereoReverb::kInWidth,  StereoReverb::kOutWidth,    StereoReverb::kReverbDelay, StereoReverb::kAmbience,
        StereoReverb::kDensity,  StereoReverb::kTimeHigh,    StereoReverb::kFreqHigh, StereoReverb::kTimeLow,
        StereoReverb::kFreqLow,  StereoReverb::kERGain,
    };
    // The inner parameter behind each pass-through index.
    static constexpr int kPassThrough[4] = { StereoReverb::kLowCut, StereoReverb::kTimeMain, StereoReverb::kHighCut,
                                             StereoReverb::kMix };

    static const vqParameterTypeString* typeModes();
    static const vqParameterTypeString* typeSetups();
    // Row `mode` of the table setup `setup` reads.
    static const float (&modeRow(int setup, int mode))[kModeValues];

    StereoReverbSimplified(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;
    void setParameter(int index, float value) override;
    float getParameter(int index) override;
    const vqParameterInfo* getParameterInfo(int index) override;

    StereoReverb& inner() { return *reverb; }
    int getMode() const { return mode; }
    int getSetup() const { return setup; }

private:
    void applyMode(int m);

    std::unique_ptr<StereoReverb> reverb;
    int mode = -1;
    int setup = -1;
};

} // namespace Ysk::Z5M
