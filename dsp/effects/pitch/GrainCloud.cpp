/*
 * Turns the parameters into per-frame rates, lengths and coefficients, then renders the delay one
 * frame at a time. The history is an interleaved ring written downwards, so a frame d frames old
 * lies 2 × d positions above the write position. Each frame lays filtered feedback into a slot
 * ahead of the write position, adds the input, may start a grain, and passes the sum of the active
 * grains through the filters. prepare has to run first, because it sizes the ring. A grain fixes
 * its envelope, speed, start and pan when it starts, so later changes to those settings reach only
 * later grains.
 */
#include "dsp/effects/pitch/GrainCloud.h"

#include "dsp/base/math/RandomGenerators.h"
#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/blocks/smoothing/OnePoleStep.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Ysk::Z5M {

namespace GrainCloudHelpers {

// Lifts a full setting to 1.0001, so that even a draw of exactly 1 passes the strict comparison in
// process.
constexpr float kProbabilityScale = 1.0001f;
// The negative sign flips the polarity of the signal on each trip through the feedback path.
constexpr float kFeedbackScale = -0.99f;
constexpr float kFeedbackLengthLimit = 2.0f; // feedback × min(1, 2 / length share)
constexpr float kLowCutOffBelow = 0.01f;
constexpr float kLowCutOffHz = 10.0f;
// Above a setting of 0.8 the coefficient is blended toward 1.33. The scale of 5 is 1 / (1 − 0.8),
// so the blend is complete at a setting of 1.
constexpr float kHighCutBendFrom = 0.8f;
constexpr float kHighCutBendTo = 1.33f;
constexpr float kHighCutBendScale = 5.0f;
constexpr float kTiny = 1e-8f;
// renderGrain reads twice per output frame, so a step of 0.5 per read is the unshifted pitch.
constexpr float kHalfSpeed = 0.5f;

// The row is the quantise step less one, as Off needs no row, and the column is the rounded
// semitone plus 12. Entries have to stay within −12..12, because renderGrain can move by at most
// one frame per read.
constexpr float kQuantizeTable[GrainCloud::kQuantizeSteps - 1][GrainCloud::kQuantizeEntries] = {
    { -12, -11, -10, -9, -8, -7, -6, -5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 },
    { -12, -10, -10, -8, -8, -6, -6, -4, -4, -2, -2, 0, 0, 0, 2, 2, 4, 4, 6, 6, 8, 8, 10, 10, 12 },
    { -12, -12, -10, -10, -8, -7, -7, -5, -5, -3, -3, -1, 0, 0, 2, 2, 4, 5, 5, 7, 7, 9, 9, 11, 12 },
    { -12, -10, -10, -9, -9, -7, -5, -5, -4, -4, -2, -2, 0, 0, 2, 3, 3, 5, 7, 7, 8, 8, 10, 10, 12 },
    { -12, -12, -12, -12, -5, -5, -5, -5, -5, 0, 0, 0, 0, 0, 0, 0, 7, 7, 7, 7, 7, 12, 12, 12, 12 },
    { -12, -12, -12, -12, -12, -12, -12, -12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 12, 12, 12, 12, 12, 12, 12, 12 },
};

// The rows must stay in the order of GrainCloud::Parameter, since values[] and setParameter go by
// that enum. The table is static, so the returned pointer stays valid.
const vqParameterInfo* parameterInfoTable()
{
    static const auto table = parameterTable<GrainCloud::kNumParameters>({
        param("RateSync").named("Sync").type(Z5Effect::typeOnOff()),
        param("Rate").type(GrainCloud::typeRate()).byDefault(0.5f),
        param("Length").type(GrainCloud::typeLength()).byDefault(0.5f),
        param("Attack").type(Z5Effect::typePercent()).byDefault(0.5f),
        param("Direction").type(GrainCloud::typeDirections()),
        param("Probability").type(Z5Effect::typePercent()).byDefault(1.0f),
        param("RandomPan").named("Random Pan").type(Z5Effect::typePercent()),
        param("Pitch").type(GrainCloud::typePitch()).byDefault(0.5f),
        param("RandomPitch").named("Random Pitch").type(GrainCloud::typeRandomPitch()),
        param("PitchQuantize").named("Pitch Quantize").type(GrainCloud::typeQuantize()),
        param("DelaySync").named("Sync").type(Z5Effect::typeOnOff()),
        param("Delay").type(GrainCloud::typeLongDelay()),
        param("RandomDelay").named("Random Delay").type(GrainCloud::typeShortDelay()),
        param("AltDelay").named("Alternating Delay").type(GrainCloud::typeShortDelay()),
        param("Feedback").type(Z5Effect::typePercent()),
        param("FeedbackDelay").named("Feedback Delay").type(GrainCloud::typeLongDelay()),
        param("LowCut").named("Low Cut").type(Z5Effect::typeLowFreq()),
        param("HighCut").named("High Cut").type(Z5Effect::typeHighFreq()).byDefault(1.0f),
        param("Mix").type(Z5Effect::typePercent()).byDefault(1.0f),
    });
    return table.data();
}

// x wrapped into [0, span) for a span that is a multiple of 2 and any x.
inline std::int32_t wrapIndex(std::int64_t x, std::int32_t span)
{
    // In C++ the remainder takes the sign of x, so a negative one needs one span added: −2 with a
    // span of 10 gives 8.
    const std::int64_t wrapped = x % span;
    return static_cast<std::int32_t>(wrapped < 0 ? wrapped + span : wrapped);
}

} // namespace GrainCloudHelpers

