/*
 * Sends each channel through a chain of first-order all-passes and adds the result to the input,
 * so that notches form where the two cancel. Once every kControlPeriod frames controlStep moves
 * the LFO and sets coefficient slopes, which process adds frame by frame. The model selects the
 * sweep range, LFO curve, feedback law and one of two filter structures. Parameters that feed one
 * another are reapplied by setParameter, so derived values follow whichever changed last.
 */
#include "dsp/effects/modulation/VintagePhaser.h"

#include "dsp/base/math/DspMath.h"
#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/blocks/modulation/ModulationFrame.h"
#include "dsp/blocks/SwitchedDescriptor.h"
#include "dsp/effects/modulation/ModulationTypes.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace {

namespace Frame = ModulationFrame;

} // namespace

namespace VintagePhaserHelpers {

// Serves twice: as the log of the 100 Hz base and as the log of the 100:1 span that lo and hi move
// over.
constexpr float kLn100 = 4.605f;
constexpr float kLowestHz = 100.0f;
constexpr float kLowCutHz = 750.0f;
constexpr float kFeedbackDepth = 0.9f; // A = −0.9 (2f − f²)
constexpr float kTronFeedback = 0.4f;  // B = 0.4 (f² + f)
constexpr float kSoftFeedbackScale = 0.6f;
constexpr float kSoftFeedbackOffset = -0.1f;
constexpr float kPercent = 0.01f;

// Second coefficient factor of the four-stage models.
constexpr float kSecondFactor[3] = { 0.03f, 1.0f, 0.39f };

const vqParameterInfo* parameterInfoTable()
{
    static const auto table = parameterTable<VintagePhaser::kNumParameters>({
        param("Rate").type(VintagePhaser::typeRate()).byDefault(0.5f),
        param("Depth").type(Z5Effect::typePercent()).byDefault(0.5f),
        param("Feedback").type(Z5Effect::typePercent()),
        param("Offset").type(ModulationTypes::degrees()).byDefault(0.5f),
        param("OffsetType").named("Offset Type").type(VintagePhaser::typeOffsetTypes()),
        param("Model").type(VintagePhaser::typeModels()).byDefault(0.67f),
        param("Mix").type(Z5Effect::typePercent()).byDefault(0.5f),
    });
    return table.data();
}

// First-order all-pass y = c·x + s, s = x − c·y.
inline float allPass(float& state, float c, float x)
{
    const float y = c * x + state;
    state = x - c * y;
    return y;
}

} // namespace VintagePhaserHelpers

const vqParameterTypeExp* VintagePhaser::typeRate()
{
    static const vqParameterTypeExp type("Hz", "%.2f", 0.1f, 10.0f);
    return &type;
}

const vqParameterTypeExp* VintagePhaser::typeRatePercent()
{
    static const vqParameterTypeExp type("%", "%.0f", 25.0f, 400.0f);
    return &type;
}

const vqParameterTypeString* VintagePhaser::typeOffsetTypes()
{
    static const vqParameterTypeString type("Phase|Rate", -1);
    return &type;
}

const vqParameterTypeString* VintagePhaser::typeModels()
{
    static const vqParameterTypeString type("Vibe|Stone|Ninety|Tron", -1);
    return &type;
}

VintagePhaser::VintagePhaser(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    using namespace VintagePhaserHelpers;
    // Offset gets a second variant shown in percent of the rate; kOffsetType selects between the
    // two.
    SwitchedDescriptor::addVariants(descriptors, parameterInfoTable()[kOffset], typeRatePercent());
    declareParameters(parameterInfoTable(), kNumParameters, kNumParameters);
    useInstanceDescriptors(descriptors);
}

// lo and hi are positions on a logarithmic scale from 100 Hz at 0 to 10 kHz at 1, so 0.5 means
// 1000 Hz.
float VintagePhaser::getLowestHz() const { return VintagePhaserHelpers::kLowestHz * std::pow(100.0f, lo); }
float VintagePhaser::getHighestHz() const { return VintagePhaserHelpers::kLowestHz * std::pow(100.0f, hi); }

// Reports the feedback target under the same model rules as process, not the gliding value.
float VintagePhaser::getModelFeedback() const
{
    switch (model) {
    case kStone: return feedbackA;
    case kTron: return feedbackB;
    default: return VintagePhaserHelpers::kSoftFeedbackScale * feedbackA + VintagePhaserHelpers::kSoftFeedbackOffset;
    }
}

