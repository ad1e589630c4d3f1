#pragma once
// Filter 1 of a modern-analogue voice, both sides: eight ladder modes, Sallen-Key low- and
// high-pass, the state-variable filter, comb, phaser and five bells. Part of the voice record;
// coefficients once per control tick, samples once per sample, on the audio thread.

#include "dsp/filters/sections/Biquad.h"
#include "dsp/filters/analog/SallenKeyCore.h"
#include "dsp/instruments/modernanalog/LadderFilterCore.h"
#include "dsp/instruments/modernanalog/instrument/ModernAnalogV2CombPhaser.h"
#include "dsp/instruments/modernanalog/instrument/ModernAnalogV2Svf.h"

namespace Ysk::Z5M {

struct ModernAnalogV2Filter1 {
    // Filter1Mode steps.
    enum Mode {
        kLadderLast = 7,
        kSallenLowpass = 8,
        kSallenHighpass = 9,
        kSvf = 10,
        kComb = 11,
        kPhaser = 12,
        kBellFirst = 13,
        kInvertedBell = 17,
        kModeCount = 18
    };
    static constexpr int kBellCount = kModeCount - kBellFirst;
    struct BellShape {
        float q;
        float range;
    };
    // "Bell Q1", "Bell Q2", "Bell Q4", "Bell Q8", "Inv Bell".
    static constexpr BellShape kBellShapes[kBellCount] = { { 1, 2 }, { 2, 3 }, { 4, 4 }, { 8, 6 }, { 2, 8 } };
    // The ladder's gains around each core with Filter1Analog off and on.
    static constexpr float kDigitalInputGain = 0.25f;
    static constexpr float kDigitalOutputGain = 4.0f;
    static constexpr float kAnalogInputGain = 1.0f;
    static constexpr float kAnalogOutputGain = 1.0f;
    static constexpr float kMaxCutoff = 0.49f;

    int mode = 0;
    LadderFilterCore ladder[2];
    float ladderInputGain = kDigitalInputGain;
    float ladderOutputGain = kDigitalOutputGain;
    SallenKeyCore sallen[2];
    int sallenTap = SallenKeyCore::kLowpass12;
    ModernAnalogV2Svf svf;
    ModernAnalogV2CombPhaser combPhaser[2];
    Biquad bell;

    // A voice start: mode (held to 0..17) and its states prepared for the internal rate.
    void start(int newMode, float rate);
    void setAnalog(bool on);
    // The first control tick's transient from the click amount p.
    void preCharge(float p);
    // Per control tick: normalised cutoff fc, its logarithm (of the cutoff in Hz) and the
    // resonance; first snaps the bell's coefficients.
    void setCoefficients(float fc, float logCutoff, float reso, float rate, bool first);
    // Per sample: svfMode and svfBandMix only matter to the state-variable mode.
    void process(float inL, float inR, float svfMode, float svfBandMix, float& outL, float& outR);
};

} // namespace Ysk::Z5M
