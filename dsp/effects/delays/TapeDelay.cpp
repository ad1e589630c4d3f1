/*
 * Models a mono tape loop with one record head and four playback heads that share a circular
 * buffer, mixed out to stereo. Parameter and tempo changes mostly set glide targets, so prepare
 * must have sized the tape before process moves the current values toward them. In each frame the
 * heads read older tape, their sum is panned, filtered and added to the dry signal, and a separate
 * feedback sum joins the input in the saturator. The recorded result reaches the tape only as its
 * transport, varied by wow and flutter, passes whole cells, so changing the speed changes both
 * echo time and pitch.
 */
#include "dsp/effects/delays/TapeDelay.h"

#include "dsp/base/FourCharCode.h"
#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/blocks/modulation/ModulationFrame.h"
#include "dsp/blocks/smoothing/OnePoleStep.h"
#include "dsp/effects/delays/Delay.h"
#include "dsp/effects/delays/SyncedPeriod.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Ysk::Z5M {

namespace TapeDelayHelpers {

constexpr float kTapeNominalIps = 15.0f;
constexpr float kInputGainScale = 4.0f;
constexpr float kFeedbackScale = 0.7f;
// A head's gain is (p − p²) × 1.1716 + 0.7071 before the linear split into 1 − p and p. The centre
// gives 0.25 × 1.1716 + 0.7071 = 1, so 0.5 on each side; a hard pan gives 0.7071 on one side,
// which keeps the power equal at these three points.
constexpr float kPanCurve = 1.1716f;
constexpr float kPanCentreGain = 0.7071f;
// The high cut factor runs from 0.7 × exp(−2.77), about 0.044, up to 0.7. That is a ratio of about
// 16, the same as the 1000 to 16000 Hz range the descriptor shows.
constexpr float kHighCutScale = 0.7f;
constexpr float kHighCutSpan = 2.77f;
constexpr float kFlutterDepthScale = 0.5f;
constexpr float kFlutterRateShare = 0.7f;
constexpr float kFlutterFloor = 0.3f;
constexpr float kWowDepthScale = 0.15f;
constexpr float kGlideShare = 0.3f; // speed and head distances glide at this share of the ramp rate
constexpr float kRecordBias = 0.3f;
constexpr float kSaturatorFifth = 0.002914f;
constexpr float kSaturatorCube = 0.1025f;
constexpr float kFreeSpan = 3.999f;
constexpr float kFreeFloor = 0.001f;
constexpr float kHeadGuard = 3.0f;  // tape samples between the longest head and the record head
constexpr int kMaxRecordsPerFrame = 8;

// Like the other type functions here, this returns a function-local static, built on the first
// call and kept for the rest of the program, so descriptor tables may hold the bare pointer.
const vqParameterTypeFloat* typeSpeed()
{
    static const vqParameterTypeFloat type("ips", "%.1f", 0.0f, kTapeNominalIps);
    return &type;
}

const vqParameterTypeExp* typeLowCut()
{
    static const vqParameterTypeExp type("Hz", nullptr, 20.0f, 2000.0f);
    return &type;
}

const vqParameterTypeExp* typeHighCut()
{
    static const vqParameterTypeExp type("Hz", nullptr, 1000.0f, 16000.0f);
    return &type;
}

const vqParameterTypeExp* typeFlutterRate()
{
    static const vqParameterTypeExp type("Hz", nullptr, 10.0f, 1000.0f);
    return &type;
}

const vqParameterTypeLfoRate* typeWowRate()
{
    static const vqParameterTypeLfoRate type("Hz", 0.1f, 20.0f);
    return &type;
}

const vqParameterTypePan* typePan()
{
    static const vqParameterTypePan type("LCR", 200.0f);
    return &type;
}

const vqParameterTypeString* typePatterns()
{
    static const vqParameterTypeString type("Single|Swing|Panning|Chaos|Space Echo", -1);
    return &type;
}

// One row for each name in typePatterns, in the same order. A row holds four heads of five values
// (on, delay, mix, pan, feedback), the order of the tap parameters, so adding or moving a tap
// parameter means rearranging every row. The first row repeats the tap defaults given in
// parameterInfoTable.
constexpr float kPatterns[TapeDelay::kNumPatterns][TapeDelay::kPatternValues] = {
    { 0, 0.25f, 1, 0.5f, 0.5f, 0, 0.5f, 1, 0.5f, 0.5f, 0, 0.75f, 1, 0.5f, 0.5f, 1, 1, 1, 0.5f, 1 },
    { 0, 0.25f, 1, 0.5f, 0.5f, 1, 0.67f, 1, 0.5f, 0.5f, 0, 0.75f, 1, 0.5f, 0.5f, 1, 1, 1, 0.5f, 1 },
    { 1, 0.25f, 1, 0.0f, 0.5f, 1, 0.5f, 1, 0.3f, 0.5f, 1, 0.75f, 1, 0.7f, 0.5f, 1, 1, 1, 1.0f, 1 },
    { 1, 0.37f, 1, 0.9f, 1.0f, 1, 0.41f, 1, 0.3f, 1.0f, 1, 0.79f, 1, 0.7f, 1.0f, 1, 1, 1, 0.1f, 1 },
    { 1, 0.362f, 1, 0.5f, 0.6f, 1, 0.69f, 1, 0.5f, 0.6f, 1, 1, 1, 0.5f, 1.0f, 0, 1, 1, 0.1f, 0.5f },
};

const vqParameterInfo* parameterInfoTable()
{
    // A row carries no index of its own: its position is its parameter index, so the order must
    // follow the parameter enum. The five rows of each tap must also stay together, because
    // setParameter finds head and field by division.
    static const auto table = parameterTable<TapeDelay::kNumParameters>({
        param("Sync").type(Z5Effect::typeOnOff()),
        param("Time").named("Delay").type(TapeDelay::typeTime()).byDefault(0.25f),
        param("Speed").named("Tape Speed").type(typeSpeed()).byDefault(1.0f),
        param("Input").named("Tape Input").type(Z5Effect::typeLevelBoost()).byDefault(0.5f),
        param("Output").named("Tape Output").type(Z5Effect::typeLevelBoost()).byDefault(0.5f),
        param("Feedback").type(Z5Effect::typePercent()).byDefault(0.5f),
        param("Highpass").named("Low Cut").type(typeLowCut()).byDefault(0.5f),
        param("Lowpass").named("High Cut").type(typeHighCut()).byDefault(0.75f),
        param("FlutRate").named("Flutter Rate").type(typeFlutterRate()).byDefault(0.5f),
        param("Flutter").named("Flutter Depth").type(Z5Effect::typePercent()).byDefault(0.5f),
        param("WowRate").named("Wow Rate").type(typeWowRate()).byDefault(0.5f),
        param("Wow").named("Wow Depth").type(Z5Effect::typePercent()),
        param("Mix").type(Z5Effect::typePercent()).byDefault(0.5f),
        param("On1").named("Tap 1").type(Z5Effect::typeOnOff()),
        param("Del1").named("Tap 1 Delay").type(Z5Effect::typePercent()).byDefault(0.25f),
        param("Mix1").named("Tap 1 Mix").type(Z5Effect::typeLevel()).byDefault(1.0f),
        param("Pan1").named("Tap 1 Pan").type(typePan()).byDefault(0.5f),
        param("Fbk1").named("Tap 1 Feedback").type(Z5Effect::typeBiPercent()).byDefault(0.5f),
        param("On2").named("Tap 2").type(Z5Effect::typeOnOff()),
        param("Del2").named("Tap 2 Delay").type(Z5Effect::typePercent()).byDefault(0.5f),
        param("Mix2").named("Tap 2 Mix").type(Z5Effect::typeLevel()).byDefault(1.0f),
        param("Pan2").named("Tap 2 Pan").type(typePan()).byDefault(0.5f),
        param("Fbk2").named("Tap 2 Feedback").type(Z5Effect::typeBiPercent()).byDefault(0.5f),
        param("On3").named("Tap 3").type(Z5Effect::typeOnOff()),
        param("Del3").named("Tap 3 Delay").type(Z5Effect::typePercent()).byDefault(0.75f),
        param("Mix3").named("Tap 3 Mix").type(Z5Effect::typeLevel()).byDefault(1.0f),
        param("Pan3").named("Tap 3 Pan").type(typePan()).byDefault(0.5f),
        param("Fbk3").named("Tap 3 Feedback").type(Z5Effect::typeBiPercent()).byDefault(0.5f),
        param("On4").named("Tap 4").type(Z5Effect::typeOnOff()).byDefault(1.0f),
        param("Del4").named("Tap 4 Delay").type(Z5Effect::typePercent()).byDefault(1.0f),
        param("Mix4").named("Tap 4 Mix").type(Z5Effect::typeLevel()).byDefault(1.0f),
        param("Pan4").named("Tap 4 Pan").type(typePan()).byDefault(0.5f),
        param("Fbk4").named("Tap 4 Feedback").type(Z5Effect::typeBiPercent()).byDefault(1.0f),
        param("Preset").type(typePatterns()),
    });
    return table.data();
}

constexpr int kSyncedVariant = 1;

// The record head's curve: c = v clipped to −1..1 and doubled, then c + (0.002914 c² − 0.1025) c³.
float saturate(float v)
{
    // Clips without a branch: v = 0.5 gives 1.5 − 0.5 = 1, and v = 3 gives 4 − 2 = 2, the ceiling.
    // At that ceiling the curve returns 2 − 0.0908 × 8, about 1.273, so with the bias offset added
    // the recorded level lies between about −0.695 and 1.851.
    const float c = std::fabs(v + 1.0f) - std::fabs(v - 1.0f);
    return c + (kSaturatorFifth * c * c - kSaturatorCube) * c * c * c;
}

// What cancels the curve at the bias (about 0.57809), computed by the same arithmetic as the
// audio path so that silence records exactly 0.
const float kSaturatorOffset = -saturate(0.0f - kRecordBias);

} // namespace TapeDelayHelpers

