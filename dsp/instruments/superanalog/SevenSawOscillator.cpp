/*
 * Generates the seven-oscillator sum from a queue of edges measured in master periods. Each sample
 * advances the phase, adds an impulse to the ring for every edge passed, then takes one ring slot
 * into the leaky integrator. The oscillators share that ring and integrator, so extra oscillators
 * cost work only at their edges. Call reset before the first sample, as the signs start at 0.
 */
#include "dsp/instruments/superanalog/SevenSawOscillator.h"

#include "dsp/base/math/RandomGenerators.h"
#include "dsp/instruments/superanalog/SevenSawImpulseTable.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

void SevenSawOscillator::reset()
{
    ringIndex = 0;
    std::fill(std::begin(ring), std::end(ring), 0.0f);
    integrator = kResetIntegrator;
    slope = 0.0f;
    // Phase sits exactly on the pending master edge, so the first positive increment fires it.
    phase = 1.0f;
    nextEvent = 1.0f;
    pending = kMaster;
    for (float& t : eventTimes)
        t = randomUnipolar();
    for (int k = 0; k < kOscillators; ++k)
        signs[k] = subSigns[k] = k == kMaster ? 1.0f : kSideSign;
}

void SevenSawOscillator::setControls(float detune, float shape, float sub)
{
    // The comparison also sends NaN to 0. Detune 1 gives spread 0.25, and the cap of 2 is reached
    // near 2.83.
    spread = detune > 0.0f ? std::min(kMaxSpread, kSpreadScale * detune * detune) : 0.0f;
    const float s = std::isfinite(shape) ? std::clamp(shape, 0.0f, 1.0f) : 0.0f;
    baseHeight = 1.0f - s;
    subLevel = std::isfinite(sub) ? sub : 0.0f;
    slope = (kSlopeSpread * spread * spread + kSlopeBase) * (1.0f - s);
}

float SevenSawOscillator::limitIncrement(float increment)
{
    return increment > 0.0f ? std::min(increment, kMaxIncrement) : 0.0f;
}

void SevenSawOscillator::addEdge(float past, float increment)
{
    // How far past the edge this sample lies, in 64ths of a sample: 0 ≤ p ≤ 64. An edge a whole
    // sample back (the first master edge after a reset) reads the last offset's far end.
    const float p = std::clamp(past / increment * SevenSawImpulseTable::kPhases, 0.0f,
                               static_cast<float>(SevenSawImpulseTable::kPhases));
    // Stopping at 63 keeps the last tap's tap[1] at 31 × 64 + 64 = 2048, the table's final entry.
    const int i = std::min(static_cast<int>(p), SevenSawImpulseTable::kPhases - 1);
    const float u = p - static_cast<float>(i);
    const int k = static_cast<int>(pending);
    // For the master without sub, shape 0 gives heights 2, 0, 2, 0, a saw over two master periods;
    // shape 1 gives 1, -1, a square of the same period.
    const float h = subLevel * subSigns[k] + baseHeight + signs[k];
    const float* tap = SevenSawImpulseTable::entries() + i;
    // Tap t lands in slot ringIndex + t, wrapping once: two straight runs.
    const int firstRun = kRingSize - ringIndex;
    float* slot = ring + ringIndex;
    for (int t = 0; t < firstRun; ++t, tap += SevenSawImpulseTable::kPhases)
        slot[t] += h * (tap[0] + (tap[1] - tap[0]) * u);
    for (int t = 0; t < ringIndex; ++t, tap += SevenSawImpulseTable::kPhases)
        ring[t] += h * (tap[0] + (tap[1] - tap[0]) * u);
    // Flipping on every second edge makes the sub signs run +, +, -, -, twice the period of the
    // main sign.
    if (signs[k] < 0.0f)
        subSigns[k] = -subSigns[k];
    signs[k] = -signs[k];
}

float SevenSawOscillator::sample(float increment)
{
    const float f = limitIncrement(increment);
    phase += f;
    // Several edges can fall within one sample. The test on f also keeps addEdge from dividing by
    // 0.
    while (f > 0.0f && phase > nextEvent) {
        addEdge(phase - nextEvent, f);
        // The master's edge is the new time origin. Side times are at least 1 by now, except at
        // the first edge after a reset, when the random times may still lie ahead and must stay.
        if (pending == kMaster) {
            for (float& t : eventTimes)
                if (t >= 1.0f)
                    t -= 1.0f;
            phase -= 1.0f;
        }
        // The earliest edge next; the master wins a tie.
        float best = 1.0f;
        int chosen = kMaster;
        for (int j = 0; j < kSides; ++j) {
            if (eventTimes[j] < best) {
                best = eventTimes[j];
                chosen = j;
            }
        }
        // The chosen side is booked for its following edge already, while nextEvent keeps the
        // present one. At spread 0.25, side 4 moves on by 1.069.
        if (chosen != kMaster)
            eventTimes[chosen] += 1.0f + spread * kSideDetunes[chosen];
        nextEvent = best;
        pending = chosen;
    }
    // The slot is cleared once read, so it can serve as the farthest tap of later edges.
    const float x = ring[ringIndex];
    ring[ringIndex] = 0.0f;
    ringIndex = (ringIndex + 1) % kRingSize;
    // At shape 0 and spread 0 the seven oscillators add an average height of 1 each per master
    // period, and the slope of 7 takes it back.
    integrator = integrator + x - (slope + integrator) * f;
    return integrator;
}

} // namespace Ysk::Z5M
