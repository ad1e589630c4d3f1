/*
 * Opens or closes a stereo signal by comparing a key level with a threshold. process picks the
 * key, either the input itself or the input filtered by keyOf, and passes its louder channel to
 * decide, which moves the one shared gain before that frame is scaled. The open and closed gains
 * ramp from block to block, while the hold counter, the gain and the filter states persist between
 * calls. Silent blocks skip the loop and move the gain by a closed formula. setParameter stores
 * the cutoff of the crossovers, and process hands it to them at the next block that is not
 * skipped.
 */
#include "dsp/effects/dynamics/Gate.h"

#include "dsp/base/math/DspMath.h"
#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/blocks/modulation/ModulationFrame.h"
#include "dsp/effects/dynamics/DynamicsTypes.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace GateHelpers {

// Position v maps to -60 + 60 v dB; the default 0.5 gives -30 dB, a gain of about 0.032.
constexpr float kThresholdFloorDb = -60.0f;
constexpr float kKeyLowestHz = 20.0f;
constexpr float kKeyRangeRatio = 1000.0f; // 20 Hz .. 20 kHz
constexpr float kAttackRangeRatio = 100000.0f;
constexpr float kHoldRangeRatio = 10000.0f;

const vqParameterInfo* parameterInfoTable()
{
    // Rows stand in the order of Gate::Parameter; adding one means changing the enum and
    // kNumParameters too.
    static const auto table = parameterTable<Gate::kNumParameters>({
        param("Thresh").named("Threshold").type(Gate::typeThreshold()).byDefault(0.5f),
        param("Attack").type(DynamicsTypes::typeShortTime()),
        param("Hold").type(DynamicsTypes::typeLongTime()).byDefault(0.5f),
        param("Release").type(DynamicsTypes::typeLongTime()).byDefault(0.25f),
        param("Range").type(Z5Effect::typeBiPercent()).byDefault(1.0f),
        param("Highpass").type(Gate::typeHighpass()),
        param("Lowpass").type(Gate::typeLowpass()).byDefault(1.0f),
        param("KeyFilter").named("Key Filter").type(Gate::typeKeyFilter()),
    });
    return table.data();
}

float timeCoefficient(float seconds, float rate)
{
    // The share of the remaining distance covered in one frame. 0.01 s at 48 kHz is 480 frames and
    // gives about 0.00208, which covers 63 % of the way in those 480 frames.
    return 1.0f - std::exp(-1.0f / (seconds * rate));
}

// One step of the gain towards target; a step too small to change the float lands on the
// target, so that a settled gate passes its input exactly.
void approach(float& gain, float target, float coefficient)
{
    const float next = gain + (target - gain) * coefficient;
    gain = next == gain ? target : next;
}

} // namespace GateHelpers

const vqParameterTypeFloat* Gate::typeThreshold()
{
    static const vqParameterTypeFloat type("dB", "%.1f", GateHelpers::kThresholdFloorDb, 0.0f);
    return &type;
}

const vqParameterTypeExp* Gate::typeHighpass()
{
    using namespace GateHelpers;
    static const vqParameterTypeExp type("Hz", nullptr, kKeyLowestHz, kKeyLowestHz * kKeyRangeRatio);
    return &type;
}

const vqParameterTypeExp* Gate::typeLowpass()
{
    using namespace GateHelpers;
    static const vqParameterTypeExp type("Hz", nullptr, kKeyLowestHz, kKeyLowestHz * kKeyRangeRatio);
    return &type;
}

const vqParameterTypeString* Gate::typeKeyFilter()
{
    // The step number is stored directly as keyMode, so the order of the names must match KeyMode.
    static const vqParameterTypeString type("Out|In|Listen", -1);
    return &type;
}

Gate::Gate(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    declareParameters(GateHelpers::parameterInfoTable(), kNumParameters, kNumParameters);
}

