#pragma once
// Five-line late reverberation of the surround reverb: lines 1..4 form the feedback network and
// line 5 is fed by it without feeding back. Held by value by its module, which maps parameters
// onto the normalised setters and runs it in place on its audio thread; nothing allocates there.

#include "dsp/effects/reverbs/engines/AllpassTankBase.h"

#include <cstdint>

namespace Ysk::Z5M {

class SurroundReverbTank : public AllpassTankBase<5> {
public:
    SurroundReverbTank();

    // Sizes the lines for rate (at least 32000) and restores every default setting.
    void setSampleRate(float rate);
    // n samples of the five channels in place; channel k feeds and takes line k.
    void process(float* c1, float* c2, float* c3, float* c4, float* c5, std::int64_t n);
};

} // namespace Ysk::Z5M