const float* TapeDelay::pattern(int step)
{
    return TapeDelayHelpers::kPatterns[std::clamp(step, 0, kNumPatterns - 1)];
}

const vqParameterTypeSquared* TapeDelay::typeTime()
{
    static const vqParameterTypeSquared type("ms", "%.0f", 1.0f, 4000.0f);
    return &type;
}

TapeDelay::TapeDelay(vqDSP_Parent* parent, vqStreamInfo* info, bool dbLevels)
    : Z5Effect(parent, info), dbLevels(dbLevels)
{
    const vqParameterInfo* table = TapeDelayHelpers::parameterInfoTable();
    // The order of the two addVariant calls matters: the free time becomes variant 0 and the note
    // list variant 1, which is the index kSyncedVariant selects.
    vqParameterInfo time = table[kTime];
    descriptors.addVariant(kTime, time);
    time.type = Delay::typeSyncList();
    descriptors.addVariant(kTime, time);
    // Without dbLevels the tap mixes are shown as percentages, matching applyHeadLevel, which then
    // uses the value linearly instead of squaring it.
    if (!dbLevels) {
        for (int head = 0; head < kNumHeads; ++head) {
            vqParameterInfo level = table[headIndex(head, kHeadMix)];
            level.type = typePercent();
            descriptors.addVariant(headIndex(head, kHeadMix), level);
        }
    }
    declareParameters(table, kNumVisible, kNumParameters);
    useInstanceDescriptors(descriptors);
}

