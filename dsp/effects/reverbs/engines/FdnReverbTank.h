#pragma once
// Four-line feedback delay network of allpass chains: the late reverberation that the stereo
// reverb and the synth multi-effects embed by value. Its owner maps parameters onto the
// normalised setters and runs it in place on the owner's audio thread; nothing allocates there.

#include "dsp/effects/reverbs/engines/AllpassTankBase.h"

#include <cstdint>

namespace Ysk::Z5M {

class FdnReverbTank : public AllpassTankBase<4> {
public:
    FdnReverbTank();

    // Sizes the lines for rate (at least 32000) and restores every default setting.
    void setSampleRate(float rate);
    // Empties the lines; settings, line outputs, filters and the fade state stay.
    void clear() { clearLines(); }

    // n samples in place: the left input feeds lines 1 and 3, the right lines 2 and 4; the left
    // output takes lines 1 and 3, the right lines 2 and 4. With `endsPeriod` the samples close the
    // owner's control period and a change fade steps on (an owner that calls per period passes
    // true every time).
    void process(float* left, float* right, std::int64_t n, bool endsPeriod = true);
    // The same, except that during a change fade the outputs take lines 1+4 and 2+3.
    void processCrossOutput(float* left, float* right, std::int64_t n, bool endsPeriod = true);

private:
    template <bool CrossWhileFading>
    void run(float* left, float* right, std::int64_t n, bool endsPeriod);
};

} // namespace Ysk::Z5M