const vqParameterTypeExp* GrainCloud::typeRate()
{
    static const vqParameterTypeExp type("Hz", nullptr, 1.0f, 100.0f);
    return &type;
}

const vqParameterTypeSquared* GrainCloud::typeLength()
{
    static const vqParameterTypeSquared type("%", "%.1f", 0.0f, 800.0f);
    return &type;
}

const vqParameterTypeString* GrainCloud::typeDirections()
{
    static const vqParameterTypeString type("Forwards|Reverse|Alternating|Random", -1);
    return &type;
}

const vqParameterTypeFloat* GrainCloud::typePitch()
{
    static const vqParameterTypeFloat type("semi", "%+.2f", -12.0f, 12.0f);
    return &type;
}

const vqParameterTypeSquared* GrainCloud::typeRandomPitch()
{
    static const vqParameterTypeSquared type("%", "%.1f", 0.0f, 100.0f);
    return &type;
}

const vqParameterTypeString* GrainCloud::typeQuantize()
{
    static const vqParameterTypeString type("Off|1 semi|2 semi|Major|Minor|Fifths|Octaves", -1);
    return &type;
}

const vqParameterTypeSquared* GrainCloud::typeLongDelay()
{
    static const vqParameterTypeSquared type("ms", "%.0f", 0.0f, 4000.0f);
    return &type;
}

const vqParameterTypeSquared* GrainCloud::typeShortDelay()
{
    static const vqParameterTypeSquared type("ms", "%.0f", 0.0f, 2000.0f);
    return &type;
}

// Adding 12.5 and truncating rounds to the nearest column. With Major, 3.6 becomes 16.1, column
// 16, and lands on 4, while 1.4 becomes column 13 and lands on 0. The clamp keeps out-of-range
// pitches inside the table, and a step outside the table's rows returns the pitch unchanged.
float GrainCloud::quantized(int step, float semitones)
{
    if (step <= kQuantizeOff || step >= kQuantizeSteps)
        return semitones;
    const int entry = std::clamp(static_cast<int>(semitones + 12.5f), 0, kQuantizeEntries - 1);
    return GrainCloudHelpers::kQuantizeTable[step - 1][entry];
}

GrainCloud::GrainCloud(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    declareParameters(GrainCloudHelpers::parameterInfoTable(), kNumParameters, kNumParameters);
}

int GrainCloud::activeGrains() const
{
    return static_cast<int>(std::count_if(std::begin(grains), std::end(grains),
                                          [](const Grain& grain) { return grain.envelope > 0.0f; }));
}

