/*
 * Sweeps notches through a stereo signal by mixing it with the output of all-pass chains.
 * setParameter and tempoChanged turn parameters and song tempo into glide targets and an LFO
 * increment. process corrects that increment towards the song position when synced, then calls
 * controlStep once per controlPeriod frames to set a coefficient slope per channel, and
 * processChannel runs the chains and the feedback loop in between. The phase runs over 2 units per
 * cycle and is shared by both channels, the right one reading it with an offset.
 */
#include "dsp/effects/modulation/Phaser.h"

#include "dsp/base/math/DspMath.h"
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

namespace PhaserHelpers {

constexpr float kLn100 = 4.605f;             // the sweep's full span, 100 Hz to 10 kHz
// Keeps the feedback factor at 0.92 when the parameter is at its maximum, below the point where
// the loop would sustain itself.
constexpr float kFeedbackScale = 0.92f;
constexpr float kReferenceRate = 44100.0f;
constexpr float kControlFramesAtReference = 16.0f;
constexpr float kOffsetGlide = 4.0f;         // offset moves by this many LFO increments per step
constexpr float kPhaseLockRate = 4.0f;
constexpr std::uint32_t kFlagsPoles = 2;

const vqParameterInfo* parameterInfoTable()
{
    static const auto table = parameterTable<Phaser::kNumParameters>({
        param("Sync").type(Z5Effect::typeOnOff()),
        param("Rate").type(Z5Effect::typeLfoRate()).byDefault(0.5f),
        param("Depth").type(Z5Effect::typePercent()).byDefault(0.5f),
        param("Feedback").type(Z5Effect::typePercent()).byDefault(0.5f),
        param("LowCut").named("Low Cut").type(Z5Effect::typeLowFreq()).help("Reduce bass boost caused by feedback"),
        param("Centre").named("Center").type(Phaser::typeCentre()).help("Centre frequency for Depth control").byDefault(0.5f),
        param("Poles").type(Phaser::typePoles()).help("Each pair of poles produces one notch").byDefault(0.666667f).flags(kFlagsPoles),
        param("LfoWave").named("LFO Wave").type(Z5Effect::typePercent()).help("Adjust from Triangle to Sine wave modulation"),
        param("Offset").type(ModulationTypes::degrees()).help("LFO phase offset between left/right channels").byDefault(0.5f),
        param("Mix").type(Z5Effect::typePercent()).byDefault(0.5f),
    });
    return table.data();
}

// One chain of `stages` first-order all-passes with coefficient c over states[0..stages]:
// states[0] is the chain's previous input, states[j] stage j's previous output.
float allPassChain(float* states, int stages, float c, float x)
{
    float input = x;
    for (int j = 1; j <= stages; ++j) {
        // Reads states[j - 1] as the stage's previous input and states[j] as its previous output.
        // Neighbouring stages share that slot, so a chain of n stages needs n + 1 states, and
        // states[j] must stay untouched until the next pass has used it as its previous input.
        const float y = c * (states[j] - input) + states[j - 1];
        states[j - 1] = input;
        input = y;
    }
    states[stages] = input;
    return input;
}

} // namespace PhaserHelpers

const vqParameterTypeString* Phaser::typeDivisions()
{
    static const vqParameterTypeString type(TempoDivisions::kList, -1);
    return &type;
}

const vqParameterTypeExp* Phaser::typeCentre()
{
    static const vqParameterTypeExp type("Hz", nullptr, 100.0f, 10000.0f);
    return &type;
}

const vqParameterTypeString* Phaser::typePoles()
{
    static const vqParameterTypeString type("2|4|6|8", -1);
    return &type;
}

Phaser::Phaser(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    // Rate carries two descriptors, one in Hz and one in note divisions; kSync selects between
    // them.
    SwitchedDescriptor::addVariants(descriptors, PhaserHelpers::parameterInfoTable()[kRate], typeDivisions());
    declareParameters(PhaserHelpers::parameterInfoTable(), kNumParameters, kNumParameters);
    useInstanceDescriptors(descriptors);
}

