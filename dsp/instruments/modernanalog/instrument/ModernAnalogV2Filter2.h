#pragma once
// Filter 2 of a modern-analogue voice, both sides: ten hybrid modes on the saturating filter
// core and Sallen-Key low- and high-pass followed by the soft clipper. Part of the voice record;
// coefficients once per control tick, samples once per sample, on the audio thread.

#include "dsp/filters/analog/FilterCoreB.h"
#include "dsp/filters/analog/SallenKeyCore.h"
#include "dsp/instruments/modernanalog/instrument/ModernAnalogV2Clipper.h"

namespace Ysk::Z5M {

struct ModernAnalogV2Filter2 {
    static constexpr int kHybridCount = 10;
    // Filter2Mode steps.
    enum Mode { kSallenLowpass = 10, kSallenHighpass = 11, kModeCount = 12 };
    // The saturating core's output mix of each hybrid step: "Hybrid LP24", "Hybrid LP18",
    // "Hybrid LP12", "Hybrid LP6", "Hybrid BP12", "Hybrid BP24", "Hybrid HP24", "Hybrid HP18",
    // "Hybrid HP12", "Hybrid HP6" run the mixes LP4, LP3, LP2, LP1, BP2, BP4, HP4, HP3, HP2, HP1.
    static constexpr int kHybridMixes[kHybridCount] = { 0, 1, 2, 3, 4, 5, 8, 9, 10, 11 };
    // Filter2DistMode steps "Overdrive", "Distort 1", "Distort 2".
    static constexpr int kDistortionModeCount = 3;
    static constexpr int kHybridTypes[kDistortionModeCount] = { FilterCoreB::kOverdrive, FilterCoreB::kDistort,
                                                                FilterCoreB::kHardClip };
    // The hybrid core runs on twice the input and its output is halved.
    static constexpr float kHybridInputGain = 2.0f;
    static constexpr float kHybridOutputGain = 0.5f;
    static constexpr float kMaxCutoff = 0.49f;

    int mode = 0;
    FilterCoreB hybrid[2];
    SallenKeyCore sallen[2];
    int sallenTap = SallenKeyCore::kLowpass12;
    ModernAnalogV2Clipper clipper;

    // Mix and saturation type of a hybrid step and distortion mode, each held to its table.
    static int hybridMix(int step);
    static int hybridType(int distortionMode);

    // A voice start: mode held to 0..11; the hybrid cores get their requests, applied at the
    // next beginBlock.
    void start(int newMode, int distortionMode, float rate);
    // Before a call's samples: the hybrid cores apply pending mode and type changes.
    void beginBlock();
    // Per control tick: normalised cutoff fc, resonance, the hybrid amount and the clipper's
    // knee half-width and drive.
    void setCoefficients(float fc, float reso, float amount, float clipHalfWidth, float clipDrive);
    void process(float inL, float inR, float& outL, float& outR);
};

} // namespace Ysk::Z5M
