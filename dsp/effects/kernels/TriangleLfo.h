#pragma once
// Triangle LFO between 0 and 1: a position and a signed step per sample, reflected at both
// ends. A rate change keeps the direction. Plain state; audio thread.

#include "dsp/effects/kernels/FloatStepRun.h"

#include <cmath>
#include <cstdint>

namespace Vudarar::Dsp {

class TriangleLfo {
public:
    // Steps are held to this size so that one reflection keeps the position inside 0..1.
    static constexpr float kLargestStep = 1.0f;

    // `rate` in Hz at a sample period of `period` seconds: two units per cycle.
    void setRate(float rate, float period)
    {
        float size = 2.0f * rate * period;
        if (!(size >= 0.0f))
            size = 0.0f;
        else if (size > kLargestStep)
            size = kLargestStep;
        step = step < 0.0f ? -size : size;
    }

    float advance()
    {
        position += step;
        if (position > 1.0f) {
            position = 2.0f - position;
            step = -step;
        } else if (position < 0.0f) {
            position = -position;
            step = -step;
        }
        return position;
    }

    // `frames` calls of advance() at once, to the same position and direction bit for bit: the
    // runs between the binade edges and the reflections are taken whole.
    void advanceBy(std::int64_t frames)
    {
        while (frames > 0) {
            const std::int64_t run = FloatStepRun::take(position, step, frames);
            if (run > 0) {
                frames -= run;
            } else {
                advance();
                --frames;
            }
        }
    }

    void setPosition(float value) { position = value; }
    float getPosition() const { return position; }
    float getStep() const { return step; }

private:
    float position = 0.0f;
    float step = 0.0f;
};

} // namespace Vudarar::Dsp