float TapeDelay::tapeSampleAt(std::int32_t position) const
{
    return tape != nullptr && position >= 0 && position < tapeSize ? tape[position] : 0.0f;
}

bool TapeDelay::setData(std::uint32_t id, const void*, std::int64_t)
{
    if (id != fourCharCode("Z5zz"))
        return false;
    // Caps the feedback targets without touching the stored settings. The cap therefore lasts only
    // until the next change to the main or a tap feedback, which recomputes the targets uncapped.
    applyFeedbacks(true);
    return true;
}

void* TapeDelay::getData(std::uint32_t id, std::int64_t* size)
{
    if (id != kPatternDataId)
        return Z5Effect::getData(id, size);
    if (size != nullptr)
        *size = static_cast<std::int64_t>(sizeof(float)) * kPatternValues;
    // The pointer leads into the constant pattern table, so it stays valid but must never be
    // written through. The preset value only chooses which row is returned; setting it moves no
    // head in setParameter.
    return const_cast<float*>(pattern(TapeDelayHelpers::typePatterns()->toStep(values[kPreset])));
}

void TapeDelay::setParameter(int index, float value)
{
    using namespace TapeDelayHelpers;
    // Has to run first, because the helpers called below read the settings back from values rather
    // than from the argument.
    Z5Effect::setParameter(index, value);
    const float v = value;
    const float rate = getRateOrDefault();
    switch (index) {
    case kSync: {
        sync = v >= 0.5f;
        // The same time value means a length in free mode and a list step in synced mode, so the
        // head distances are worked out again once sync has its new state.
        setParameter(kTime, values[kTime]);
        const int variant = sync ? kSyncedVariant : 0;
        const bool changed = descriptors.selected(kTime) != variant;
        descriptors.select(kTime, variant);
        if (changed && observer != nullptr)
            observer->notify(this, ObserverEvent::kDescriptorChanged, kTime, nullptr, 0, 0.0f);
        return;
    }
    case kTime:
        tempoChanged(TransportChange::kTempo, 0.0);
        return;
    case kSpeed:
        // The speed is in tape cells per output frame. A tape running at half the output rate
        // moves 0.5 cells per frame at full speed, so an echo lasts equally long at either rate.
        // Before prepare has set a tape rate the ratio is 1.
        tapeSpeed.target = v * (tapeRate > 0.0f ? tapeRate : rate) / rate;
        return;
    case kInput:
        inputGain.target = kInputGainScale * v * v;
        return;
    case kOutput:
    case kMix:
        applyOutputAndMix();
        return;
    case kFeedback:
        applyFeedbacks(false);
        return;
    case kLowCut:
        lowCutCoef = onePoleCoefficient(typeLowCut()->toPlain(v) / rate);
        return;
    case kHighCut:
        highCutFactor = kHighCutScale * std::exp((v - 1.0f) * kHighCutSpan);
        return;
    case kFlutterRate:
        // The depth also depends on the rate, hence the fall-through. Faster flutter is made
        // shallower: at full depth the slowest rate gives 0.5 and the fastest 0.15, while both
        // settings at 0.5 give 0.5 × 0.5 × (0.7 × 0.25 + 0.3), about 0.119.
        flutterCoef = 2.0f * typeFlutterRate()->toPlain(v) / rate;
        [[fallthrough]];
    case kFlutter: {
        const float rest = 1.0f - values[kFlutterRate];
        flutterDepth = values[kFlutter] * kFlutterDepthScale * (kFlutterRateShare * rest * rest + kFlutterFloor);
        return;
    }
    case kWowRate:
        wowIncrement = typeWowRate()->toPlain(v) / rate;
        return;
    case kWow:
        wowDepth = kWowDepthScale * v * v;
        return;
    default:
        break;
    }
    if (index < kFirstHead || index >= kPreset)
        return;
    // Tap parameters are laid out head by head, so the quotient is the head and the remainder the
    // field. Switch, mix and pan all end in applyHeadLevel, since each of them enters the gain or
    // the pan target.
    const int head = (index - kFirstHead) / kHeadFields;
    switch ((index - kFirstHead) % kHeadFields) {
    case kHeadDelay:
        heads[head].distance.target = v * maxHeadDistance + 1.0f;
        break;
    case kHeadFeedback:
        applyFeedbacks(false);
        break;
    default:
        applyHeadLevel(head);
        break;
    }
}

