/*
 * Varies the level of a stereo signal with a low-frequency oscillator, optionally with the right
 * channel half a cycle away from the left. setParameter turns the settings into working values,
 * tempoChanged turns the rate into cycles per sample, and process advances one phase per frame and
 * smooths a gain for each channel from it. Sync and Mode both rerun the Rate case, because the
 * increment or the Square edges depend on them. prepare comes first, since the edge coefficients
 * need the sample rate.
 */
#include "dsp/effects/modulation/VintageTremolo.h"

#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/blocks/modulation/ModulationFrame.h"
#include "dsp/blocks/SwitchedDescriptor.h"
#include "dsp/blocks/modulation/TempoDivisions.h"
#include "dsp/effects/modulation/ModulationTypes.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace {

namespace Frame = ModulationFrame;

} // namespace

namespace VintageTremoloHelpers {

constexpr float kSineLift = 0.3849f;     // lifts u − u³ to 0 .. 0.7698
constexpr float kPanOffset = 0.5f;
constexpr float kTremRiseHz = 60.3f;
constexpr float kTremFallHz = 16.4f;
constexpr float kTremDuty = 0.58f;
// At v = 0 the rise speed is e^3.6 = 36.6 per second and at v = 1 it is e^5.2 = 181, so the Pan
// edges sharpen as the Rate setting goes up.
constexpr float kPanRise[2] = { 1.6f, 3.6f }; // rate e^(a v + b)
constexpr float kPanFall[2] = { 2.0f, 2.8f };
constexpr float kPanDuty[2] = { 0.15f, 0.57f }; // a v² + b

const vqParameterInfo* parameterInfoTable()
{
    // The rows keep the order of the Parameter enum, because the constructor picks the Rate row by
    // its index.
    static const auto table = parameterTable<VintageTremolo::kNumParameters>({
        param("Depth").type(Z5Effect::typePercent()).byDefault(0.75f),
        param("Sync").type(Z5Effect::typeOnOff()),
        param("Rate").type(VintageTremolo::typeRate()).byDefault(0.78f),
        param("Shape").type(VintageTremolo::typeShapes()).byDefault(1.0f),
        param("SyncPhase").named("Sync Phase").type(ModulationTypes::degrees()).byDefault(0.5f),
        param("Mode").type(VintageTremolo::typeModes()),
    });
    return table.data();
}

} // namespace VintageTremoloHelpers

const vqParameterTypeExp* VintageTremolo::typeRate()
{
    static const vqParameterTypeExp type("Hz", "%.2f", 0.25f, 13.0f);
    return &type;
}

const vqParameterTypeString* VintageTremolo::typeDivisions()
{
    static const vqParameterTypeString type(TempoDivisions::kList, -1);
    return &type;
}

const vqParameterTypeString* VintageTremolo::typeShapes()
{
    static const vqParameterTypeString type("Sine|Square", -1);
    return &type;
}

const vqParameterTypeString* VintageTremolo::typeModes()
{
    static const vqParameterTypeString type("Trem|Pan", -1);
    return &type;
}

VintageTremolo::VintageTremolo(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    SwitchedDescriptor::addVariants(descriptors, VintageTremoloHelpers::parameterInfoTable()[kRate], typeDivisions());
    declareParameters(VintageTremoloHelpers::parameterInfoTable(), kNumParameters, kNumParameters);
    useInstanceDescriptors(descriptors);
}

void VintageTremolo::setParameter(int index, float value)
{
    using namespace VintageTremoloHelpers;
    Z5Effect::setParameter(index, value);
    const float rate = getRateOrDefault();
    const float v = value;
    switch (index) {
    case kDepth:
        depthValue = v;
        break;
    case kSync:
        syncOn = typeOnOff()->toStep(v) != 0;
        setParameter(kRate, values[kRate]);
        SwitchedDescriptor::select(descriptors, this, observer.get(), kRate, syncOn);
        break;
    case kRate:
        tempoChanged(0, 0.0);
        // A zero offset means Trem, with fixed edge speeds; Pan derives them from v. Each
        // coefficient is the share of the remaining distance covered per frame, for example 1 −
        // e^(−60.3 / 48000) = 0.00126 at 48 kHz.
        if (rightOffset == 0.0f) {
            rise = 1.0f - std::exp(-kTremRiseHz / rate);
            duty = kTremDuty;
            fall = 1.0f - std::exp(-kTremFallHz / rate);
        } else {
            rise = 1.0f - std::exp(-std::exp(kPanRise[0] * v + kPanRise[1]) / rate);
            duty = kPanDuty[0] * v * v + kPanDuty[1];
            fall = 1.0f - std::exp(-std::exp(kPanFall[0] * v + kPanFall[1]) / rate);
        }
        break;
    case kShape:
        square = typeShapes()->toStep(v) != 0;
        break;
    case kSyncPhase:
        // Gives a shift in cycles above 0 and up to 1, with the middle setting as no audible
        // shift: 0.5 gives 1.0, a whole cycle, while 0.25 gives 0.25 and 0.75 gives 0.75.
        syncPhase = v < 0.5f ? 0.5f - v : 1.5f - v;
        break;
    case kMode:
        // Has to change before the Rate case runs, which reads it to choose between the Trem and
        // Pan edges.
        rightOffset = typeModes()->toStep(v) != 0 ? kPanOffset : 0.0f;
        setParameter(kRate, values[kRate]);
        break;
    default:
        break;
    }
}