// spawnRate is in grains per frame and grainLength in frames. At 10 Hz and 48000 frames per second
// the spacing is 4800 frames, so a length of 200 % gives 9600 frames and two grains overlapping.
void GrainCloud::applyTiming()
{
    using namespace GrainCloudHelpers;
    spawnRate = typeRate()->toPlain(values[kRate]) / getRateOrDefault();
    const float share = typeLength()->toPlain(values[kLength]) / 100.0f;
    grainLength = share / spawnRate;
    // Longer grains overlap more and sum louder, so feedback shrinks beyond a share of 2: 800 % is
    // a share of 8 and leaves a quarter. A share of 0 divides to infinity, and min then picks 1.
    feedback = kFeedbackScale * values[kFeedback] * std::min(1.0f, kFeedbackLengthLimit / share);
}

// delay counts frames, but feedbackDelay counts interleaved positions and must stay even to keep
// left and right apart. The added 1 keeps both at least one frame long; 1000 ms at 48000 gives
// 48001 frames and 96002 positions.
void GrainCloud::applyDelays()
{
    const float rate = getRateOrDefault();
    delay = typeLongDelay()->toPlain(values[kDelay]) * 0.001f * rate + 1.0f;
    feedbackDelay = 2 * static_cast<std::int32_t>(typeLongDelay()->toPlain(values[kFeedbackDelay]) * 0.001f * rate + 1.0f);
}

void GrainCloud::tempoChanged(std::uint32_t changes, double)
{
    if ((changes & TransportChange::kTempo) != 0)
        applyDelays();
}

void GrainCloud::setParameter(int index, float value)
{
    using namespace GrainCloudHelpers;
    // The base call comes first because applyTiming and applyDelays read values[] rather than the
    // argument.
    Z5Effect::setParameter(index, value);
    const float rate = getRateOrDefault();
    const float v = value;
    switch (index) {
    case kRateSync:
        setParameter(kRate, values[kRate]);
        break;
    case kRate:
    case kLength:
    case kFeedback:
        applyTiming();
        break;
    case kAttack:
        // A smoothstep curve gives finer control near both ends: 0.25 becomes about 0.156, and 0.5
        // stays 0.5.
        attackShare = (3.0f - 2.0f * v) * v * v;
        break;
    case kDirection:
        direction = typeDirections()->toStep(v);
        break;
    case kPitchQuantize:
        quantize = typeQuantize()->toStep(v);
        break;
    case kProbability:
        probability = v * kProbabilityScale;
        break;
    case kRandomPan:
        panAmount = v;
        break;
    case kPitch:
        // Held as −1..1 so that startGrain can blend it with a bipolar random draw before scaling
        // to semitones.
        pitch = 2.0f * v - 1.0f;
        break;
    case kRandomPitch:
        randomPitch = v * v;
        break;
    case kDelaySync:
        setParameter(kDelay, values[kDelay]);
        setParameter(kFeedbackDelay, values[kFeedbackDelay]);
        break;
    case kDelay:
    case kFeedbackDelay:
        tempoChanged(TransportChange::kTempo, 0.0);
        break;
    case kRandomDelay:
        randomDelay = typeShortDelay()->toPlain(v) * 0.001f * rate;
        break;
    case kAltDelay:
        altDelay = typeShortDelay()->toPlain(v) * 0.001f * rate;
        break;
    case kLowCut:
        // At the bottom of the range a fixed 10 Hz corner replaces the parameter's curve, so the
        // low cut keeps running as a slow filter instead of being bypassed.
        lowCut = v <= kLowCutOffBelow ? kLowCutOffHz / rate : onePoleCoefficient(typeLowFreq()->toPlain(v) / rate);
        break;
    case kHighCut:
        highCut = onePoleCoefficient(typeHighFreq()->toPlain(v) / rate);
        if (v > kHighCutBendFrom)
            highCut += (kHighCutBendTo - highCut) * (v - kHighCutBendFrom) * kHighCutBendScale;
        break;
    case kMix:
        // Both gains are 0.75 at the middle setting, and the ends give purely dry or purely wet
        // sound.
        wet = 2.0f * v - v * v;
        dry = 1.0f - v * v;
        break;
    default:
        break;
    }
}

