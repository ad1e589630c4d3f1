/*
 * Supplies the rotation for the surround panners: a slow phase that advances once per control
 * block, and the law that turns a position on the circle into speaker weights. The phase runs from
 * -1 to 1 over one cycle, either at a free rate or tied to the song position. prepare comes first,
 * since setRate scales its increment by the control block; after that tick counts frames and
 * rotation reads the phase.
 */
#include "dsp/effects/utility/SurroundPanControl.h"

#include "dsp/base/Z5Effect.h"
#include "dsp/blocks/modulation/ModulationFrame.h"
#include "dsp/blocks/SwitchedDescriptor.h"
#include "dsp/blocks/modulation/TempoDivisions.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace {

// The two factors differ by exactly 1, which brings the curve to 0 at x = 1.
constexpr float kPanLawLinear = 1.225f;
constexpr float kPanLawSquare = 0.225f;

} // namespace

float SurroundPanControl::panLaw(float x)
{
    // Callers pass a squared distance: halfway, 0.25 gives about 0.708, or -3 dB. Beyond 1 the
    // polynomial turns negative, hence the cut to 0.
    return x < 1.0f ? 1.0f - kPanLawLinear * x + kPanLawSquare * x * x : 0.0f;
}

// Position counts turns, and whole turns drop out. For 0.3 the scaled value is 1.5, so slots 1 and
// 2 get about 0.708 × gain each on top of the floor.
void SurroundPanControl::panCircle(double position, float gain, float weights[kSpeakers])
{
    double p = std::isfinite(position) ? position - std::floor(position) : 0.0;
    const double scaled = static_cast<double>(kSpeakers) * p;
    // Rounding may land a fraction just below 1 on 5: that is slot 0 again.
    const int k = std::clamp(static_cast<int>(scaled), 0, kSpeakers - 1);
    const auto t = static_cast<float>(std::clamp(scaled - k, 0.0, 1.0));
    for (int i = 0; i < kSpeakers; ++i)
        weights[i] = kWeightFloor;
    weights[k] += panLaw(t * t) * gain;
    weights[(k + 1) % kSpeakers] += panLaw((1.0f - t) * (1.0f - t)) * gain;
}

const vqParameterTypeString* SurroundPanControl::typeDivisions()
{
    static const vqParameterTypeString type(TempoDivisions::kList, -1);
    return &type;
}

const vqParameterTypeString* SurroundPanControl::typeRearOrder()
{
    static const vqParameterTypeString type("LR|RL", -1);
    return &type;
}

const vqParameterTypeString* SurroundPanControl::typeAuto()
{
    static const vqParameterTypeString type("Off|Left|Right", -1);
    return &type;
}

float SurroundPanControl::autoSpeed(float value)
{
    switch (typeAuto()->toStep(value)) {
    case 1:
        return -kAutoSpeed;
    case 2:
        return kAutoSpeed;
    default:
        return 0.0f;
    }
}

void SurroundPanControl::addRateVariants(InstanceDescriptors& holder, const vqParameterInfo& rateRow)
{
    SwitchedDescriptor::addVariants(holder, rateRow, typeDivisions());
}

void SurroundPanControl::prepare(float sampleRate)
{
    controlBlock = std::max(1, static_cast<int>(sampleRate * kControlSeconds));
    inverseControlBlock = 1.0f / static_cast<float>(controlBlock);
    // Makes the very first tick report a control block, so gains need not wait for a full one.
    countdown = 1;
    synced = false;
    cyclesPerBeat = 0.0f;
    phase = 1.0;
    increment = 0.0;
}

void SurroundPanControl::setRate(bool sync, float rateValue, const vqStreamInfo* info, float sampleRate)
{
    synced = sync;
    if (synced) {
        cyclesPerBeat = TempoDivisions::cyclesPerBeat(typeDivisions()->toStep(rateValue));
        // Phase change per control block; the factor 2 is the length of a cycle from -1 to 1. At 1
        // Hz free rate, 48000 Hz and a block of 480 frames it is 0.02.
        increment = controlBlock * 2.0 * cyclesPerBeat * ModulationFrame::beatsPerSampleOf(info);
    } else {
        cyclesPerBeat = 0.0f;
        increment = controlBlock * 2.0 * Z5Effect::typeLfoRate()->toPlain(rateValue) / sampleRate;
    }
    if (!std::isfinite(increment))
        increment = 0.0;
}

void SurroundPanControl::followSong(const vqStreamInfo* info)
{
    if (!synced || info == nullptr)
        return;
    const double next = ModulationFrame::wrapSignedPhase(ModulationFrame::beatsIntoBar(info) * 2.0 * cyclesPerBeat);
    if (std::isfinite(next))
        phase = next;
}

void SurroundPanControl::wrap()
{
    if (phase > 1.0)
        phase -= 2.0;
    // Written as a negation so that NaN also gets in, along with jumps of more than one cycle.
    if (!(phase >= -1.0 && phase <= 1.0))
        phase = ModulationFrame::wrapSignedPhase(std::isfinite(phase) ? phase : 1.0);
}

void SurroundPanControl::advanceSkipped(std::int64_t frames)
{
    // A synced phase is taken from the song position by followSong, so it must not be advanced
    // here as well.
    if (synced)
        return;
    phase += static_cast<double>(frames) * increment * inverseControlBlock;
    wrap();
}

bool SurroundPanControl::tick(bool held)
{
    if (--countdown > 0)
        return false;
    countdown = controlBlock;
    if (held) {
        phase = 1.0;
    } else {
        phase += increment;
        wrap();
    }
    return true;
}

double SurroundPanControl::rotation(float speed, float rotate) const
{
    // The phase term spans 0 to 2 × speed turns, and rotate is a percentage of one turn: 20 moves
    // by one of five slots.
    return static_cast<double>(speed) * (phase + 1.0) + static_cast<double>(rotate) / 100.0;
}

} // namespace Ysk::Z5M
