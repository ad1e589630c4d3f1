/*
 * Shifts every frequency in a stereo signal by a fixed number of hertz, or ring-modulates it in
 * the two-sideband mode. For a shift, each channel's PhaseSplitter yields two outputs, which
 * process multiplies by a shared sine and cosine and adds or subtracts. The result passes a DC
 * blocker and a clip, then feeds back one sample later. setParameter mostly stores targets that
 * process adopts per block, and a mode change waits until the mix has faded to dry. prepare must
 * run first, or process takes the unprepared path.
 */
#include "dsp/effects/pitch/FrequencyShifter.h"

#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/blocks/modulation/ModulationFrame.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace {

namespace Frame = ModulationFrame;

} // namespace

namespace FrequencyShifterHelpers {

constexpr double kPhaseScale = 2147483648.0; // 2^31
constexpr float kInvPhaseScale = 1.0f / 2147483648.0f;
// A full turn is the whole 32-bit range, so phase additions wrap by themselves.
constexpr std::uint32_t kQuarterTurn = 1u << 30;
constexpr float kHalfSine[4] = { 1.5707948f, -0.645921f, 0.07948767f, -0.004362476f };

const vqParameterInfo* parameterInfoTable()
{
    static const auto table = parameterTable<FrequencyShifter::kNumParameters>({
        param("Mode").type(FrequencyShifter::typeModes()),
        param("Freq").type(FrequencyShifter::typeFreq()).byDefault(0.25f),
        param("Feedback").type(Z5Effect::typePercent()),
        param("Mix").type(Z5Effect::typePercent()).byDefault(1.0f),
    });
    return table.data();
}

std::int32_t asSigned(std::uint32_t word)
{
    return static_cast<std::int32_t>(word); // two's complement, as C++17 implementations define it
}

} // namespace FrequencyShifterHelpers

const vqParameterTypeString* FrequencyShifter::typeModes()
{
    // The order of the names fixes the step numbers that process compares with its mode constants.
    static const vqParameterTypeString type("Up|Down|Up & Down|Stereo", -1);
    return &type;
}

const vqParameterTypeExp* FrequencyShifter::typeFreq()
{
    static const vqParameterTypeExp type("Hz", nullptr, 0.01f, 10000.0f);
    return &type;
}

// Odd polynomial close to sin(pi/2 * z) for z in [-1, 1]; at z = 1 it gives about 0.999999.
float FrequencyShifter::halfSine(float z)
{
    using namespace FrequencyShifterHelpers;
    const float z2 = z * z;
    return z * (kHalfSine[0] + z2 * (kHalfSine[1] + z2 * (kHalfSine[2] + kHalfSine[3] * z2)));
}

// Uses the double-angle identity 2*sin² - 1, so the jump of the signed phase from +1 to -1
// vanishes in the square. The cosine comes out negated: phase 0 gives -1 and 0, a quarter turn
// gives 0 and 1.
void FrequencyShifter::quadrature(std::uint32_t phase, float& cosine, float& sine)
{
    using namespace FrequencyShifterHelpers;
    const float c = halfSine(static_cast<float>(asSigned(phase)) * kInvPhaseScale);
    const float s = halfSine(static_cast<float>(asSigned(phase + kQuarterTurn)) * kInvPhaseScale);
    cosine = 2.0f * c * c - 1.0f;
    sine = 2.0f * s * s - 1.0f;
}

// Also reloads the coefficients and the four-value sequence, so the splitter isn't usable until
// this has run.
void FrequencyShifter::PhaseSplitter::reset()
{
    using State = FrequencyShifterState;
    inputHistory[0] = inputHistory[1] = 0.0f;
    for (int i = 0; i < kSections; ++i) {
        historyA[i][0] = historyA[i][1] = 0.0f;
        historyB[i][0] = historyB[i][1] = 0.0f;
        coefficientsB[i] = State::kSecondCoefficients[i];
    }
    // Chain A's first coefficient is kept with the network's start values.
    coefficientsA[0] = State::kOscillatorStart[3];
    for (int i = 0; i < State::kFirstChain; ++i)
        coefficientsA[i + 1] = State::kFirstCoefficients[i];
    for (int i = 0; i < State::kQuadratureValues; ++i)
        sequence[i] = State::kQuadratureStart[i];
    outA = outB = previousB = 0.0f;
    offset = State::kOscillatorStart[2];
}

// Multiplies the input by a repeating four-value sequence, runs it through two all-pass chains and
// multiplies again on the way out. Chain B is used one sample late, with the sequence value that
// belongs to that delay.
void FrequencyShifter::PhaseSplitter::step(float u)
{
    const float x = (u + offset) * sequence[0];
    auto runChain = [&](float (*history)[2], const float* coefficients) {
        float s = x;
        float sTwoAgo = inputHistory[1];
        for (int i = 0; i < kSections; ++i) {
            // All-pass over a two-sample delay: y = c * (s - y two ago) + s two ago.
            const float y = (s - history[i][1]) * coefficients[i] + sTwoAgo;
            // This section's output from two samples ago is the next section's delayed input, so
            // it must be saved before the history shifts.
            sTwoAgo = history[i][1];
            history[i][1] = history[i][0];
            history[i][0] = y;
            s = y;
        }
        return s;
    };
    const float chainA = runChain(historyA, coefficientsA);
    const float chainB = runChain(historyB, coefficientsB);
    outA = chainA * sequence[0];
    outB = previousB * sequence[3];
    previousB = chainB;
    // Both chains read this history, so it moves on only after both have run.
    inputHistory[1] = inputHistory[0];
    inputHistory[0] = x;
    const float last = sequence[3];
    sequence[3] = sequence[2];
    sequence[2] = sequence[1];
    sequence[1] = sequence[0];
    // Completes the rotation; after four steps the sequence is back where it began.
    sequence[0] = last;
}

