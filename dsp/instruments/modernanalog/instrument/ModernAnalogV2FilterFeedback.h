#pragma once
// The filter-feedback path of a modern-analogue voice: the previous sample's output of Filter 1,
// Filter 2 or the post mix, optionally inverted, through a one-pole high-pass and the soft
// saturator back into the mixer. Part of the voice record; audio thread.

#include "dsp/filters/sections/Biquad.h"
#include "dsp/instruments/modernanalog/instrument/ModernAnalogV2Clipper.h"

namespace Ysk::Z5M {

struct ModernAnalogV2FilterFeedback {
    // FiltFdbkFilt steps.
    enum Source { kFilter1 = 0, kFilter2 = 1, kPostMix = 2 };
    // High-pass at kHighpassBaseHz + kHighpassSpanHz × Filt Fdbk HP.
    static constexpr float kHighpassBaseHz = 20.0f;
    static constexpr float kHighpassSpanHz = 980.0f;

    int source = kPostMix;
    bool invert = false;
    Biquad highpass;
    ModernAnalogV2Clipper saturator;

    // A voice start: source (any step above 1 is the post mix) and inversion; saturator cleared.
    void start(int newSource, bool newInvert);
    // Per control tick; amount is Filt Fdbk HP (0..1), first snaps the high-pass.
    void setHighpass(float amount, float rate, bool first);
    // Per sample, the previous sample's left and right of the chosen source.
    void process(float inL, float inR, float& outL, float& outR)
    {
        const float sign = invert ? -1.0f : 1.0f;
        float hL = 0.0f, hR = 0.0f;
        highpass.processOnePoleStereoSmoothed(hL, hR, sign * inL, sign * inR);
        outL = saturator.process(0, hL);
        outR = saturator.process(1, hR);
    }
};

} // namespace Ysk::Z5M
