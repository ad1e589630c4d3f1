/*
 * Stacks several detuned saw or square oscillators, each with its own random pitch drift and gate,
 * and pans them left or right. init picks the waveform, and an immediate update then fixes the
 * number of oscillators and seeds their state; both must precede render. Later updates change only
 * shared settings and pitch factors. render runs controlTick for each active oscillator every
 * kControlPeriod samples and smooths the overall level on every sample.
 */
#include "dsp/instruments/modernanalog/models/PolyModel.h"

#include "dsp/base/math/RandomGenerators.h"
#include "dsp/base/Z5Effect.h"
#include "dsp/instruments/modernanalog/models/BlepSaw.h"
#include "dsp/instruments/modernanalog/models/OscillatorModelTables.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace {

constexpr int kPolyOctaveOrder[PolyModel::kSlots] = { 0, 1, 5, 6, 4, 7, 2, 3 };
constexpr float kPolyDetune[PolyModel::kSlots] = { 0.9715319f, 1.0293022f, 0.9788547f, 1.0216020f,
                                                   0.9862327f, 1.0139595f, 0.9609278f, 1.0139595f };
constexpr float kPolyPan = 1.7f;
// Each slot sounds on one side only, four per side, so where a slot stands in these two tables
// decides its place in the stereo image.
constexpr float kPolyLeftGain[PolyModel::kSlots] = { kPolyPan, 0, 0, kPolyPan, kPolyPan, 0, 0, kPolyPan };
constexpr float kPolyRightGain[PolyModel::kSlots] = { 0, kPolyPan, kPolyPan, 0, 0, kPolyPan, kPolyPan, 0 };
constexpr float kPolyCountSpan = 1.1f;
constexpr float kPolyBaseLevel = 0.5f;
constexpr float kPolyLevelPerPair = 0.8f;
constexpr float kPolySquareStartSpan = 0.49f;
constexpr float kPolyDriftBase = 0.375f;
constexpr float kPolyDriftSemitones = 90.0f;
constexpr float kPolySharpnessBase = 0.25f;
constexpr float kPolySharpnessSemitones = 50.0f;
constexpr float kPolySawSharpnessStep = 0.97f;
constexpr float kPolyPitchSpread = 0.25f;
constexpr float kPolyPositionBias = 0.01f;
constexpr float kPolyDriftSemitoneRange = 48.0f;
constexpr float kPolySwitchFadeStart = 0.5f;
constexpr float kPolyWalkRateBase = 0.5f;
constexpr float kPolyWalkRateSpan = 1.5f;

} // namespace

// Raising c2 lifts slots by one, then two octaves, in the order of kPolyOctaveOrder. At 0 no slot
// moves; at 0.5, a is 6 and b is 7, so slot 5 (order 7) plays at four times the pitch and slot 3
// (order 6) at twice.
float PolyModel::octaveFactor(int i, float c2)
{
    const int a = 8 - static_cast<int>(5.1f * c2);
    const int b = 8 - static_cast<int>(2.1f * c2);
    const int order = kPolyOctaveOrder[std::clamp(i, 0, kSlots - 1)];
    return order >= b ? 4.0f : (order >= a ? 2.0f : 1.0f);
}

void PolyModel::init(float sampleRate, bool squareVariant)
{
    rate = sampleRate;
    square = squareVariant ? 1 : 0;
    firstTick = 1;
    levelCoef = Z5Effect::onePoleCoefficient(kLevelHz / rate);
    level = 1.0f;
    countdown = 1;
    count = 2;
    // A block reused from another voice holds anything: the square's half and the pulse's
    // switch fade start afresh with every note.
    for (PolySubOscillator& s : subs) {
        s.highHalf = 0;
        s.switchFade = 0.0f;
    }
}