FrequencyShifter::FrequencyShifter(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    clearPhasor(&phasor);
    declareParameters(FrequencyShifterHelpers::parameterInfoTable(), kNumParameters, kNumParameters);
}

void FrequencyShifter::setParameter(int index, float value)
{
    using namespace FrequencyShifterHelpers;
    Z5Effect::setParameter(index, value);
    switch (index) {
    case kMode:
        modeTarget = typeModes()->toStep(value);
        break;
    case kFreq: {
        // 1 stands for half the sample rate. 1000 Hz at 48000 gives 0.0417 and an increment of
        // 89478485, which is 2^32 / 48. Very small ratios stop the oscillator, and the cap is
        // applied before the integer conversion.
        const float ratio = std::fabs(2.0f * typeFreq()->toPlain(value) / getRateOrDefault());
        phasor.increment = ratio < kZeroRatioBelow
                               ? 0u
                               : static_cast<std::uint32_t>(static_cast<double>(std::min(kMaxRatio, ratio)) * kPhaseScale);
        break;
    }
    case kFeedback:
        feedbackTarget = kFeedbackScale * value;
        break;
    case kMix:
        mixTarget = value;
        break;
    default:
        break;
    }
}

void FrequencyShifter::resetNetwork()
{
    splitters[0].reset();
    splitters[1].reset();
    feedbackState[0] = feedbackState[1] = 0.0f;
    dcState[0] = dcState[1] = 0.0f;
}

bool FrequencyShifter::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    resetNetwork();
    clearPhasor(&phasor);
    dcCoefficient = kDcBlockerHz / getRateOrDefault();
    // Comes after clearPhasor because the frequency parameter writes its increment into the
    // phasor.
    applyStoredValues(numVisible);
    // Jumps to the targets, so the first block starts without a fade.
    feedback = feedbackTarget;
    currentMix = mixTarget;
    modeInUse = modeTarget;
    prepared = true;
    return true;
}

void FrequencyShifter::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags,
                               std::int64_t offset)
{
    if (passesUnprepared(in, out, numFrames, offset))
        return;
    // Nothing is audible here, so pending changes are adopted at once, without the fade to dry.
    if (silenceTailSkips(flags, numFrames)) {
        feedback = feedbackTarget;
        currentMix = mixTarget;
        modeInUse = modeTarget;
        return;
    }
    feedback = feedbackTarget;
    // A pending mode change pulls the mix to zero first, whatever the user's setting.
    const float mixGoal = modeInUse == modeTarget ? mixTarget : 0.0f;
    const float mixStep = Frame::rampStep(currentMix, mixGoal, Frame::blockRamp(rampStep, numFrames));
    if (currentMix < kModeSwitchBelow && modeInUse != modeTarget) {
        // Faded to dry: switch and restart the network from silence; the next block fades back.
        modeInUse = modeTarget;
        resetNetwork();
    }
    for (PhaseSplitter& splitter : splitters)
        splitter.offset = splitter.offset > 0.0f ? -kSplitterOffset : kSplitterOffset;

    const bool ring = modeInUse == kUpAndDown;
    // The sign selects the sideband that survives. In Stereo the left channel behaves as in Down
    // and the right as in Up.
    const float signLeft = modeInUse == kUp ? 1.0f : -1.0f;
    const float signRight = modeInUse == kDown ? -1.0f : 1.0f;
    const float wetTrim = ring ? 1.0f - kRingFeedbackTrim * feedback : 1.0f;
    for (std::int64_t i = offset; i < offset + numFrames; ++i) {
        // Both inputs are copied before either output is written, so in and out may share buffers.
        const float dry[2] = { in[0][i] + kInputOffset, in[1][i] + kInputOffset };
        float wet[2];
        if (ring) {
            phasor.phase += phasor.increment;
            float c = 0.0f;
            float s = 0.0f;
            quadrature(phasor.phase, c, s);
            // A product splits into sum and difference tones of half amplitude each; the factor 2
            // restores their level.
            for (int ch = 0; ch < 2; ++ch)
                wet[ch] = c * (2.0f * dry[ch] + feedback * feedbackState[ch]);
        } else {
            splitters[0].step(feedback * feedbackState[0] + dry[0]);
            splitters[1].step(feedback * feedbackState[1] + dry[1]);
            phasor.phase += phasor.increment;
            float c = 0.0f;
            float s = 0.0f;
            quadrature(phasor.phase, c, s);
            wet[0] = splitters[0].outB * c + splitters[0].outA * signLeft * s;
            wet[1] = splitters[1].outB * c + splitters[1].outA * signRight * s;
        }
        for (int ch = 0; ch < 2; ++ch) {
            const float w = std::clamp(wet[ch] - dcState[ch], -kWetClip, kWetClip);
            // Storing the clipped value bounds what the feedback loop can build up.
            feedbackState[ch] = w;
            dcState[ch] += dcCoefficient * w;
            // A mix of 0 leaves just the dry signal, which hides the network restart at a mode
            // switch.
            out[ch][i] = (w * wetTrim - dry[ch]) * currentMix + dry[ch];
        }
        currentMix += mixStep;
    }
    keepTailWhileRinging(flags, out, numFrames, offset);
}

} // namespace Ysk::Z5M
