/*
 * Scales the six channels, sets the width of the front and rear pairs, and folds chosen channels
 * into the front pair. Levels, widths and the output trim end up in one array of targets, which
 * process approaches with a linear step per frame; the fold switches are plain flags read directly
 * in the loop. Each frame is first assembled in a local six-channel array and then copied to as
 * many outputs as the stream has. As in other modules of this kind, the changed flag tells process
 * whether ramps have to be worked out.
 */
#include "dsp/effects/utility/SurroundDownmix.h"

#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/blocks/modulation/ModulationFrame.h"
#include "dsp/effects/utility/SurroundChannels.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace {

namespace Ch = SurroundChannels;
namespace Frame = ModulationFrame;

} // namespace

namespace SurroundDownmixHelpers {

const vqParameterInfo* parameterInfoTable()
{
    // Rows stand in the order of the Parameter enum, whose values index them. Levels are squared
    // later: the default 0.708 for the centre becomes a gain of about 0.5, and 0.316 for the LFE
    // about 0.1.
    static const auto table = parameterTable<SurroundDownmix::kNumParameters>({
        param("LevelL").named("Front Left Level").type(Z5Effect::typeLevel()).byDefault(1.0f),
        param("LevelR").named("Front Right Level").type(Z5Effect::typeLevel()).byDefault(1.0f),
        param("WidthLR").named("Front Width").type(SurroundDownmix::typeWidth()).byDefault(0.5f),
        param("LevelLs").named("Rear Left Level").type(Z5Effect::typeLevel()).byDefault(1.0f),
        param("LevelRs").named("Rear Right Level").type(Z5Effect::typeLevel()).byDefault(1.0f),
        param("WidthLsRs").named("Rear Width").type(SurroundDownmix::typeWidth()).byDefault(0.5f),
        param("DownmixLsRs").named("Rear Downmix").type(Z5Effect::typeOnOff()).help("Mix Ls,Rs into L,R").byDefault(1.0f),
        param("LevelC").named("Center Level").type(Z5Effect::typeLevel()).byDefault(0.708f),
        param("DownmixC").named("Center Downmix ").type(Z5Effect::typeOnOff()).help("Mix C into L,R").byDefault(1.0f),
        param("LevelLFE").named("LFE Level").type(Z5Effect::typeLevel()).byDefault(0.316f),
        param("DownmixLFE").named("LFE Downmix").type(Z5Effect::typeOnOff()).help("Mix LFE into L,R").byDefault(1.0f),
        param("Output").type(SurroundDownmix::typeOutput()).byDefault(0.5f),
    });
    return table.data();
}

} // namespace SurroundDownmixHelpers

const vqParameterTypeFloat* SurroundDownmix::typeWidth()
{
    static const vqParameterTypeFloat type("%", "%.0f", 0.0f, 200.0f);
    return &type;
}

const vqParameterTypeCutBoost* SurroundDownmix::typeOutput()
{
    static const vqParameterTypeCutBoost type(-20.0f, 20.0f);
    return &type;
}

SurroundDownmix::SurroundDownmix(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    declareParameters(SurroundDownmixHelpers::parameterInfoTable(), kNumParameters, kNumParameters);
}

// The smoothed gain a level parameter sets, −1 for the other parameters.
int SurroundDownmix::smoothedOfLevel(int index)
{
    switch (index) {
    case kLevelL: return kGainL;
    case kLevelR: return kGainR;
    case kLevelLs: return kGainLs;
    case kLevelRs: return kGainRs;
    case kLevelC: return kGainC;
    case kLevelLfe: return kGainLfe;
    default: return -1;
    }
}

void SurroundDownmix::setParameter(int index, float value)
{
    Z5Effect::setParameter(index, value);
    const int level = smoothedOfLevel(index);
    if (level >= 0) {
        // The output trim is already part of each level target, so it needs no ramp or
        // multiplication of its own in process.
        target[level] = outputGain * value * value;
    } else {
        switch (index) {
        case kWidthLR:
            // The factor is the share of the pair's difference moved across: 0.5 at value 0 makes
            // both sides equal, 0 at the default changes nothing, and -0.5 at value 1 doubles the
            // difference.
            target[kFrontWidth] = 0.5f - value;
            break;
        case kWidthLsRs:
            target[kRearWidth] = 0.5f - value;
            break;
        case kDownmixLsRs:
            rearDownmix = value >= 0.5f;
            break;
        case kDownmixC:
            centreDownmix = value >= 0.5f;
            break;
        case kDownmixLfe:
            lfeDownmix = value >= 0.5f;
            break;
        case kOutput:
            // Value 1 gives about 10 and value 0 about 0.1. The level targets contain the old
            // trim, so all six are rebuilt from the stored values; this also makes the order in
            // which levels and trim arrive irrelevant.
            outputGain = std::exp((value - 0.5f) * kOutputDecades);
            for (const int each : { kLevelL, kLevelR, kLevelLs, kLevelRs, kLevelC, kLevelLfe })
                target[smoothedOfLevel(each)] = outputGain * values[each] * values[each];
            break;
        default:
            break;
        }
    }
    changed = true;
}