void PolyModel::update(bool immediate, const float* c)
{
    const int most = mostSubs();
    // The count changes only here, since just the first count oscillators get seeded. A later
    // change of c[0] has no effect until the next immediate update.
    if (immediate) {
        // If most is 8, c[0] = 0.5 gives 3 + 2 = 5 oscillators, and 1 gives all 8.
        count = std::clamp(static_cast<int>((static_cast<float>(most) - kPolyCountSpan) * c[0]) + 2, 2, most);
        for (int i = 0; i < count; ++i) {
            PolySubOscillator& s = subs[i];
            // Runs from -1 at slot 0 through 0 at slot 3. It scales the drift, so slot 3 keeps a
            // steady pitch.
            s.position = static_cast<float>(i - 3) / 3.0f;
            s.pitchFactor = 1.0f;
            s.walkValue = 0.0f;
            s.walkStep = 1.0f;
            s.walkPhase = 1.0f;
            s.walkRate = 1.0f;
            s.pulseSmoothed = 0.5f;
            s.prevSharpness = 0.0f;
            s.phase = square ? randomUnipolar() * kPolySquareStartSpan : randomUnipolar();
            s.pending = 0.0f;
            s.increment = 0.01f;
            s.amp = 0.0f;
            s.ampCoef = Z5Effect::onePoleCoefficient(kAmpHz / (rate / kControlPeriod));
            s.incCoef = Z5Effect::onePoleCoefficient(kIncHz / (rate / kControlPeriod));
        }
        // The integer division lowers the level once per pair: 5 oscillators count as two pairs
        // and give 0.5 × 0.64 = 0.32.
        baseLevel = kPolyBaseLevel * std::pow(kPolyLevelPerPair, static_cast<float>(count / 2));
    }
    driftRate = kPolyDriftBase * OscillatorModelTables::semitones(kPolyDriftSemitones * c[3]) / rate;
    driftDepth = c[4] * c[4] * c[4];
    // Reaches 1 at c[5] = 0.48. controlTick switches there from a steady level to a pulsing gate.
    pulseSharpness = kPolySharpnessBase * OscillatorModelTables::semitones(kPolySharpnessSemitones * c[5]);
    levelTarget = baseLevel * (c[5] < 0.5f ? 1.0f : 2.0f * c[5]);
    if (immediate)
        level = levelTarget;
    for (int i = 0; i < count; ++i) {
        // c[1] scales the distance from unison: 0 gives none, 0.5 the table's factor and 1 twice
        // its distance, so 0.9715 becomes 0.9431.
        detune[i] = octaveFactor(i, c[2]) * (1.0f + 2.0f * c[1] * (kPolyDetune[i] - 1.0f));
        PolySubOscillator& s = subs[i];
        // The nearly squared position raises the pitch at both ends: at full depth slot 0 gets
        // 1.2475, while slot 3 stays at 1.
        s.pitchFactor = 1.0f + kPolyPitchSpread * driftDepth * s.position * (s.position + kPolyPositionBias);
    }
}

