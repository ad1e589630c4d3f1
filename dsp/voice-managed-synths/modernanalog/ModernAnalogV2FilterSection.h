#pragma once
// The two filters of a modern-analogue voice with their input taps: each sample the owner writes
// the mixer and generator taps, then Filter 1 runs and then Filter 2, each writing its output
// back to the list, so a filter fed from the other's output hears it one sample late (Filter 1)
// or in the same sample (Filter 2). Part of the voice record; audio thread.

#include "dsp/voice-managed-synths/modernanalog/ModernAnalogV2Filter1.h"
#include "dsp/voice-managed-synths/modernanalog/ModernAnalogV2Filter2.h"
#include "dsp/voice-managed-synths/modernanalog/ModernAnalogV2FilterInputs.h"

namespace Ysk::Z5M {

struct ModernAnalogV2FilterSection {
    ModernAnalogV2FilterInputs inputs;
    ModernAnalogV2Filter1 filter1;
    ModernAnalogV2Filter2 filter2;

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