void TapeDelay::applyOutputAndMix()
{
    const float o = values[kOutput];
    const float m = values[kMix];
    const float output = TapeDelayHelpers::kInputGainScale * o * o;
    // Wet 8 o² m² up to the middle and 2 o² from there, so the halves meet at 50 %.
    if (m < 0.5f) {
        dryGain.target = 1.0f;
        wetGain = 2.0f * output * m * m;
    } else {
        dryGain.target = 2.0f * (1.0f - m);
        wetGain = 0.5f * output;
    }
    // Each head's gain target contains wetGain, so all heads must be refreshed after it changes.
    // The output level scales only the wet signal; the dry gain depends on the mix alone.
    for (int head = 0; head < kNumHeads; ++head)
        applyHeadLevel(head);
}

void TapeDelay::applyHeadLevel(int head)
{
    using namespace TapeDelayHelpers;
    float level = values[headIndex(head, kHeadOn)] >= 0.5f ? values[headIndex(head, kHeadMix)] : 0.0f;
    if (dbLevels)
        level *= level;
    const float p = values[headIndex(head, kHeadPan)];
    heads[head].gain.target = ((p - p * p) * kPanCurve + kPanCentreGain) * level * wetGain;
    heads[head].pan.target = p;
}

void TapeDelay::applyFeedbacks(bool capped)
{
    float f[kNumHeads];
    float sum = 0.0f;
    for (int head = 0; head < kNumHeads; ++head) {
        f[head] = 2.0f * values[headIndex(head, kHeadFeedback)] - 1.0f;
        sum += std::fabs(f[head]);
    }
    // Keeps the summed feedback magnitude within 0.7 times the main setting, whatever the taps ask
    // for. Four taps at full feedback sum to 4, so each is scaled by 0.25; with the main control
    // at 0.5 each gets 0.0875 and together they reach 0.35. A sum of 1 or less is left alone, and
    // heads that are switched off count too.
    const float n = sum > 1.0f ? 1.0f / sum : 1.0f;
    for (int head = 0; head < kNumHeads; ++head) {
        float target = f[head] * values[kFeedback] * TapeDelayHelpers::kFeedbackScale * n;
        if (capped)
            target = std::min(target, kFeedbackCapAfterPanic);
        heads[head].feedback.target = target;
    }
}