void VintagePhaser::setParameter(int index, float value)
{
    using namespace VintagePhaserHelpers;
    Z5Effect::setParameter(index, value);
    const float rate = getRateOrDefault();
    const float v = value;
    switch (index) {
    case kRate:
        // The phase covers 2 units per cycle and moves once per control step, hence both factors.
        // rightIncrement is derived from this value, so Offset has to be reapplied.
        increment = 2.0f * kControlPeriod * typeRate()->toPlain(v) / rate;
        setParameter(kOffset, values[kOffset]);
        break;
    // Each model opens its sweep around its own resting point. Depth 0.5 on kNinety gives lo = 0.3
    // and hi = 0.71, about 398 to 2630 Hz.
    case kDepth: {
        const float d = values[kDepth];
        switch (model) {
        case kVibe:
            lo = 0.69f - 0.44f * d;
            hi = 0.69f + 0.287f * (d + 0.4f * (d - d * d));
            break;
        case kStone:
            lo = 0.34f - 0.34f * d;
            hi = 0.34f + 0.58f * d;
            break;
        case kNinety:
            lo = 0.5f - 0.4f * d;
            hi = 0.5f + 0.42f * d;
            break;
        default:
            lo = 0.77f - 0.56f * d;
            hi = 0.77f + 0.14f * (2.0f * d - d * d);
            break;
        }
        // The log of the highest angular frequency per sample. Subtracting span times the LFO
        // value walks down to the lowest, so the sweep is even in octaves when the LFO is linear.
        top = std::log(DspMath::kTwoPi / rate) + kLn100 + kLn100 * hi;
        range = hi - lo;
        span = kLn100 * range;
        break;
    }
    case kFeedback:
        // At v = 0.5 feedbackA is -0.675 and feedbackB 0.3; at v = 1 they are -0.9 and 0.8.
        feedbackA = -kFeedbackDepth * (2.0f * v - v * v);
        feedbackB = kTronFeedback * (v * v + v);
        break;
    case kOffset:
        // Both meanings of Offset are computed whatever the mode. A cycle is 2 units, so v = 0.5
        // gives 2, in step with the left, while 0 and 1 give 1 and 3, half a cycle away.
        offsetTarget = 2.0f * v + 1.0f;
        rightIncrement = typeRatePercent()->toPlain(v) * increment * VintagePhaserHelpers::kPercent;
        break;
    case kOffsetType: {
        const bool wasRate = rateMode;
        rateMode = typeOffsetTypes()->toStep(v) != 0;
        SwitchedDescriptor::select(descriptors, this, observer.get(), kOffset, rateMode);
        if (rateMode != wasRate)
            setParameter(kOffset, values[kOffset]);
        break;
    }
    case kModel:
        model = std::clamp(typeModels()->toStep(v), 0, 3);
        // lo, hi, top and span all depend on the model, so Depth is reapplied to rebuild them.
        setParameter(kDepth, values[kDepth]);
        break;
    case kMix:
        mixValue = v;
        break;
    default:
        break;
    }
}

bool VintagePhaser::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    maxOmega = DspMath::kTwoPi * kMaxSweepPart;
    applyStoredValues(numVisible);
    // Makes the very first frame run controlStep, so the coefficients have slopes from the start.
    countdown = 1;
    phase = rightPhase = 0.0f;
    left = Channel {};
    right = Channel {};
    lowCutCoefficient = VintagePhaserHelpers::kLowCutHz / getRateOrDefault();
    // Both gains are 0.75 at a mix of 0.5, which lifts the middle above a linear crossfade; the
    // ends are still fully dry and fully wet.
    wet = 2.0f * mixValue - mixValue * mixValue;
    dry = 1.0f - mixValue * mixValue;
    currentA = feedbackA;
    currentB = feedbackB;
    offsetCurrent = offsetTarget;
    prepared = true;
    return true;
}

float VintagePhaser::lfoValue(float p) const
{
    // p runs from -1 to 1, so its magnitude is a triangle. The curves all give 0 at the centre and
    // 1 at the ends, and differ between: 0.5 becomes 0.425 on kVibe, 0.5 - 0.25 * range on kTron
    // and 0.4375 otherwise.
    const float a = std::fabs(p);
    const float p2 = p * p;
    switch (model) {
    case kVibe: return a + 0.3f * (p2 - a);
    case kTron: return a + range * (p2 - a);
    default: return 2.0f * p2 - p2 * p2;
    }
}

void VintagePhaser::setCoefficients(Channel& c, float p) const
{
    // LFO value 0 gives the highest frequency and 1 the lowest. The clamp keeps a high sweep at a
    // low sample rate from pushing the coefficient too far up.
    const float omega = std::min(std::exp(top - span * lfoValue(p)), maxOmega);
    // omega - 1 approximates the all-pass coefficient for small omega: 0.1 gives -0.9. The slope
    // starts from the present c1, so it lands on the target after kControlPeriod frames without a
    // jump.
    c.c1Step = (omega - 1.0f - c.c1) * (1.0f / kControlPeriod);
    // kTron uses c1 for its whole chain, and kSecondFactor has no entry for it.
    if (model != kTron) {
        const float second = std::min(VintagePhaserHelpers::kSecondFactor[model] * omega, maxOmega);
        c.c2Step = (second - 1.0f - c.c2) * (1.0f / kControlPeriod);
    }
}

