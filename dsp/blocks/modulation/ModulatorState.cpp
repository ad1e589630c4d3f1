/*
 * Runs one voice's pass through the breakpoints of a ModulatorParams block, which it points to but
 * does not own. start picks the phase and the first segment, and must come first, since the other
 * public steps do nothing without params. remaining is the phase left in the current segment, and
 * the output is (remaining × slope + outputBase) × gain. advance enters the next segment, loops or
 * holds, while refresh picks up parameter changes through the counter.
 */
#include "dsp/blocks/modulation/ModulatorState.h"

#include "dsp/base/math/RandomGenerators.h"

#include <cmath>

namespace Ysk::Z5M {

void ModulatorState::drawFactors()
{
    // The exponential keeps the factor positive, so randomness can never reverse the rate.
    rateFactor = params->rateRandom > 0.0f ? std::exp(static_cast<double>(randomBipolar() * params->rateRandom)) : 1.0;
    levelFactor = params->levelRandom > 0.0f ? 1.0f - randomUnipolar() * params->levelRandom : 1.0f;
}

void ModulatorState::setSegmentOutput(int i)
{
    if (params->step != 0) {
        outputBase = levelFactor * params->valueOf(i);
        slope = 0.0f;
        return;
    }
    // Measured back from the segment's end, hence the negated slope. In the default triangle,
    // phase 0.2 leaves 0.05 of segment 0: 1 − 4 × 0.05 = 0.8.
    outputBase = levelFactor * params->valueOf(i + 1);
    slope = -levelFactor * params->slopeOf(i);
}

void ModulatorState::holdAt(int point)
{
    if (point >= params->pointCount())
        point = params->pointCount() - 1;
    if (point < 0)
        point = 0;
    outputBase = levelFactor * params->valueOf(point);
    slope = 0.0f;
    remaining = increment * kHoldIncrements;
}

float ModulatorState::start(ModulatorParams* p, bool firstNote)
{
    params = p;
    snapshot = p->changeCounter;
    drawFactors();
    increment = static_cast<float>(rateFactor * p->cyclesPerTick);
    double phase = p->getStartPhase(firstNote);
    if (p->phaseRandom > 0.0f) {
        double d = static_cast<double>(p->phaseRandom * randomUnipolar());
        const int n = p->shape.phaseSteps;
        // Limits the offset to whole steps: with n = 4, 0.6 becomes floor(2.4) / 4 = 0.5.
        if (n >= 2 && p->step != 0)
            d = std::floor(d * n) / n;
        phase += d;
        if (phase >= 1.0)
            phase -= 1.0;
    }
    segment = p->segmentAt(static_cast<float>(phase));
    remaining = p->timeOf(segment + 1) - static_cast<float>(phase);
    setSegmentOutput(segment);

    if (p->on == 0) {
        gain = 0.0f;
        fadeIncrement = 0.0f;
    } else if (p->delayTicks == 0.0f && p->fadeIncrement == 1.0f) {
        gain = 1.0f;
        fadeIncrement = 0.0f;
    } else {
        fadeIncrement = p->fadeIncrement;
        // Starts below zero by the delay's worth of fade steps: 100 ticks at 0.01 give −1, which
        // start answers as silence.
        gain = -p->delayTicks * fadeIncrement;
    }
    return gain > 0.0f ? (remaining * slope + outputBase) * gain : 0.0f;
}

void ModulatorState::advance()
{
    if (params == nullptr)
        return;
    const int release = params->shape.releasePoint;
    const int loopStart = params->shape.loopStart;
    for (int steps = 0; steps < kMaxAdvanceSteps; ++steps) {
        int j = segment + 1;
        if (j == release && loopStart < release) {
            j = loopStart;
            // Each loop pass draws new random factors, so the increment must follow.
            drawFactors();
            increment = static_cast<float>(rateFactor * params->cyclesPerTick);
        } else if (j >= release) {
            // segment stays put, so the next advance holds the same point again.
            holdAt(j);
            return;
        }
        segment = j;
        // Adding keeps the overshoot: −0.05 left on entering a 0.25 segment gives 0.2. Zero-length
        // segments add nothing and are passed over.
        remaining += params->timeOf(j + 1) - params->timeOf(j);
        if (remaining > 0.0f) {
            setSegmentOutput(j);
            return;
        }
    }
    // Far more cycles than a tick can pass (an extreme rate): start the segment afresh.
    remaining = params->timeOf(segment + 1) - params->timeOf(segment);
    setSegmentOutput(segment);
}

void ModulatorState::release()
{
    if (params == nullptr)
        return;
    const int release = params->shape.releasePoint;
    if (release < params->pointCount() - 1) {
        // Stepping on from here makes j larger than release, so the loop test cannot match.
        segment = release;
        advance();
    }
}

void ModulatorState::refresh()
{
    if (params == nullptr || params->changeCounter == snapshot)
        return;
    snapshot = params->changeCounter;
    increment = static_cast<float>(params->cyclesPerTick * rateFactor);
    if (params->on == 0) {
        gain = 0.0f;
        fadeIncrement = 0.0f;
    } else if (gain == 0.0f && fadeIncrement == 0.0f) {
        // Zero gain without a fade step marks a switched-off voice; it returns at full gain,
        // without delay or fade.
        gain = 1.0f;
    }
}

void ModulatorState::hold()
{
    if (params == nullptr)
        return;
    holdAt(segment);
    // Steps back so that the next advance enters this same segment again.
    if (segment >= 0)
        --segment;
}

} // namespace Ysk::Z5M