void TapeDelay::applyHeadDistances()
{
    for (int head = 0; head < kNumHeads; ++head)
        heads[head].distance.target = values[headIndex(head, kHeadDelay)] * maxHeadDistance + 1.0f;
}

void TapeDelay::tempoChanged(std::uint32_t changes, double)
{
    using namespace TapeDelayHelpers;
    if ((changes & TransportChange::kTempo) == 0)
        return;
    const double rate = tapeRate > 0.0f ? tapeRate : getRateOrDefault();
    const double length = tapeLength > 0 ? tapeLength : std::floor(kTapeSeconds * rate);
    double distance = 0.0;
    if (!sync) {
        const double t = values[kTime];
        // Follows the 1 to 4000 ms squared scale of typeTime: 0 gives 0.001 s, 0.25 gives about
        // 0.251 s and 1 gives 4 s, here turned into tape cells.
        distance = (kFreeSpan * t * t + kFreeFloor) * rate;
    } else {
        // The beat length counts output samples, so it is rescaled by the tape rate over the
        // output rate to become cells. Without stream information it is 0, and the heads sit at
        // their nearest position.
        const double samplesPerBeat = streamInfo != nullptr ? streamInfo->samplesPerBeat : 0.0;
        const double outputRate = getRateOrDefault();
        const double beats = Delay::syncBeats(Delay::typeSyncList()->toStep(values[kTime]));
        // Halved while it does not fit, as in: while D >= length, D = D / 2.
        distance = SyncedPeriod::fit(beats * samplesPerBeat * rate / outputRate, 1.0, length - 1.0);
    }
    // A head sits at most at length − 3 plus the 1 cell added to its distance. With a phase below
    // 1 the read position stays under length − 1, so both cells used for interpolation are still
    // recorded ones, not the cell about to be overwritten. The inner max keeps the clamp's upper
    // bound from falling below its lower one.
    maxHeadDistance = static_cast<float>(std::clamp(distance - kHeadGuard, 0.0, std::max(length - kHeadGuard, 0.0)));
    applyHeadDistances();
}

bool TapeDelay::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    // Written as a negation so that a NaN rate is refused as well as zero or a negative one.
    if (!(sampleRate > 0.0f))
        return true;
    tapeRate = sampleRate;
    while (tapeRate > kMaxTapeRate)
        tapeRate *= 0.5f;
    tapeLength = static_cast<std::int32_t>(kTapeSeconds * tapeRate);
    // The two extra cells repeat the first two, so interpolation can read one cell past the end
    // without wrapping.
    const std::int32_t wanted = tapeLength + 2;
    if (tape == nullptr || wanted != tapeSize) {
        tape.reset(new float[static_cast<std::size_t>(wanted)]);
        tapeSize = wanted;
    }
    std::fill(tape.get(), tape.get() + tapeSize, 0.0f);
    // Four seconds of output, the longest echo at the nominal speed.
    tailLength = static_cast<std::int64_t>(kTapeSeconds * sampleRate);
    tapeWrite = 0;
    tapePhase = 0.0f;
    std::fill(std::begin(recordHistory), std::end(recordHistory), 0.0f);
    // The real product of speed and factor is not negative, so −1 makes the next process call set
    // the frequency of the filters, which are rebuilt just below.
    appliedHighCut = -1.0f;
    flutter = 1.0f;
    flutterNoise.setSeed(FastNoise16::kDefaultSeed);
    wowPhase = 0.0f;
    recordLow = leftLow = rightLow = 0.0f;
    for (CrossoverFilter* filter : { &recordFilter, &leftFilter, &rightFilter, &feedbackFilter })
        *filter = CrossoverFilter();
    // Must follow the tape rate and length, which the speed and time settings use, and must
    // precede snapAll, which jumps to the targets set here so that playback does not start with a
    // glide.
    applyStoredValues(kNumVisible);
    snapAll();
    return true;
}