void Gate::setParameter(int index, float value)
{
    using namespace GateHelpers;
    Z5Effect::setParameter(index, value);
    const float v = value;
    const float rate = getRateOrDefault();
    switch (index) {
    case kThreshold: threshold = DspMath::decibelsToGain(kThresholdFloorDb - kThresholdFloorDb * v); break;
    case kAttack:
        // A coefficient of 1 makes the gain reach its target within one frame.
        attackCoef = v < kInstantAttackBelow
                         ? 1.0f
                         : timeCoefficient(DynamicsTypes::kFastestTime * std::pow(kAttackRangeRatio, v), rate);
        break;
    case kHold:
        // Counted in whole frames, with the fraction dropped: 0.1 s at 48 kHz is about 4800.
        holdSamples = static_cast<std::int32_t>(DynamicsTypes::kLongRangeBottom * std::pow(kHoldRangeRatio, v) * rate);
        break;
    case kRelease:
        releaseCoef = timeCoefficient(DynamicsTypes::kLongRangeBottom * std::pow(kHoldRangeRatio, v), rate);
        break;
    case kRange: {
        // The centre 0.5 gives r = 0 and both gains 1, so the gate has no effect. 0.75 gives r =
        // 0.5 and a closed gain of 0.25, about -12 dB; 0.25 mirrors this with an open gain of
        // 0.25, which ducks. The floor keeps the lower gain above zero.
        const float r = 2.0f * v - 1.0f;
        if (r > 0.0f) {
            openGain = 1.0f;
            closedGain = std::max((1.0f - r) * (1.0f - r), kGainFloor);
        } else {
            closedGain = 1.0f;
            openGain = std::max((r + 1.0f) * (r + 1.0f), kGainFloor);
        }
        break;
    }
    // The cutoff as a fraction of half the sample rate: 20 Hz at 48 kHz is about 0.00083.
    case kHighpass: highpassNorm = 2.0f * kKeyLowestHz * std::pow(kKeyRangeRatio, v) / rate; break;
    case kLowpass:
        // With a coefficient of 1, keyOf's low-pass gives back its input plus kKeyOffset in the
        // same frame, so it filters nothing.
        keyLowpassCoef =
            v > kLowpassOpenAbove ? 1.0f : onePoleCoefficient(kKeyLowestHz * std::pow(kKeyRangeRatio, v) / rate);
        break;
    case kKeyFilter: keyMode = typeKeyFilter()->toStep(v); break;
    default: break;
    }
}

bool Gate::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    for (auto& channel : keyStates)
        channel[0] = channel[1] = 0.0f;
    crossovers[0] = CrossoverFilter();
    crossovers[1] = CrossoverFilter();
    // Coefficients and hold length depend on the rate, so this follows the base class's prepare;
    // the ramped gains then start at the new targets with no ramp left to run.
    applyStoredValues(kNumParameters);
    openGainRamped = openGain;
    closedGainRamped = closedGain;
    // A prepared gate rests closed: at its closed gain, not in silence.
    gain = closedGain;
    openStep = closedStep = 0.0f;
    // The crossovers were replaced above. A negative value differs from any real cutoff, so the
    // next processed block sets their frequency again.
    appliedHighpass = -1.0f;
    gateState = kClosed;
    return true;
}

void* Gate::getData(std::uint32_t id, std::int64_t* size)
{
    if (id != kStateId)
        return Z5Effect::getData(id, size);
    if (size != nullptr)
        *size = sizeof gateState;
    // Points at the member itself, so what it shows changes with later blocks and it lasts as long
    // as the gate.
    return &gateState;
}

// Three cases in order: a level above the threshold refills the hold, a running hold counts down
// while the gain still heads for open, and otherwise the gain heads for closed. The attack can
// therefore finish after a short key has gone. Both ramps move on by one step per call, so it must
// run exactly once a frame.
bool Gate::decide(float d, bool keyed)
{
    using namespace GateHelpers;
    bool triggered = false;
    if (d > threshold) {
        holdCounter = holdSamples;
        approach(gain, openGainRamped, attackCoef);
        triggered = true;
    } else if (holdCounter != 0) {
        holdCounter -= 1;
        approach(gain, keyed ? openGain : openGainRamped, attackCoef);
    } else {
        approach(gain, closedGainRamped, releaseCoef);
    }
    openGainRamped += openStep;
    closedGainRamped += closedStep;
    return triggered;
}

