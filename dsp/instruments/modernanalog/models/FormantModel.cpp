/*
 * Builds each sample from a note phase and a grain phase running twice as fast, with a third phase
 * for the sine inside the grain. update() sets targets that render() smooths, and an immediate
 * update() after init() puts them in place at once. When the grain phase wraps, render() evaluates
 * grainShape() on both sides of the boundary and spreads the jump over the held sample and the new
 * one. That is why the output leaves one sample late.
 */
#include "dsp/instruments/modernanalog/models/FormantModel.h"

#include "dsp/base/Z5Effect.h"
#include "dsp/blocks/smoothing/OnePoleStep.h"
#include "dsp/instruments/modernanalog/models/OscillatorModelTables.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace {

constexpr float kFormantRatioSemitones = 96.0f;
constexpr float kFormantDecayHz = 200.0f;
constexpr float kFormantOffsetKnee1 = 0.333f;
constexpr float kFormantOffsetKnee2 = 0.666f;
constexpr float kFormantOffsetBase = 0.7495f;
constexpr float kFormantFloorAbove = 0.001f;

void formantStep(float& value, float target, float coef) { value += (target - value) * coef; }

} // namespace

float FormantModel::grainShape(float a, float b, float fp, float c3, float c4, float c5)
{
    // The window is a falling half cosine: 1 at the grain's start, 0 at its end.
    const float w = (1.0f + OscillatorModelTables::sineAt(b * 0.5f + 0.25f)) * 0.5f;
    float o;
    float floorLevel;
    if (c4 < kFormantOffsetKnee1) {
        // The first range moves the sine's start from a quarter to about three quarters of a
        // cycle; the second moves it back down, nearly continuous at the knee.
        o = 1.5f * c4 + 0.25f;
        floorLevel = 1.0f;
    } else {
        o = kFormantOffsetBase - 0.75f * (c4 - 0.33f);
        // In the middle range the floor cancels the sine's starting value, so a grain begins at
        // −floorLevel, the same level at which the closed window leaves it. Up to the first knee
        // the floor is 1, which this expression also nears there.
        floorLevel = c4 < kFormantOffsetKnee2 ? -OscillatorModelTables::sineAt(o) : kFormantFloorAbove;
    }
    const float g = OscillatorModelTables::sineAt(o + fp);
    float window = w;
    float m;
    if (c3 < 0.5f) {
        // Below 0.5, c3 weakens the grain in the second half of the note cycle; at 0 that grain
        // stays at its resting level and one grain per note remains.
        if (a >= 0.5f)
            window = 2.0f * c3 * w;
        m = 1.0f + 2.0f * c3 * (OscillatorModelTables::sineAt(a + 0.25f) - 1.0f);
    } else {
        // At c3 = 0.5 this equals the cosine of the other branch, so the modulator does not jump
        // between them.
        m = OscillatorModelTables::sineAt(a + c3 * 0.5f);
    }
    return ((g + floorLevel) * window - floorLevel) * (1.0f - c5 + c5 * m);
}

void FormantModel::init(float sampleRate, float startPhase)
{
    phaseA = startPhase;
    phaseB = startPhase;
    formantPhase = startPhase;
    pending = 0.0f;
    grainInc = 0.0f;
    firstSample = 1;
    prevOffset = 0.0f;
    prevShape = 0.0f;
    // A block reused from another voice holds anything: the previous note's modulation depth is
    // not kept.
    prevAm = 0.0f;
    rate = sampleRate;
    smoothCoef = Z5Effect::onePoleCoefficient(kSmoothingHz / rate);
    dcCoef = Z5Effect::onePoleCoefficient(kDcHz / rate);
    dcState = 0.0f;
}

void FormantModel::update(bool immediate, const float* c)
{
    ratioTarget = OscillatorModelTables::semitones(kFormantRatioSemitones * c[0]);
    fixedIncTarget = kFixedHz * ratioTarget / rate;
    trackTarget = c[2];
    shapeTarget = c[3];
    offsetTarget = c[4];
    amDepthTarget = c[5];
    // The per-sample factor shrinks grainInc, so the formant falls through each grain. With c[1]
    // at 0 the factor is exactly 1 and the pitch holds.
    decay = c[1] > 0.0f ? 1.0f - Z5Effect::onePoleCoefficient((kFormantDecayHz * c[1] * c[1] + 1.0f) / rate) : 1.0f;
    if (immediate) {
        ratio = ratioTarget;
        fixedInc = fixedIncTarget;
        track = trackTarget;
        shape = shapeTarget;
        offset = offsetTarget;
        amDepth = amDepthTarget;
    }
}

float FormantModel::render(float frequency)
{
    formantStep(ratio, ratioTarget, smoothCoef);
    formantStep(fixedInc, fixedIncTarget, smoothCoef);
    formantStep(track, trackTarget, smoothCoef);
    formantStep(shape, shapeTarget, smoothCoef);
    formantStep(offset, offsetTarget, smoothCoef);
    formantStep(amDepth, amDepthTarget, smoothCoef);
    // The positive floor also guards the division by 2u below.
    const float u = std::clamp(frequency / rate, 1e-7f, kHighestNoteInc);
    const float inc = std::min((1.0f - track) * fixedInc + track * ratio * u, kHighestGrainInc);
    phaseB += 2.0f * u;
    phaseA += u;
    grainInc *= decay;
    // No wrap has set a grain increment yet, so the first sample takes it directly.
    if (firstSample) {
        grainInc = inc;
        firstSample = 0;
    }
    float next = 0.0f;
    if (phaseB >= 1.0f) {
        grainInc = inc;
        phaseB -= 1.0f;
        // t is the part of this sample that lies after the boundary: with u = 0.05 and a wrapped
        // phase of 0.06, t = 0.6. The previous settings are therefore weighted by t and the
        // current ones by 1 − t to get their values at the boundary.
        const float t = std::clamp(phaseB / (2.0f * u), 0.0f, 1.0f);
        const bool noteWrapped = phaseA >= 1.0f;
        const float shapeAt = prevShape * t + shape * (1.0f - t);
        const float offsetAt = prevOffset * t + offset * (1.0f - t);
        const float amAt = prevAm * t + amDepth * (1.0f - t);
        const float before = grainShape(noteWrapped ? 1.0f : 0.5f, 1.0f, formantPhase + inc * (1.0f - t), shapeAt,
                                        offsetAt, amAt);
        const float after = grainShape(noteWrapped ? 0.0f : 0.5f, 0.0f, 0.0f, shape, offset, amDepth);
        const float jump = after - before;
        pending += (t * t * 0.5f) * jump;
        next = -((1.0f - t) * (1.0f - t) * 0.5f) * jump;
        // The new grain's sine starts at the boundary, so it has already run for t of a sample.
        formantPhase = t * grainInc;
        // Taking half of phaseB realigns the two phases when they wrap together, so rounding
        // cannot let them drift apart.
        if (phaseA > 1.0f)
            phaseA = phaseB * 0.5f;
    } else {
        formantPhase += grainInc;
        if (formantPhase >= 1.0f)
            formantPhase -= 1.0f;
    }
    if (phaseA >= 1.0f)
        phaseA -= 1.0f;
    // The held sample leaves only now, after a wrap has had its chance to correct it.
    const float y = pending;
    pending = grainShape(phaseA, phaseB, formantPhase, shape, offset, amDepth) + next;
    prevShape = shape;
    prevOffset = offset;
    prevAm = amDepth;
    onePoleStep(dcState, dcCoef, y);
    return kOutputGain * (y - dcState);
}

} // namespace Ysk::Z5M