void Phaser::setParameter(int index, float value)
{
    using namespace PhaserHelpers;
    Z5Effect::setParameter(index, value);
    const float rate = getRateOrDefault();
    const float v = value;
    switch (index) {
    case kSync:
        syncOn = typeOnOff()->toStep(v) != 0;
        // The same Rate value means a frequency or a division depending on syncOn, so the
        // increment is worked out again once the flag has changed.
        setParameter(kRate, values[kRate]);
        SwitchedDescriptor::select(descriptors, this, observer.get(), kRate, syncOn);
        break;
    case kRate:
        tempoChanged(0, 0.0);
        break;
    case kDepth:
    case kCentre:
        // Sweep in log frequency, so that exp(bottom + span × value) is 2πf / rate. Depth 0.5 and
        // centre 0.5 give a span of 2.30 and a sweep from about 316 Hz to 3162 Hz. At full depth
        // the centre has no effect, as the range already fills 100 Hz to 10 kHz.
        span = kLn100 * values[kDepth];
        bottom = std::log(DspMath::kTwoPi / rate) + kLn100 + (kLn100 - span) * values[kCentre];
        break;
    case kFeedback:
        feedback.target = kFeedbackScale * v;
        break;
    case kLowCut:
        lowCutCoefficient = onePoleCoefficient(typeLowFreq()->toPlain(v) / rate);
        break;
    case kPoles:
        poleChoice = typePoles()->toStep(v);
        break;
    case kLfoWave:
        wave = 2.0f * v;
        break;
    case kOffset:
        // Ranges from 1 to 3. The middle value 2 is a whole cycle, so both channels move together;
        // either end puts them half a cycle apart.
        offsetPhase.target = 2.0f * v + 1.0f;
        break;
    case kMix:
        mix.target = v;
        // At v = 0.5 both gains are 0.75; the ends give pure dry and pure wet.
        wet.target = 2.0f * v - v * v;
        dry.target = 1.0f - v * v;
        break;
    default:
        break;
    }
}

// Sets the phase advance per control step and is also how a Rate change is applied; the arguments
// are not read. At one cycle per beat, 120 BPM, 44.1 kHz and a period of 16, the increment is 16 ×
// 2 × 2 / 44100 = 0.00145.
void Phaser::tempoChanged(std::uint32_t changes, double positionJump)
{
    const float v = values[kRate];
    if (syncOn) {
        syncSpeed = 2.0f * TempoDivisions::cyclesPerBeat(typeDivisions()->toStep(v));
        syncPhaseTerm = v * syncSpeed;
        increment = static_cast<float>(controlPeriod) * syncSpeed * static_cast<float>(Frame::beatsPerSampleOf(streamInfo));
    } else {
        increment = 2.0f * static_cast<float>(controlPeriod) * typeLfoRate()->toPlain(v) / getRateOrDefault();
    }
}

bool Phaser::prepare(vqStreamInfo* info)
{
    using namespace PhaserHelpers;
    Z5Effect::prepare(info);
    const float rate = getRateOrDefault();
    // Keeps the control interval near 0.36 ms at different rates: 16 frames at 44.1 kHz, 17 at 48
    // kHz. It must be set before applyStoredValues, because the LFO increment is computed from it.
    controlPeriod = std::max(1, static_cast<int>(rate * kControlFramesAtReference / kReferenceRate));
    invControlPeriod = 1.0f / static_cast<float>(controlPeriod);
    maxOmega = DspMath::kTwoPi * kMaxSweepPart;
    applyStoredValues(numVisible);
    countdown = 1;
    phase = 0.0f;
    left = Channel {};
    right = Channel {};
    for (LinearGlide* r : { &wet, &dry, &mix, &feedback, &offsetPhase })
        r->current = r->target;
    prepared = true;
    return true;
}

// 1 − ω for the LFO value at phase p, with ω held below the stable limit.
float Phaser::coefficientFor(float p) const
{
    const float a = std::fabs(p);
    float value;
    // Blends three shapes that run from 0 at p = 0 to 1 at |p| = 1: the triangle |p| at wave 0, t
    // = 2|p| − p² at wave 1 and t² at wave 2. At p = 0.5 these are 0.5, 0.75 and 0.5625. Both
    // branches give t at wave 1, so the shape changes without a jump.
    if (wave < 1.0f) {
        value = a + wave * (a - p * p);
    } else {
        const float t = 2.0f * a - p * p;
        value = t + (wave - 1.0f) * (t * t - t);
    }
    return 1.0f - std::min(std::exp(bottom + span * value), maxOmega);
}

void Phaser::controlStep(float blockIncrement)
{
    phase += blockIncrement;
    if (phase > 1.0f)
        phase -= 2.0f;
    // Slope that brings the coefficient to its new value after controlPeriod frames, since process
    // adds it once per frame.
    left.coefficientStep = (coefficientFor(phase) - left.coefficient) * invControlPeriod;
    // The offset glides in proportion to the LFO increment, so a slow LFO also changes its channel
    // offset slowly.
    offsetPhase.current += (offsetPhase.target - offsetPhase.current) * PhaserHelpers::kOffsetGlide * increment;
    float q = offsetPhase.current + phase;
    // A loop is needed because the offset reaches 3: with a phase of 1 the sum is 4 and takes two
    // turns.
    while (q > 1.0f)
        q -= 2.0f;
    right.coefficientStep = (coefficientFor(q) - right.coefficient) * invControlPeriod;
}

