/*
 * Drives one chorus core from four parameters and runs it in place on the output buffers. The two
 * mode switches and the hiss switch combine into a core mode and a hiss level, while the mix only
 * moves a target that the core glides to. Each block is skipped, filled with chorused hiss, or cut
 * into grid pieces for the full path. prepare has to run first, since it sizes the core's line,
 * the hiss buffer and the grid together.
 */
#include "dsp/effects/modulation/JunoChorus.h"

#include "dsp/base/math/RandomGenerators.h"
#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/blocks/modulation/ModulationFrame.h"

#include <algorithm>
#include <cstring>

namespace Ysk::Z5M {

namespace {

namespace Frame = ModulationFrame;

} // namespace

namespace JunoChorusHelpers {

constexpr float kOnAbove = 0.5f;

const vqParameterInfo* parameterInfoTable()
{
    static const auto table = parameterTable<JunoChorus::kNumParameters>({
        param("Mode1Param").named("Chorus I").type(Z5Effect::typeOnOff()),
        param("Mode2Param").named("Chorus II").type(Z5Effect::typeOnOff()),
        param("NoiseOnOffParam").named("Chorus Noise").type(Z5Effect::typeOnOff()),
        param("DryWetMixParam").named("Chorus Dry/Wet Mix").type(Z5Effect::typePercent()).byDefault(0.5f),
    });
    return table.data();
}

} // namespace JunoChorusHelpers

JunoChorus::JunoChorus(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    declareParameters(JunoChorusHelpers::parameterInfoTable(), kNumParameters, kNumParameters);
}

void JunoChorus::applyModes()
{
    using namespace JunoChorusHelpers;
    const int m = (values[kModeOne] > kOnAbove ? 1 : 0) + (values[kModeTwo] > kOnAbove ? 2 : 0);
    core.setMode(m);
    // Hiss needs a running mode, so a nonzero noiseLevel implies that core.mode is not 0; the
    // hiss-only path in process relies on this.
    noiseLevel = m != 0 && values[kNoise] > kOnAbove ? kNoiseLevel : 0.0f;
}

void JunoChorus::setParameter(int index, float value)
{
    // applyModes reads all three switches back from values instead of taking the argument, so the
    // base call comes first.
    Z5Effect::setParameter(index, value);
    switch (index) {
    case kModeOne:
    case kModeTwo:
    case kNoise:
        applyModes();
        break;
    case kMix:
        core.mixTarget = value;
        break;
    default:
        break;
    }
}

bool JunoChorus::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    const float rate = getRateOrDefault();
    // The core turns a mode's times into frames at its own sample rate, so it gets the rate before
    // the stored values are applied.
    core.prepare(rate, 1.0f / rate);
    const int block = info != nullptr && info->blockSize > 0 ? info->blockSize : kDefaultBlockSize;
    if (noise.size() != static_cast<std::size_t>(block))
        noise.assign(static_cast<std::size_t>(block), 0.0f);
    // The grid period equals the hiss buffer's size, which keeps fillRandomBipolar within the
    // buffer for each piece.
    grid.reset(block);
    applyStoredValues(numVisible);
    prepared = true;
    return true;
}

void JunoChorus::processPiece(float** out, long numFrames, std::int64_t offset, bool endsPeriod)
{
    float* left = out[0] + offset;
    float* right = out[1] + offset;
    if (noiseLevel != 0.0f)
        fillRandomBipolar(noise.data(), numFrames);
    // Only a running mode folds the input to mono. In mode 0 both channels stay as they are, and
    // once the mix has faded out the core leaves them untouched.
    if (core.mode != 0)
        for (long i = 0; i < numFrames; ++i)
            left[i] = 0.5f * (left[i] + right[i]);
    if (noiseLevel != 0.0f)
        core.processWithNoise(left, left, right, numFrames, &noise, noiseLevel, endsPeriod);
    else
        core.process(left, left, right, numFrames, endsPeriod);
}

void JunoChorus::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    if (passesUnprepared(in, out, numFrames, offset))
        return;
    if (numFrames <= 0)
        return;
    if (silenceTailSkips(flags, numFrames)) {
        // Frames that are not processed still count towards the grid, so later pieces are cut at
        // the right ticks.
        grid.pass(numFrames);
        return;
    }
    Frame::passThrough(in, out, numFrames, offset);
    // Everything below runs in place on the outputs, in pieces cut at the grid's ticks (never
    // longer than the hiss buffer).
    if (Frame::inputSilent(flags)) {
        if (noiseLevel != 0.0f) {
            grid.forEachPiece(numFrames, offset, [&](std::int64_t n, std::int64_t at, bool, bool) {
                fillRandomBipolar(noise.data(), static_cast<long>(n));
                core.processNoiseOnly(out[0] + at, out[1] + at, static_cast<long>(n), &noise, noiseLevel);
            });
            return;
        }
        // The line keeps filling with silence so that it holds no stale sound when input returns.
        const int size = core.lineSize();
        for (std::int64_t i = 0; i < numFrames && size > 0; ++i) {
            core.line[static_cast<std::size_t>(core.writeIndex)] = 0.0f;
            if (++core.writeIndex >= size)
                core.writeIndex = 0;
        }
        grid.pass(numFrames);
        keepTailWhileRinging(flags, out, numFrames, offset);
        return;
    }
    grid.forEachPiece(numFrames, offset, [&](std::int64_t n, std::int64_t at, bool, bool endsPeriod) {
        processPiece(out, static_cast<long>(n), at, endsPeriod);
    });
}

} // namespace Ysk::Z5M