bool SurroundDownmix::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    applyStoredValues(numVisible);
    // Starts at the targets, so the first block does not ramp up from zero or from earlier
    // settings.
    std::copy(target, target + kNumSmoothed, current);
    prepared = true;
    return true;
}

void SurroundDownmix::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags,
                              std::int64_t offset)
{
    if (skipsBlock(in, out, numFrames, flags, offset, changed, Ch::passedChannelsOf(streamInfo)))
        return;
    float step[kNumSmoothed] = {};
    if (changed) {
        // Stays raised as long as one value still has a step to take; the next block then works
        // out fresh steps from where this one ended.
        changed = false;
        const float ramp = Frame::blockRamp(rampStep, numFrames);
        for (int k = 0; k < kNumSmoothed; ++k) {
            step[k] = Frame::rampStep(current[k], target[k], ramp);
            changed = changed || step[k] != 0.0f;
        }
    }
    const int inputs = Ch::inputsOf(streamInfo);
    const int outputs = Ch::outputsOf(streamInfo);
    // An alias, not a copy: the steps added below stay in current for the next block. Settled
    // values have a step of 0 and do not move.
    float* g = current;
    for (std::int64_t i = offset; i < offset + numFrames; ++i) {
        for (int k = 0; k < kNumSmoothed; ++k)
            g[k] += step[k];
        // All inputs of the frame are read before an output is written, so a buffer serving as
        // both input and output still gives the right samples.
        const float l = Ch::sampleOf(in, Ch::kLeft, inputs, i);
        const float r = Ch::sampleOf(in, Ch::kRight, inputs, i);
        const float ls = Ch::sampleOf(in, Ch::kLeftSurround, inputs, i);
        const float rs = Ch::sampleOf(in, Ch::kRightSurround, inputs, i);
        const float c = Ch::sampleOf(in, Ch::kCentre, inputs, i) * g[kGainC];
        const float e = Ch::sampleOf(in, Ch::kLfe, inputs, i) * g[kGainLfe];
        float frame[Ch::kSix];
        // Collects centre and LFE, each with its own gain, for both front channels. It is added
        // after the front width and levels, which therefore do not affect it.
        float mix = 0.0f;
        frame[Ch::kCentre] = centreDownmix ? 0.0f : c;
        if (centreDownmix)
            mix += c;
        frame[Ch::kLfe] = lfeDownmix ? 0.0f : e;
        if (lfeDownmix)
            mix += e;
        // With l = 1, r = 0 and a factor of -0.5, d is 0.5 and the pair becomes 1.5 and -0.5. A
        // factor of 0.5 gives 0.5 and 0.5. The sum l + r is the same in both cases.
        const float d = (r - l) * g[kFrontWidth];
        frame[Ch::kLeft] = (l + d) * g[kGainL] + mix;
        frame[Ch::kRight] = (r - d) * g[kGainR] + mix;
        const float dr = (rs - ls) * g[kRearWidth];
        const float rearL = (ls + dr) * g[kGainLs];
        const float rearR = (rs - dr) * g[kGainRs];
        // Adds to the front entries, so these must be set first. Both branches fill the two
        // surround entries, which leaves no entry of frame unset.
        if (rearDownmix) {
            frame[Ch::kLeft] += rearL;
            frame[Ch::kRight] += rearR;
            frame[Ch::kLeftSurround] = frame[Ch::kRightSurround] = 0.0f;
        } else {
            frame[Ch::kLeftSurround] = rearL;
            frame[Ch::kRightSurround] = rearR;
        }
        // The folds are complete by now, so a stereo output still receives the folded centre, LFE
        // and rear signals.
        for (int k = 0; k < outputs; ++k)
            out[k][i] = frame[k];
    }
}

} // namespace Ysk::Z5M