void VintageTremolo::tempoChanged(std::uint32_t changes, double positionJump)
{
    const float v = values[kRate];
    syncSpeed = TempoDivisions::cyclesPerBeat(typeDivisions()->toStep(v));
    if (syncOn)
        increment = syncSpeed * static_cast<float>(Frame::beatsPerSampleOf(streamInfo));
    else
        increment = typeRate()->toPlain(v) / getRateOrDefault();
}

bool VintageTremolo::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    applyStoredValues(numVisible);
    // From 1 the first increment wraps, so the first free-running frame lies just past the start
    // of a cycle.
    phase = 1.0f;
    gainLeft = gainRight = 1.0f;
    smoothedDepth = kDepthScale * depthValue;
    prepared = true;
    return true;
}

void VintageTremolo::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags,
                             std::int64_t offset)
{
    if (passesUnprepared(in, out, numFrames, offset))
        return;
    if (silenceTailSkips(flags, numFrames)) {
        // The free LFO keeps time through skipped silence; a synced one is placed again from the
        // song position in the next processed block.
        if (!syncOn)
            phase = std::fmod(static_cast<float>(numFrames) * increment + phase, 1.0f);
        gainLeft = gainRight = 1.0f;
        return;
    }
    if (syncOn) {
        // A floored wrap: a position before the bar start still gives a phase in [0, 1).
        phase = static_cast<float>(Frame::wrapUnitPhase(Frame::beatsIntoBar(streamInfo) * syncSpeed + syncPhase));
    }

    if (!square) {
        const float depthStep =
            Frame::rampStep(smoothedDepth, kDepthScale * depthValue, Frame::blockRamp(rampStep, numFrames));
        for (std::int64_t i = offset; i < offset + numFrames; ++i) {
            phase += increment;
            if (phase > 1.0f)
                phase -= 1.0f;
            float right = phase + rightOffset;
            if (right > 1.0f)
                right -= 1.0f;
            const float uL = 2.0f * phase - 1.0f;
            const float uR = 2.0f * right - 1.0f;
            // The lifted cubic peaks at 0.7698, so full depth (1.3) brings the goal to 1 − 1.0007,
            // about zero, and a depth of 0.75 (0.975 scaled) leaves about 0.25.
            const float sL = uL - uL * uL * uL + VintageTremoloHelpers::kSineLift;
            const float sR = uR - uR * uR * uR + VintageTremoloHelpers::kSineLift;
            gainLeft += (1.0f - sL * smoothedDepth - gainLeft) * kSineSmoothing;
            gainRight += (1.0f - sR * smoothedDepth - gainRight) * kSineSmoothing;
            out[0][i] = in[0][i] * gainLeft;
            out[1][i] = in[1][i] * gainRight;
            smoothedDepth += depthStep;
        }
    } else {
        // This goal applies before the gain is squared at the output: depth 0.75 gives 1 − 0.5625
        // = 0.4375, heard as a gain of about 0.19. The floor keeps the goal above zero at full
        // depth.
        const float low = std::max(kSquareFloor, 1.0f - depthValue * depthValue);
        for (std::int64_t i = offset; i < offset + numFrames; ++i) {
            phase += increment;
            if (phase > 1.0f)
                phase -= 1.0f;
            float right = phase + rightOffset;
            if (right > 1.0f)
                right -= 1.0f;
            gainLeft += phase < duty ? (1.0f - gainLeft) * rise : (low - gainLeft) * fall;
            gainRight += right < duty ? (1.0f - gainRight) * rise : (low - gainRight) * fall;
            out[0][i] = in[0][i] * gainLeft * gainLeft;
            out[1][i] = in[1][i] * gainRight * gainRight;
        }
    }
    keepTailWhileRinging(flags, out, numFrames, offset);
}

} // namespace Ysk::Z5M