void TapeDelay::snapAll()
{
    tapeSpeed.snap();
    inputGain.snap();
    dryGain.snap();
    for (Head& head : heads) {
        head.distance.snap();
        head.gain.snap();
        head.pan.snap();
        head.feedback.snap();
    }
}

// Speed and head distances take the slower share because a moving read position bends the pitch of
// what it reads, while the gains and pans can follow at the full rate.
void TapeDelay::startRamps()
{
    // The values glide frame by frame, so that they move alike however the stream is cut.
    const auto start = [this](LinearGlide& r, float share) { r.step = rampStep * share; };
    start(tapeSpeed, TapeDelayHelpers::kGlideShare);
    start(inputGain, 1.0f);
    start(dryGain, 1.0f);
    for (Head& head : heads) {
        start(head.distance, TapeDelayHelpers::kGlideShare);
        start(head.gain, 1.0f);
        start(head.pan, 1.0f);
        start(head.feedback, 1.0f);
    }
}

void TapeDelay::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    if (tape == nullptr || numFrames <= 0)
        return;
    // Snapping during a skipped block means that settings changed in silence are already in place
    // when sound returns.
    if (silenceTailSkips(flags, numFrames)) {
        snapAll();
        return;
    }
    startRamps();
    // A slower tape also sounds duller, so the cut follows the current speed. It is refreshed once
    // per block, and only when it has changed; a speed glide inside a block reaches the filters at
    // the next one.
    const float highCut = tapeSpeed.current * highCutFactor;
    if (highCut != appliedHighCut) {
        appliedHighCut = highCut;
        for (CrossoverFilter* filter : { &recordFilter, &leftFilter, &rightFilter, &feedbackFilter })
            filter->setFrequency(highCut);
    }
    processFrames(in, out, numFrames, offset);
    // Unlike keepTailWhileRinging: a stopped tape keeps the tail full even while it is quiet.
    if (flags != nullptr && (*flags & ProcessFlags::kInputSilent) != 0
        && !(tapeSpeed.target != 0.0f && isSilent(out, numFrames, offset, 2)))
        tailCounter = tailLength;
}