bool GrainCloud::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    // Two positions per frame make the span even, which the index steps of 2 rely on. The two
    // extra floats requested below are a guard, where the first frame is repeated for
    // interpolation across the seam.
    span = 2 * static_cast<std::int32_t>(kHistorySeconds * getRateOrDefault());
    history.resize(span, 2); // always cleared
    write = 0;
    tailLength = span / 2;
    for (Grain& grain : grains)
        grain = Grain{};
    highLeft = highRight = lowLeft = lowRight = 0.0f;
    // A phase of 0 goes negative on the first frame processed, so the scheduler ticks at once
    // instead of waiting a whole period.
    spawnPhase = 0.0f;
    nextSlot = 0;
    // Delays and filter coefficients depend on the sample rate, so this has to follow the base
    // prepare.
    applyStoredValues(numVisible);
    prepared = true;
    return true;
}

void GrainCloud::startGrain(Grain& grain)
{
    using namespace GrainCloudHelpers;
    // A length of at least 2 and an attack of 1 to length − 1 leave a frame or more for both rise
    // and fall, so neither division below meets zero.
    const float length = std::max(2.0f, grainLength);
    const float attack = std::clamp(attackShare * length, 1.0f, length - 1.0f);
    grain.envelopeStep = grain.envelope = 1.0f / attack;
    grain.decayStep = -1.0f / std::floor(length - attack);

    // Blends the set pitch with a random one. With pitch 0.5, a draw of −0.5 and randomPitch 0.25
    // the result is 0.25, or 3 semitones. Quantising comes after the blend, so random pitches land
    // on the scale too.
    float semitones = 12.0f * (pitch + (randomBipolar() - pitch) * randomPitch);
    semitones = quantized(quantize, semitones);
    grain.semitones = semitones;
    float speed = kHalfSpeed * std::exp2(semitones / 12.0f);
    bool forwards = true;
    switch (direction) {
    case kReverse:
        forwards = false;
        break;
    case kRandom:
        forwards = randomUnipolar() >= 0.5f;
        break;
    case kAlternating:
        forwards = alternate;
        break;
    default:
        break;
    }
    // Newer frames lie at lower positions, so forward playback needs a negative step.
    if (forwards)
        speed = -speed;
    grain.speed = speed;

    // The alternating delay goes to the ticks where alternate is false, which are the reversed
    // grains when the direction is Alternating.
    std::int64_t frames = static_cast<std::int64_t>(randomUnipolar() * randomDelay + delay + (alternate ? 0.0f : altDelay));
    // A forward grain pitched up gains on the write position by −2 × speed − 1 frames per frame,
    // so it starts that much further back over its length. At +12 semitones the speed is −1 and
    // the extra delay is one full grain length.
    if (speed < -kHalfSpeed)
        frames += static_cast<std::int64_t>(length * (-1.0f - 2.0f * speed));
    // However far back the settings reach, the grain starts inside the history.
    grain.index = wrapIndex(2 * frames + write, span);
    grain.fraction = 0.0f;
    grain.gainLeft = grain.gainRight = 1.0f;
    // Pan only ever lowers one side. With an amount of 0.5, a draw of 0.6 gives g = 1.3 and a
    // right gain of 0.7; a draw of −0.6 gives a left gain of 0.7.
    if (panAmount > 0.0f) {
        const float g = panAmount * randomBipolar() + 1.0f;
        if (g > 1.0f)
            grain.gainRight = 2.0f - g;
        else
            grain.gainLeft = g;
    }
}

void GrainCloud::renderGrain(Grain& grain, float& left, float& right)
{
    grain.envelope += grain.envelopeStep;
    // The peak switches the same step variable from attack to decay. The grain ends when the
    // envelope is no longer above 0, which also frees its slot.
    if (grain.envelope > 1.0f) {
        grain.envelope = 1.0f;
        grain.envelopeStep = grain.decayStep;
    }
    const float e = grain.envelope;
    // Half a smoothstep: the peak is 0.5, which makes up for summing two reads per frame.
    const float window = e * e * (1.5f - e);
    const float* x = history.data.get();
    float sumLeft = 0.0f;
    float sumRight = 0.0f;
    for (int read = 0; read < 2; ++read) {
        const std::int32_t i = grain.index;
        sumLeft += x[i] + (x[i + 2] - x[i]) * grain.fraction;
        sumRight += x[i + 1] + (x[i + 3] - x[i + 1]) * grain.fraction;
        grain.fraction += grain.speed;
        // The speed is at most 1 either way, so one correction per read brings the fraction back
        // into 0..1. The index stays even and below span, and the guard frame covers the x[i + 2]
        // and x[i + 3] reads at the top.
        if (grain.fraction > 1.0f) {
            grain.fraction -= 1.0f;
            grain.index += 2;
            if (grain.index >= span)
                grain.index = 0;
        } else if (grain.fraction < 0.0f) {
            grain.fraction += 1.0f;
            grain.index -= 2;
            if (grain.index < 0)
                grain.index += span;
        }
    }
    left += sumLeft * grain.gainLeft * window;
    right += sumRight * grain.gainRight * window;
}

