#pragma once
// The two filters of a modern-analogue voice with their input taps and gliding cutoffs: per call
// the glide speeds, per control tick the cutoffs and coefficients, per sample the filters. Each
// sample the owner writes the mixer and generator taps, then Filter 1 runs and then Filter 2,
// each writing its output back to the list, so a filter fed from the other's output hears it one
// sample late (Filter 1) or in the same sample (Filter 2). Part of the voice record; audio thread.

#include "dsp/instruments/modernanalog/instrument/ModernAnalogV2Filter1.h"
#include "dsp/instruments/modernanalog/instrument/ModernAnalogV2Filter2.h"
#include "dsp/instruments/modernanalog/instrument/ModernAnalogV2FilterInputs.h"

namespace Ysk::Z5M {

struct ModernAnalogV2FilterSection {
    // What a control tick reads of the voice for each filter, after the matrix.
    struct FilterTick {
        float keyTrack = 0.0f;        // FilterNKeyT (2v)
        float envelopeAmount = 0.0f;  // the FiltN Env destination
        bool envelopeInvert = false;
        float envelope = 0.0f;        // the selected envelope's output
        float velocityAmount = 0.0f;  // FilterNVel (7.6009 × v × |v|)
        float cutoffOffset = 0.0f;    // the Cutoff N destination plus the route's cutoff N offset
        float resonance = 0.0f;       // the Reso N destination
    };
    struct Tick {
        FilterTick filter[2];
        float keyPitch = 0.0f;        // the voice's present pitch 1
        float velocity = 1.0f;
        float cutoff = 0.0f;          // the shared Cutoff destination
        float click = 0.0f;           // the Filt1 Click destination
        float filter2Amount = 0.0f;   // Filter2Dist
        float clipHalfWidth = 0.8f;   // filter2DistCoef
        float clipDrive = 1.0f;       // filter2DistDrive
    };

    ModernAnalogV2FilterInputs inputs;
    ModernAnalogV2Filter1 filter1;
    ModernAnalogV2Filter2 filter2;
    // The cutoff parameters (0..1) the smoothed cutoffs glide to; the owner writes the targets.
    float targetCutoff[2] = {};
    float smoothedCutoff[2] = {};
    float glide[2] = {};
    // This tick's logarithmic (ln Hz) and normalised cutoffs.
    float logCutoff[2] = {};
    float normalisedCutoff[2] = {};
    bool firstTick = true;

    // A voice start, after the filters' own starts: the next tick is the first.
    void restart() { firstTick = true; }
    // Once per call before the samples: glide speeds from the distances, Filter 2's pending modes.
    void beginBlock(float rate);
    // Once per control tick: on the first the cutoffs snap and Filter 1 is pre-charged with the
    // click; then the cutoffs glide a step and both filters take their coefficients.
    void controlTick(const Tick& tick, float rate);

    // gain1 and gain2 are the ramped filter output gains of this sample; the gained outputs land
    // in the taps of Filter 1 and Filter 2.
    void process(float gain1, float gain2, float svfMode, float svfBandMix)
    {
        float* tap = inputs.tap;
        float l = 0.0f, r = 0.0f;
        filter1.process(tap[inputs.filter1.left], tap[inputs.filter1.right], svfMode, svfBandMix, l, r);
        tap[ModernAnalogV2FilterInputs::kFilter1Left] = l * gain1;
        tap[ModernAnalogV2FilterInputs::kFilter1Right] = r * gain1;
        filter2.process(tap[inputs.filter2.left], tap[inputs.filter2.right], l, r);
        tap[ModernAnalogV2FilterInputs::kFilter2Left] = l * gain2;
        tap[ModernAnalogV2FilterInputs::kFilter2Right] = r * gain2;
    }
};

} // namespace Ysk::Z5M