void TapeDelay::processFrames(float** in, float** out, std::int64_t n, std::int64_t offset)
{
    using namespace TapeDelayHelpers;
    float* buffer = tape.get();
    const std::int32_t length = tapeLength;
    for (std::int64_t i = offset; i < offset + n; ++i) {
        // Both inputs are read before either output is written, so processing in place works.
        const float xL = in[0][i];
        const float xR = in[1][i];
        float left = 0.0f, right = 0.0f, feedbackSum = 0.0f;
        for (Head& head : heads) {
            // A head at zero gain is skipped entirely: it adds nothing to the feedback, and its
            // distance, pan and feedback glides stand still until it sounds again. Since the gain
            // includes the wet level, a mix of 0 silences the feedback of all heads too.
            ModulationFrame::glideFrame(head.gain.current, head.gain.target, head.gain.step);
            if (!(head.gain.current > 0.0f))
                continue;
            // The write position moves downward, so older sound lies at higher indices and the
            // distance is added. The phase is the part of a cell the tape still has to travel
            // before the next record, which keeps the reading smooth between writes.
            const float q = tapePhase + head.distance.current;
            const auto whole = static_cast<std::int32_t>(q);
            std::int32_t j = whole + tapeWrite;
            if (j >= length)
                j -= length;
            j = std::clamp(j, 0, length - 1);
            const float r = buffer[j] + (buffer[j + 1] - buffer[j]) * (q - static_cast<float>(whole));
            // Feedback is taken before the head's gain, so turning a tap down makes its echo
            // quieter without shortening the repeats, as long as the gain stays above zero.
            feedbackSum += head.feedback.current * r;
            const float y = head.gain.current * r;
            left += y - head.pan.current * y;
            right += head.pan.current * y;
            ModulationFrame::glideFrame(head.distance.current, head.distance.target, head.distance.step);
            ModulationFrame::glideFrame(head.pan.current, head.pan.target, head.pan.step);
            ModulationFrame::glideFrame(head.feedback.current, head.feedback.target, head.feedback.step);
        }
        // After the high cut, subtracting a slow one-pole average leaves a high-pass: leftLow
        // tracks the low end and wetL is what remains.
        const float u = static_cast<float>(leftFilter.processLowBand(left));
        const float wetL = u - leftLow;
        leftLow += lowCutCoef * wetL;
        const float ur = static_cast<float>(rightFilter.processLowBand(right));
        const float wetR = ur - rightLow;
        rightLow += lowCutCoef * wetR;
        const float f = static_cast<float>(feedbackFilter.processLowBand(feedbackSum));
        out[0][i] = xL * dryGain.current + wetL;
        out[1][i] = xR * dryGain.current + wetR;

        // The biased saturator of the record head, then its filters.
        const float v = (xL + xR) * inputGain.current + f - kRecordBias;
        const float s = saturate(v) + kSaturatorOffset;
        const float recorded = static_cast<float>(recordFilter.processLowBand(s));
        // The biased curve is lopsided and turns loud sound partly into a constant offset; this
        // low cut takes it out before it can reach the tape and circulate.
        const float w = recorded - recordLow;
        recordLow += lowCutCoef * w;
        recordHistory[2] = recordHistory[1];
        recordHistory[1] = recordHistory[0];
        recordHistory[0] = w;

        wowPhase += wowIncrement;
        if (wowPhase > 1.0f)
            wowPhase -= 2.0f;
        // The cubic p − p³ stands in for a sine. It is zero at −1, 0 and 1, so the wrap from 1 to
        // −1 makes no jump. Its peak is about 0.385, so full wow depth shifts the speed by up to
        // 0.15 × 0.385, about 5.8 %.
        const float wow = (wowPhase - wowPhase * wowPhase * wowPhase) * wowDepth;
        onePoleStep(flutter, flutterCoef, (flutterNoise.next() * flutterDepth + 1.0f));
        const float m = (wow + flutter) * tapeSpeed.current;
        tapePhase -= m;
        for (int k = 0; tapePhase < 0.0f && k < kMaxRecordsPerFrame; ++k) {
            // Finds how far back within this frame the tape passed the cell, and interpolates the
            // recorded signal there. From phase 0 with m = 2 the phase becomes −2: the first pass
            // has t = 1 and writes the previous frame's value, the second has t = 0.5 and writes
            // the midpoint between previous and current. A stopped tape leaves the phase alone and
            // never enters the loop, so m = 0 is not divided by.
            const float t = std::clamp(-tapePhase / m, 0.0f, 1.0f);
            const int e = t >= 1.0f ? 1 : 0;
            const float from = recordHistory[e];
            buffer[tapeWrite] = from + (recordHistory[e + 1] - from) * (t - static_cast<float>(e));
            tapePhase += 1.0f;
            if (tapeWrite < 2)
                buffer[length + tapeWrite] = buffer[tapeWrite];
            // Stepping comes after the write, so the newest sample is always one cell above
            // tapeWrite. This is why every head distance starts at 1.
            tapeWrite = tapeWrite == 0 ? length - 1 : tapeWrite - 1;
        }
        // Past the bound of records per frame the head skips ahead rather than owing samples.
        if (tapePhase < 0.0f)
            tapePhase = 0.0f;
        ModulationFrame::glideFrame(tapeSpeed.current, tapeSpeed.target, tapeSpeed.step);
        ModulationFrame::glideFrame(inputGain.current, inputGain.target, inputGain.step);
        ModulationFrame::glideFrame(dryGain.current, dryGain.target, dryGain.step);
    }
}

} // namespace Ysk::Z5M