float Gate::keyOf(int channel, float x)
{
    float(&s)[2] = keyStates[channel];
    // Two coupled states form a low-pass: with a steady input s[0] settles at 0 and s[1] at the
    // input plus the offset. The crossover's high band then removes what lies below the high-pass
    // cutoff.
    s[0] += keyLowpassCoef * (x + kKeyOffset - s[0] - s[1]);
    s[1] += keyLowpassCoef * s[0];
    double low = 0.0, high = 0.0;
    crossovers[channel].processBands(static_cast<double>(s[1]), low, high);
    return static_cast<float>(high);
}

void Gate::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    // A hold shortened while it runs takes effect at once.
    holdCounter = std::min(holdCounter, holdSamples);
    if (silenceTailSkips(flags, numFrames)) {
        openGainRamped = openGain;
        closedGainRamped = closedGain;
        // The hold uses up its frames first and the rest move the gain. With 200 left in a block
        // of 512, the gain moves for 312 frames.
        if (holdCounter >= numFrames) {
            holdCounter -= static_cast<std::int32_t>(numFrames);
        } else {
            const auto m = static_cast<float>(numFrames - holdCounter);
            const float c = closedGain <= gain ? releaseCoef : attackCoef;
            // The same result as m single steps: with c = 0.00208 and m = 480, about 37 % of the
            // distance to the closed gain is left.
            gain = closedGain + (gain - closedGain) * std::pow(1.0f - c, m);
            holdCounter = 0;
            if (gain - closedGain < kGainFloor)
                gain = closedGain;
        }
        return;
    }
    if (highpassNorm != appliedHighpass) {
        appliedHighpass = highpassNorm;
        crossovers[0].setFrequency(highpassNorm);
        crossovers[1].setFrequency(highpassNorm);
    }
    openStep = ModulationFrame::rampStep(openGainRamped, openGain, rampStep);
    closedStep = ModulationFrame::rampStep(closedGainRamped, closedGain, rampStep);

    const float* inLeft = in[0] + offset;
    const float* inRight = in[1] + offset;
    float* outLeft = out[0] + offset;
    float* outRight = out[1] + offset;
    bool triggered = false;
    if (keyMode == kKeyOut) {
        for (std::int64_t i = 0; i < numFrames; ++i) {
            const float l = inLeft[i];
            const float r = inRight[i];
            // decide stands before the || so that it runs for each frame; the other way round, the
            // gain and the hold would stop moving after the first trigger of the block.
            triggered = decide(std::max(std::fabs(l), std::fabs(r)), false) || triggered;
            outLeft[i] = l * gain;
            outRight[i] = r * gain;
        }
        // The unused key path rests: cleared low-pass, crossovers decaying one sample a block.
        for (int c = 0; c < 2; ++c) {
            keyStates[c][0] = keyStates[c][1] = 0.0f;
            double low = 0.0, high = 0.0;
            crossovers[c].processBands(0.0, low, high);
        }
    } else {
        const bool listen = keyMode == kKeyListen;
        for (std::int64_t i = 0; i < numFrames; ++i) {
            const float l = inLeft[i];
            const float r = inRight[i];
            const float keyLeft = keyOf(0, l);
            const float keyRight = keyOf(1, r);
            triggered = decide(std::max(std::fabs(keyLeft), std::fabs(keyRight)), true) || triggered;
            // Listening sends out the key without the gain, while decide keeps the gain and the
            // hold running for the return to normal output.
            outLeft[i] = listen ? keyLeft : l * gain;
            outRight[i] = listen ? keyRight : r * gain;
        }
    }
    gateState = triggered ? kTriggered : holdSamples != 0 ? kHolding : kClosed;
    // A NaN key never opens the gate, so a NaN in the key states would hold it shut without ever
    // reaching the output: checked once a block, it clears the module.
    if (!std::isfinite(keyStates[0][0] + keyStates[0][1] + keyStates[1][0] + keyStates[1][1] + gain) ||
        !crossovers[0].isStateFinite() || !crossovers[1].isStateFinite())
        prepare(streamInfo);
}

} // namespace Ysk::Z5M