void GrainCloud::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    using namespace GrainCloudHelpers;
    if (passesUnprepared(in, out, numFrames, offset))
        return;
    // Ending the grains here keeps them from resuming on old audio after the pause, and the zero
    // phase makes the scheduler tick on the first frame that is processed again.
    if (silenceTailSkips(flags, numFrames)) {
        for (Grain& grain : grains)
            grain.envelope = 0.0f;
        spawnPhase = 0.0f;
        return;
    }
    float* x = history.data.get();
    // Feedback is written ahead of the input, into slots that the write position reaches
    // feedbackDelay / 2 frames later. The delay is at most about 4 s of the 16 s ring, so one wrap
    // is enough.
    std::int32_t feedbackWrite = write - feedbackDelay;
    if (feedbackWrite < 0)
        feedbackWrite += span;
    for (std::int64_t n = offset; n < offset + numFrames; ++n) {
        if (feedbackWrite < 2) {
            x[span] = x[0];
            x[span + 1] = x[1];
            feedbackWrite = span;
        }
        // This assignment also erases the audio of the previous trip round the ring, so it has to
        // run even with feedback at 0. It uses the filter states of the previous frame.
        x[feedbackWrite - 2] = (highLeft - lowLeft) * feedback;
        x[feedbackWrite - 1] = (highRight - lowRight) * feedback;
        // The first frame is copied into the guard before the position leaves it, when its
        // contents are complete.
        if (write < 2) {
            x[span] = x[0];
            x[span + 1] = x[1];
            write = span - 2;
        } else {
            write -= 2;
        }
        const float inL = in[0][n];
        const float inR = in[1][n];
        // Adds rather than assigns, because the slot already holds the feedback laid down earlier.
        x[write] += inL;
        x[write + 1] += inR;

        spawnPhase -= spawnRate;
        if (spawnPhase < 0.0f) {
            spawnPhase += 1.0f;
            // Flips on every tick, including those that the probability draw rejects, so the
            // alternation follows the clock and not the grains actually started.
            alternate = !alternate;
            if (randomUnipolar() < probability) {
                Grain& grain = grains[nextSlot];
                // A slot still sounding is never cut off. The start is dropped and counted, and
                // the turn passes to the next slot.
                if (grain.envelope <= 0.0f)
                    startGrain(grain);
                else
                    ++skippedStarts;
                nextSlot = (nextSlot + 1) % kGrains;
            }
        }
        // The tiny offset keeps the filter states from decaying into denormal numbers during
        // silence.
        float sumLeft = kTiny;
        float sumRight = kTiny;
        for (Grain& grain : grains)
            if (grain.envelope > 0.0f)
                renderGrain(grain, sumLeft, sumRight);
        onePoleStep(highLeft, highCut, sumLeft + kTiny);
        onePoleStep(highRight, highCut, sumRight + kTiny);
        // The low-cut state follows the high-cut output, and their difference is the band that is
        // heard and fed back.
        onePoleStep(lowLeft, lowCut, highLeft);
        onePoleStep(lowRight, lowCut, highRight);
        out[0][n] = (highLeft - lowLeft) * wet + inL * dry;
        out[1][n] = (highRight - lowRight) * wet + inR * dry;
        feedbackWrite -= 2;
    }
    keepTailWhileRinging(flags, out, numFrames, offset);
}

} // namespace Ysk::Z5M