void VintagePhaser::controlStep()
{
    phase += increment;
    if (phase > 1.0f)
        phase -= 2.0f;
    setCoefficients(left, phase);
    float q;
    if (rateMode) {
        // The right LFO runs freely at its own speed, continuing from the phase left by either
        // mode.
        q = rightPhase + rightIncrement;
    } else {
        // The offset glides by a share equal to increment, so it moves faster at higher LFO rates.
        offsetCurrent += increment * (offsetTarget - offsetCurrent);
        q = offsetCurrent + phase;
    }
    // offsetCurrent + phase can reach 4, so one subtraction may not be enough: 4 becomes 2, then
    // 0.
    while (q > 1.0f)
        q -= 2.0f;
    rightPhase = q;
    setCoefficients(right, q);
}

float VintagePhaser::processChannel(Channel& c, float input, float fb, float wetGain, float dryGain) const
{
    if (model == kTron) {
        float x = fb * c.feedbackState + input + Frame::kDenormalOffset;
        for (float& stage : c.stages)
            x = VintagePhaserHelpers::allPass(stage, c.c1, x);
        // Only what lies above the 750 Hz low cut is fed back, one frame late; the output takes
        // the full x.
        c.feedbackState = x - c.lowCut;
        c.lowCut += c.feedbackState * lowCutCoefficient;
        return x * wetGain + input * dryGain;
    }
    const float x = input + Frame::kDenormalOffset;
    float* s = c.stages;
    const float y1 = c.c1 * x + s[0];
    const float y2 = c.c2 * y1 + s[1];
    // Feedback enters between the second and third stage, so it circles only the last two.
    const float x3 = fb * c.feedbackState + y2;
    const float y3 = c.c1 * x3 + s[2];
    const float y4 = c.c2 * y3 + s[3];
    // The states are updated after all four outputs are known, because each output needs its
    // stage's state from the previous frame.
    s[0] = x - c.c1 * y1;
    s[1] = y1 - c.c2 * y2;
    s[2] = x3 - c.c1 * y3;
    s[3] = y3 - c.c2 * y4;
    c.feedbackState = y4;
    return y4 * wetGain + x * dryGain;
}

void VintagePhaser::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags,
                            std::int64_t offset)
{
    using namespace VintagePhaserHelpers;
    if (passesUnprepared(in, out, numFrames, offset))
        return;
    const float wetTarget = 2.0f * mixValue - mixValue * mixValue;
    const float dryTarget = 1.0f - mixValue * mixValue;
    if (silenceTailSkips(flags, numFrames)) {
        // No frames are rendered, so the gains jump to their targets. The LFO phase and countdown
        // stand still.
        wet = wetTarget;
        dry = dryTarget;
        currentA = feedbackA;
        currentB = feedbackB;
        offsetCurrent = offsetTarget;
        return;
    }
    const float ramp = Frame::blockRamp(rampStep, numFrames);
    const float wetStep = Frame::rampStep(wet, wetTarget, ramp);
    const float dryStep = Frame::rampStep(dry, dryTarget, ramp);
    const bool tron = model == kTron;
    // A reference, so the loop's increments glide the active model's own feedback member.
    float& fbCurrent = tron ? currentB : currentA;
    const float fbStep = Frame::rampStep(fbCurrent, tron ? feedbackB : feedbackA, ramp);

    for (std::int64_t i = offset; i < offset + numFrames; ++i) {
        // countdown carries over between blocks, so the control rate does not depend on the block
        // size.
        if (--countdown <= 0) {
            controlStep();
            countdown = kControlPeriod;
        }
        for (Channel* c : { &left, &right }) {
            c->c1 += c->c1Step;
            c->c2 += c->c2Step;
        }
        // kVibe and kNinety keep some negative feedback even at Feedback 0: -0.1 there, and -0.64
        // at full.
        const float fb = model == kStone || tron ? fbCurrent : kSoftFeedbackScale * fbCurrent + kSoftFeedbackOffset;
        out[0][i] = processChannel(left, in[0][i], fb, wet, dry);
        out[1][i] = processChannel(right, in[1][i], fb, wet, dry);
        wet += wetStep;
        dry += dryStep;
        fbCurrent += fbStep;
    }
    if (tron) {
        // The feedback value not in use takes its target at once, so a later model switch does not
        // start from an old setting.
        currentA = feedbackA;
    } else {
        currentB = feedbackB;
        // Clears the low-cut state that only kTron uses, so it starts from zero when that model is
        // chosen again.
        left.lowCut = right.lowCut = 0.0f;
    }
}

} // namespace Ysk::Z5M