void PolyModel::controlTick(PolySubOscillator& s, int i, float f0)
{
    // For saws each further slot is a little less sharp, so the slots cross the threshold of 1 at
    // different control settings, not together.
    const float h = square ? pulseSharpness : pulseSharpness * std::pow(kPolySawSharpnessStep, static_cast<float>(i));
    bool newSegment = false;
    if (firstTick) {
        s.walkPhase = 0.5f;
        newSegment = true;
    } else {
        s.walkPhase += driftRate * static_cast<float>(kControlPeriod) * s.walkRate;
        if (s.walkPhase >= 1.0f) {
            // Subtracting the floor removes several whole turns at once, should a fast drift pass
            // more than one in a tick.
            s.walkPhase -= std::floor(s.walkPhase);
            newSegment = true;
        }
    }
    if (newSegment) {
        // The end of the old segment becomes the start of the new one, so the walk has no jump.
        // From value 0.2 and step 0.5 it goes on at 0.7; a random 0.1 then gives a step of -0.6.
        s.walkValue += s.walkStep;
        s.walkStep = randomUnipolar() - s.walkValue;
        s.walkRate = kPolyWalkRateBase + kPolyWalkRateSpan * randomUnipolar();
    }
    float v = 1.0f;
    // A raised cosine that peaks at 1 in mid-segment. With h = 4 it is above 0 only between walk
    // phases 0.25 and 0.75; below h = 1 the gate stays open.
    if (h >= 1.0f)
        v = 0.5f * (1.0f + OscillatorModelTables::sineAt(1.25f + 0.5f * std::clamp((s.walkPhase - 0.5f) * h, -1.0f, 1.0f)));
    // Crossing the threshold slows the gate's smoothing for a while: the coefficient is 0.5 minus
    // the fade, so the change of mode doesn't arrive as a step.
    if ((h >= 1.0f) != (s.prevSharpness >= 1.0f))
        s.switchFade = kPolySwitchFadeStart;
    s.switchFade *= kSwitchFadeFactor;
    s.prevSharpness = h;
    s.pulseSmoothed += (v - s.pulseSmoothed) * (0.5f - s.switchFade);
    // Below the threshold the pitch glides along the walk. Above it the pitch holds the segment's
    // start value and changes only at the wrap, where the gate is lowest.
    const float w = h < 1.0f ? 2.0f * (s.walkValue + s.walkStep * s.walkPhase) - 1.0f : s.walkValue;
    const float semis = w * kPolyDriftSemitoneRange * driftDepth * s.position;
    const float target =
        std::min(kHighestIncrement, OscillatorModelTables::semitones(semis) * f0 * s.pitchFactor * detune[i]);
    // The first tick takes the targets directly; otherwise each note would glide in from the
    // seeded increment of 0.01.
    if (firstTick) {
        s.increment = target;
        s.amp = s.pulseSmoothed;
    } else {
        s.increment += (target - s.increment) * s.incCoef;
        s.amp += (s.pulseSmoothed - s.amp) * s.ampCoef;
    }
}

float PolyModel::render(float frequency, float& left, float& right)
{
    const float f0 = std::clamp(frequency / rate, 0.0f, kHighestIncrement);
    level += (levelTarget - level) * levelCoef;
    if (--countdown <= 0) {
        countdown = kControlPeriod;
        for (int i = 0; i < count; ++i)
            controlTick(subs[i], i, f0);
        // Cleared only after the loop, so every active oscillator sees its first tick.
        firstTick = 0;
    }
    float l = 0.0f;
    float r = 0.0f;
    for (int i = 0; i < count; ++i) {
        PolySubOscillator& s = subs[i];
        // The floor keeps the divisions by inc below defined when the frequency is 0.
        const float inc = std::max(s.increment, 1e-6f);
        float y;
        if (!square) {
            y = BlepSaw::step(s.phase, s.pending, inc) * s.amp * level;
        } else {
            // The output runs one sample late, so an edge found now can still correct the sample
            // before it as well as the one after.
            float o = s.pending;
            s.phase += inc;
            if (s.highHalf) {
                if (s.phase >= 0.5f) {
                    s.highHalf = 0;
                    // t is the part of a step since the edge. Phase 0.502 with inc 0.01 gives 0.2,
                    // so this sample becomes 1 - 0.04 = 0.96 and the next 0.64 - 1 = -0.36.
                    const float t = std::min((s.phase - 0.5f) / inc, 1.0f);
                    o -= t * t;
                    s.pending = (1.0f - t) * (1.0f - t) - 1.0f;
                } else {
                    s.pending = 1.0f;
                }
            } else if (s.phase >= 1.0f) {
                s.highHalf = 1;
                s.phase -= 1.0f;
                // The rising edge mirrors the falling one: t = 0.2 gives -0.96 now and 0.36 next.
                const float t = std::min(s.phase / inc, 1.0f);
                o += t * t;
                s.pending = 1.0f - (1.0f - t) * (1.0f - t);
            } else {
                s.pending = -1.0f;
            }
            y = o * s.amp * level;
        }
        l += y * kPolyLeftGain[i];
        r += y * kPolyRightGain[i];
    }
    left = l;
    right = r;
    // kOutputGain applies to the returned mono sum only; left and right leave without it.
    return kOutputGain * (l + r);
}

} // namespace Ysk::Z5M
