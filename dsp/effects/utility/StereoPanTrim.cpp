/*
 * Mixes two inputs into two outputs through four gains, one per path. setParameter stores a value
 * and recomputes the two target gains of the input it belongs to. process moves the current gains
 * towards the targets in a straight line across each block, so a change does not jump. prepare
 * sets the current gains to the targets, so that playback starts without a glide.
 */
#include "dsp/effects/utility/StereoPanTrim.h"

#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/blocks/modulation/ModulationFrame.h"

#include <algorithm>

namespace Ysk::Z5M {

namespace {

namespace Frame = ModulationFrame;

} // namespace

namespace StereoPanTrimHelpers {

const vqParameterInfo* parameterInfoTable()
{
    static const auto table = parameterTable<StereoPanTrim::kNumParameters>({
        param("LevelL").named("Left Level").type(Z5Effect::typeLevelBoost()).byDefault(0.5f),
        param("PanL").named("Left Pan").type(Z5Effect::typePercent()),
        param("PhaseLL").named("L>L Phase").type(StereoPanTrim::typePhase()),
        param("PhaseLR").named("L>R Phase").type(StereoPanTrim::typePhase()),
        param("LevelR").named("Right Level").type(Z5Effect::typeLevelBoost()).byDefault(0.5f),
        param("PanR").named("Right Pan").type(Z5Effect::typePercent()).byDefault(1.0f),
        param("PhaseRL").named("R>L Phase").type(StereoPanTrim::typePhase()),
        param("PhaseRR").named("R>R Phase").type(StereoPanTrim::typePhase()),
    });
    return table.data();
}

// Polarity lives in the sign of the gain, so flipping it glides through zero like any other
// change.
float withPhase(float gain, float phase)
{
    return phase < 0.5f ? gain : -gain;
}

} // namespace StereoPanTrimHelpers

const vqParameterTypeString* StereoPanTrim::typePhase()
{
    static const vqParameterTypeString type("+|-", -1);
    return &type;
}

StereoPanTrim::StereoPanTrim(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    declareParameters(StereoPanTrimHelpers::parameterInfoTable(), kNumParameters, kNumParameters);
}

// One input's row: its level, its pan (0 all to the left output) and its two polarities.
void StereoPanTrim::applySide(int levelIndex, int pathToLeft, int pathToRight)
{
    const float level = values[levelIndex];
    const float pan = values[levelIndex + 1];
    // Level 0.5 gives gain 1; with pan 0.25 the paths become 0.75 to the left and 0.25 to the
    // right.
    const float gain = kLevelScale * level * level;
    // The offsets rely on the enum keeping level, pan, phase to left and phase to right next to
    // each other for both inputs.
    target[pathToLeft] = (1.0f - pan) * StereoPanTrimHelpers::withPhase(gain, values[levelIndex + 2]);
    target[pathToRight] = pan * StereoPanTrimHelpers::withPhase(gain, values[levelIndex + 3]);
}

void StereoPanTrim::setParameter(int index, float value)
{
    // The base call has to come first, because applySide takes no value and reads everything from
    // the stored array.
    Z5Effect::setParameter(index, value);
    if (index >= kLevelL && index <= kPhaseLR)
        applySide(kLevelL, kLL, kLR);
    else if (index >= kLevelR && index <= kPhaseRR)
        applySide(kLevelR, kRL, kRR);
    changed = true;
}

bool StereoPanTrim::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    applyStoredValues(numVisible);
    std::copy(target, target + kNumPaths, current);
    prepared = true;
    return true;
}

void StereoPanTrim::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags,
                            std::int64_t offset)
{
    if (skipsBlock(in, out, numFrames, flags, offset, changed))
        return;
    float step[kNumPaths] = {};
    if (changed) {
        // Cleared, then raised again by a path that still has to move, so the next block computes
        // fresh steps. Once all steps are zero, later blocks skip this work.
        changed = false;
        const float ramp = Frame::blockRamp(rampStep, numFrames);
        for (int p = 0; p < kNumPaths; ++p) {
            step[p] = Frame::rampStep(current[p], target[p], ramp);
            changed = changed || step[p] != 0.0f;
        }
    }
    for (std::int64_t i = offset; i < offset + numFrames; ++i) {
        for (int p = 0; p < kNumPaths; ++p)
            current[p] += step[p];
        // Both inputs are read before either output is written, so the right output still gets the
        // original left sample when the buffers are shared.
        const float xL = in[0][i];
        const float xR = in[1][i];
        out[0][i] = current[kLL] * xL + current[kRL] * xR;
        out[1][i] = current[kLR] * xL + current[kRR] * xR;
    }
}

} // namespace Ysk::Z5M