// The song's LFO phase: the Rate's phase term plus the bar position in beats at the synced
// speed, wrapped into [−1, 1) with a floored modulo so that the sweep runs forward before the
// bar start too.
double Phaser::syncedPhase() const
{
    return Frame::wrapSignedPhase(static_cast<double>(syncPhaseTerm) - 1.0 +
                                  static_cast<double>(syncSpeed) * Frame::beatsIntoBar(streamInfo));
}

float Phaser::processChannel(Channel& c, float input, float k) const
{
    using namespace PhaserHelpers;
    const float x = input + Frame::kDenormalOffset;
    const float loop = c.feedbackSample * feedback.current;
    float last;
    float result;
    // Six or eight poles use one chain inside the feedback loop.
    if (poleChoice >= 2) {
        last = allPassChain(c.states, 2 * (poleChoice + 1), c.coefficient, loop + x);
        result = last * wet.current + input * dry.current;
    } else {
        const int stages = 2 * (poleChoice + 1);
        // Two or four poles use two chains of that length. The first stands outside the feedback
        // loop and is blended in by the mix; the second takes that blend plus the feedback. Its
        // states start at stages + 1, right behind the first chain's.
        const float first = allPassChain(c.states, stages, c.coefficient, x);
        const float a = input + (first - input) * k;
        last = allPassChain(c.states + stages + 1, stages, c.coefficient, loop + a);
        result = last * wet.current + a * dry.current;
    }
    // Subtracting the one-pole low-pass leaves the part above the low cut for the next frame's
    // feedback. The sample is taken before lowCut is updated from it.
    c.feedbackSample = last - c.lowCut;
    c.lowCut += c.feedbackSample * lowCutCoefficient;
    return result;
}

void Phaser::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    using namespace PhaserHelpers;
    if (passesUnprepared(in, out, numFrames, offset))
        return;
    if (silenceTailSkips(flags, numFrames)) {
        // Nothing sounds here, so the glides may jump to their targets and the next audible block
        // starts settled.
        for (LinearGlide* r : { &wet, &dry, &mix, &feedback, &offsetPhase })
            r->current = r->target;
        if (syncOn) {
            phase = static_cast<float>(syncedPhase());
        } else {
            phase += static_cast<float>(numFrames) * invControlPeriod * increment;
            while (phase > 1.0f)
                phase -= 2.0f;
        }
        return;
    }
    const float ramp = Frame::blockRamp(rampStep, numFrames);

    float blockIncrement = increment;
    if (syncOn) {
        auto target = static_cast<float>(syncedPhase());
        // Moves the target by a whole cycle so that the correction takes the shorter way round:
        // from phase 0.9 to target −0.95 it becomes 1.05, a step of 0.15 instead of −1.85.
        if (phase >= 0.0f && target < phase - 1.0f)
            target += 2.0f;
        else if (phase < 0.0f && target > phase + 1.0f)
            target -= 2.0f;
        // Spreads the correction over the control steps. It closes the phase error at a rate of 4
        // per second, so 512 frames at 44.1 kHz remove about 4.6% of it, and a jump in song
        // position bends the sweep instead of cutting it.
        blockIncrement = increment + static_cast<float>(controlPeriod) * (target - phase) * kPhaseLockRate * invSampleRate;
    }

    const bool fewPoles = poleChoice < 2;
    const float wetStep = Frame::rampStep(wet.current, wet.target, ramp);
    const float dryStep = Frame::rampStep(dry.current, dry.target, ramp);
    const float feedbackStep = Frame::rampStep(feedback.current, feedback.target, ramp);
    // The mix glide matters to the two-chain form alone; with more poles it is held and set to its
    // target after the loop.
    const float mixStep = fewPoles ? Frame::rampStep(mix.current, mix.target, ramp) : 0.0f;

    for (std::int64_t i = offset; i < offset + numFrames; ++i) {
        if (--countdown <= 0) {
            controlStep(blockIncrement);
            countdown = controlPeriod;
        }
        left.coefficient += left.coefficientStep;
        right.coefficient += right.coefficientStep;
        const float outL = processChannel(left, in[0][i], mix.current);
        const float outR = processChannel(right, in[1][i], mix.current);
        // Both outputs are written after both inputs have been read, so the buffers may be the
        // same.
        out[0][i] = outL;
        out[1][i] = outR;
        wet.current += wetStep;
        dry.current += dryStep;
        feedback.current += feedbackStep;
        mix.current += mixStep;
    }

    // Stages the pole choice leaves unused start from rest when it changes.
    const int used = fewPoles ? 2 * (2 * (poleChoice + 1) + 1) : 2 * (poleChoice + 1) + 1;
    for (Channel* c : { &left, &right })
        std::fill(c->states + std::min(used, kMaxStates), c->states + kMaxStates, 0.0f);
    if (!fewPoles)
        mix.current = mix.target;
}

} // namespace Ysk::Z5M
