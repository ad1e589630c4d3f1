/*
 * Sums both input channels into one long mono line with a filtered feedback loop, optionally
 * modulated or pitch-shifted, and reads that line with eight taps that have their own level,
 * phase, pan and filter. setParameter turns stored values into targets; process cuts each call
 * into control intervals, where beginControlInterval sets the ramps, processFrames writes the line
 * and then lets the taps add to the output, and endControlInterval settles the state. Both lines
 * are written from high index to low, so a sample d frames old lies d slots above the write
 * position. Until prepare has allocated the lines, process passes the input through.
 */
#include "dsp/effects/delays/FilterTapDelay.h"

#include "dsp/base/math/DspMath.h"
#include "dsp/base/FourCharCode.h"
#include "dsp/base/math/RandomGenerators.h"
#include "dsp/base/parameters/ValueText.h"
#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/blocks/modulation/ModulationFrame.h"
#include "dsp/blocks/smoothing/OnePoleStep.h"
#include "dsp/effects/delays/Delay.h"
#include "dsp/effects/delays/SyncedPeriod.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace FilterTapDelayHelpers {

constexpr float kMinDelaySeconds = 0.05f;
constexpr float kZ5zzFeedback = 0.9f;
constexpr float kAntiDenormal = ModulationFrame::kDenormalOffset;
constexpr float kDepthLog = 1.38629f;         // ln 4: ModDepth ±1 is one octave
constexpr float kPitchWindowSeconds = 0.033f; // half the pitch shifter's window
constexpr float kPanCompensation = 1.1716f;   // 0.707 at the far sides
// At full depth the exponent swings between −3.45 and +3.45, so the LFO moves a tap's filter
// coefficient by a factor of up to about 31.5 either way.
constexpr float kCutoffDepthScale = 3.45f;
constexpr float kResoScale = 0.95f;
constexpr float kMinDamping = 0.05f;
constexpr float kMaxCutoffShare = 0.4f;
// The filter coefficient may reach at most 1.9 − 0.8 × damping: 1.1 at damping 1, 1.86 at damping
// 0.05. Above such a limit this kind of two-integrator filter can blow up.
constexpr float kStabilityBase = 1.9f;
constexpr float kStabilitySlope = 0.8f;
// Together with kStabilitySlope this lowers the level as the resonance sharpens: 0.8 × damping +
// 0.2 gives 1 at damping 1 and 0.24 at damping 0.05.
constexpr float kFilterGainBase = 0.2f;
// The lowpass and bandpass in processTap are fed the sum of two successive samples, which doubles
// the level of slow signals; this halves it again.
constexpr float kBandGain = 0.5f;
constexpr float kHighpassBend = 0.2f;
constexpr float kTypeSwitchBelow = 0.01f;
constexpr float kTapCutoffMin = 40.0f;
constexpr float kTapCutoffMax = 16000.0f;
static_assert(FilterTapDelay::kDivisions == Delay::kSyncEntries, "the master delay uses the stereo delay's divisions");

const vqParameterTypeString* typeModModes()
{
    static const vqParameterTypeString type("Off|Sine|Square|S&H|Saw|Pitch", -1);
    return &type;
}

const vqParameterTypeString* typeTapFilters()
{
    static const vqParameterTypeString type("Off|Lowpass|Bandpass|Highpass", -1);
    return &type;
}

const vqParameterTypeString* typeTapPhase()
{
    static const vqParameterTypeString type("+|-", -1);
    return &type;
}

const vqParameterTypePower* typeModRate()
{
    static const vqParameterTypePower type("Hz", "%.3f", 0.0f, 50.0f, 4.0f);
    return &type;
}

const vqParameterTypeFloat* typeTapDelay()
{
    static const vqParameterTypeFloat type("%", "%.2f", 0.0f, 100.0f);
    return &type;
}

const vqParameterTypedB* typeTapLevel()
{
    static const vqParameterTypedB type("dB", "%+.1f", -100.0f, 12.0f, nullptr);
    return &type;
}

const vqParameterTypePan* typeTapPan()
{
    static const vqParameterTypePan type("LCR", 200.0f);
    return &type;
}

const vqParameterTypeExp* typeTapCutoff()
{
    static const vqParameterTypeExp type("Hz", nullptr, kTapCutoffMin, kTapCutoffMax);
    return &type;
}

// The eight rows must stay in the order of the kTap fields, because setParameter finds the tap and
// the field by dividing the index by kTapFields.
#define FILTERTAP_TAP_ROWS(n, delay, pan, cutoff, reso) \
    param("Tap" #n).named("Tap " #n).type(Z5Effect::typeOnOff()).byDefault(1.0f), \
        param("Tap" #n "Delay").named("Tap " #n " Delay").type(typeTapDelay()).byDefault(delay), \
        param("Tap" #n "Level").named("Tap " #n " Level").type(typeTapLevel()).byDefault(0.5f), \
        param("Tap" #n "Phase").named("Tap " #n " Phase").type(typeTapPhase()), \
        param("Tap" #n "Pan").named("Tap " #n " Pan").type(typeTapPan()).byDefault(pan), \
        param("Tap" #n "Filter").named("Tap " #n " Filter").type(typeTapFilters()).hint(2).byDefault(0.67f), \
        param("Tap" #n "Cutoff").named("Tap " #n " Cutoff").type(typeTapCutoff()).byDefault(cutoff), \
        param("Tap" #n "Reso").named("Tap " #n " Resonance").type(Z5Effect::typePercent()).byDefault(reso)

// Rows stand in parameter index order: the constructor picks rows by index from this table, and
// the value handed to setParameter is decoded by the same numbering.
const vqParameterInfo* filterTapTable()
{
    static const auto table = parameterTable<FilterTapDelay::kNumParameters>({
        param("Sync").type(Z5Effect::typeOnOff()).byDefault(1.0f),
        param("MasterDelay").named("Delay").type(FilterTapDelay::typeDivisions()).byDefault(0.567f),
        param("Feedback").type(Z5Effect::typePercent()).byDefault(0.5f),
        param("FeedbackDelay").named("Feedback Delay").type(FilterTapDelay::typeLinkedDivisions()).byDefault(1.0f),
        param("LowCut").named("Low Cut").type(Z5Effect::typeLowFreq()),
        param("HighCut").named("High Cut").type(Z5Effect::typeHighFreq()).byDefault(1.0f),
        param("ModMode").named("Delay Mod").type(typeModModes()).hint(2),
        param("ModRate").named("Mod Rate").type(typeModRate()).byDefault(0.5f),
        param("ModDepth").named("Mod Depth").type(Z5Effect::typeBiPercent()).byDefault(0.5f),
        param("MasterCutoff").named("Cutoff").type(Z5Effect::typeBiPercent()).byDefault(0.5f),
        param("CutoffRate").named("Cutoff Rate").type(Z5Effect::typeLfoRate()).byDefault(0.5f),
        param("CutoffDepth").named("Cutoff Depth").type(Z5Effect::typePercent()),
        param("MasterReso").named("Resonance").type(Z5Effect::typeBiPercent()).byDefault(0.5f),
        param("Mix").type(Z5Effect::typePercent()).byDefault(0.33f),
        FILTERTAP_TAP_ROWS(1, 0.125f, 0.0f, 0.2f, 0.7f),
        FILTERTAP_TAP_ROWS(2, 0.25f, 0.25f, 0.3f, 0.5f),
        FILTERTAP_TAP_ROWS(3, 0.375f, 0.5f, 0.4f, 0.5f),
        FILTERTAP_TAP_ROWS(4, 0.5f, 0.75f, 0.5f, 0.5f),
        FILTERTAP_TAP_ROWS(5, 0.625f, 1.0f, 0.6f, 0.5f),
        FILTERTAP_TAP_ROWS(6, 0.75f, 0.75f, 0.7f, 0.5f),
        FILTERTAP_TAP_ROWS(7, 0.875f, 0.5f, 0.8f, 0.5f),
        FILTERTAP_TAP_ROWS(8, 1.0f, 0.25f, 0.9f, 0.5f),
    });
    return table.data();
}

#undef FILTERTAP_TAP_ROWS

// These numbers are the order in which the constructor adds the variants of a parameter, so the
// two must change together.
constexpr int kSyncedVariant = 0;
constexpr int kFreeVariant = 1;
constexpr int kBiPercentVariant = 0;
constexpr int kSemitoneVariant = 1;

// Maps 0..1 to 0..1 with a flat slope at both ends, for example 0.25 to 0.15625 and 0.5 to 0.5, so
// a triangle passed through it loses its corners.
float smoothstep(float x)
{
    return (3.0f - 2.0f * x) * x * x;
}

} // namespace FilterTapDelayHelpers

FilterTapDelay::vqParameterTypeFbkDel::vqParameterTypeFbkDel()
    : vqParameterTypeExp("s", nullptr, FilterTapDelayHelpers::kMinDelaySeconds, kMaxSeconds)
{
}

// Shows the top of the range as a word. The same kLinkedAbove threshold decides in getUnit and
// updateFeedbackDelay, so the text and the delay used agree.
void FilterTapDelay::vqParameterTypeFbkDel::formatValue(char* out, std::size_t capacity, float v) const
{
    if (v > kLinkedAbove)
        ValueText::copy(out, capacity, "Linked");
    else
        vqParameterTypeExp::formatValue(out, capacity, v);
}

void FilterTapDelay::vqParameterTypeFbkDel::getUnit(char* out, std::size_t capacity, float v) const
{
    if (v > kLinkedAbove)
        ValueText::copy(out, capacity, "");
    else
        vqParameterTypeExp::getUnit(out, capacity, v);
}

const vqParameterTypeExp* FilterTapDelay::typeFreeDelay()
{
    static const vqParameterTypeExp type("s", nullptr, FilterTapDelayHelpers::kMinDelaySeconds, kMaxSeconds);
    return &type;
}

const FilterTapDelay::vqParameterTypeFbkDel* FilterTapDelay::typeFbkDel()
{
    static const vqParameterTypeFbkDel type;
    return &type;
}

const vqParameterTypeString* FilterTapDelay::typeDivisions()
{
    return Delay::typeSyncList();
}

// The entries before "Linked" must keep the order of Delay's list, since updateFeedbackDelay hands
// their step to divisionBeats. "Linked" is step kDivisions and has no length of its own.
const vqParameterTypeString* FilterTapDelay::typeLinkedDivisions()
{
    static const vqParameterTypeString type("16|8T|16D|8|4T|8D|4|2T|4D|2|1T|3/4|4/4|5/4|6/4|7/4|8/4|Linked", -1);
    return &type;
}

const vqParameterTypeFloat* FilterTapDelay::typeSemitones()
{
    static const vqParameterTypeFloat type(nullptr, "%+.2f", -12.0f, 12.0f);
    return &type;
}

float FilterTapDelay::divisionBeats(int step)
{
    return Delay::syncBeats(step);
}

// Gives three parameters a second descriptor, which setParameter selects later: both delays switch
// between note divisions and seconds with Sync, and Mod Depth shows semitones in pitch mode. The
// first variant added is the unchanged table row, the second differs in its type.
FilterTapDelay::FilterTapDelay(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    const vqParameterInfo* table = FilterTapDelayHelpers::filterTapTable();
    vqParameterInfo row = table[kMasterDelay];
    descriptors.addVariant(kMasterDelay, row);
    row.type = typeFreeDelay();
    descriptors.addVariant(kMasterDelay, row);
    row = table[kFeedbackDelay];
    descriptors.addVariant(kFeedbackDelay, row);
    row.type = typeFbkDel();
    descriptors.addVariant(kFeedbackDelay, row);
    row = table[kModDepth];
    descriptors.addVariant(kModDepth, row);
    row.type = typeSemitones();
    descriptors.addVariant(kModDepth, row);
    declareParameters(table, kNumParameters, kNumParameters);
    useInstanceDescriptors(descriptors);
}

// Caps the feedback target at 0.9 on 'Z5zz': 1.0 becomes 0.9 while 0.5 stays. Only the target
// changes, not the stored parameter, so the next Feedback value set replaces the cap.
bool FilterTapDelay::setData(std::uint32_t id, const void*, std::int64_t)
{
    if (id != fourCharCode("Z5zz"))
        return false;
    feedbackTarget = std::min(feedbackTarget, FilterTapDelayHelpers::kZ5zzFeedback);
    return true;
}

// A new tempo matters only while Sync is on; updateMasterDelay then also refreshes the eight tap
// delays and the feedback delay.
void FilterTapDelay::tempoChanged(std::uint32_t changes, double)
{
    if ((changes & TransportChange::kTempo) != 0 && sync)
        updateMasterDelay();
}

void FilterTapDelay::setParameter(int index, float value)
{
    using namespace FilterTapDelayHelpers;
    // An owner may call the module directly: an index past the eighth tap addresses nothing.
    if (index < 0 || index >= kNumParameters)
        return;
    // The value is stored before anything else, because the helpers called below read it back with
    // readValue rather than taking it as an argument.
    storeValue(index, value);
    const float v = value;
    const float rate = getRateOrDefault();
    switch (index) {
    case kSync: {
        // The flag has to be set before updateMasterDelay runs, since that reads the same stored
        // value either as a division or as seconds depending on it.
        sync = v >= 0.5f;
        const int variant = sync ? kSyncedVariant : FilterTapDelayHelpers::kFreeVariant;
        const bool changed = descriptors.selected(kMasterDelay) != variant;
        descriptors.select(kMasterDelay, variant);
        descriptors.select(kFeedbackDelay, variant);
        updateMasterDelay();
        if (changed && observer != nullptr)
            observer->notify(this, ObserverEvent::kDescriptorChanged, kMasterDelay, nullptr, 0, 0.0f);
        break;
    }
    case kMasterDelay:
        updateMasterDelay();
        break;
    case kFeedback:
        feedbackTarget = v;
        break;
    case kFeedbackDelay:
        updateFeedbackDelay();
        break;
    case kLowCut:
        lowCoefficient = onePoleCoefficient(typeLowFreq()->toPlain(v) / rate);
        break;
    case kHighCut:
        // At the top of the range the coefficient is exactly 1, so the one-pole lowpass follows
        // its input and the loop loses no highs.
        highCoefficient = v > kLinkedAbove ? 1.0f : onePoleCoefficient(typeHighFreq()->toPlain(v) / rate);
        break;
    case kModMode: {
        modMode = typeModModes()->toStep(v);
        const int variant = modMode == kModPitch ? kSemitoneVariant : kBiPercentVariant;
        descriptors.select(kModDepth, variant);
        // The depth goes to the base class directly, past this override: the kModDepth case
        // computes the numbers for both pitch and delay modulation whatever the mode, so only the
        // descriptor has changed.
        Z5Effect::setParameter(kModDepth, readValue(kModDepth));
        break;
    }
    case kModRate:
        lfoIncrement = typeModRate()->toPlain(v) / rate;
        break;
    case kModDepth: {
        // Numbers for pitch mode: the read speed is e where the LFO shape is 0 and 1/e where it is
        // 1. At v = 1, e is 0.5, so pitchRise is 0.5 and pitchSpan −1.5; the read delay then grows
        // by 0.5 a frame (an octave down) or shrinks by 1 (an octave up). At v = 0.5 both are 0
        // and the pitch stays.
        const float e = std::exp((0.5f - v) * kDepthLog);
        pitchRise = 1.0f - e;
        pitchSpan = e - 1.0f / e;
        const float d = 1.0f - 2.0f * v;
        // The delay depth in frames for the other modes, by a fourth power for fine control near
        // the middle: v = 0.75 gives 1/16 s, v = 1 a full second. The sign drops out, so 0.25 acts
        // like 0.75.
        depthTarget = d * d * d * d * rate;
        break;
    }
    case kMasterCutoff: {
        const float d = v - 0.5f;
        // A signed square, from −1 to 1, added to each tap's normalized cutoff; at v = 0.75 it is
        // 0.25, which raises a cutoff by 400^0.25, about 4.5 times.
        masterCutoffOffset = 4.0f * d * std::fabs(d);
        for (int tap = 0; tap < kNumTaps; ++tap)
            applyTapCutoff(tap);
        break;
    }
    case kCutoffRate:
        // The factor 2 is there because the cutoff LFO's phase runs over 0..2 per cycle, unlike
        // lfoPhase, which runs over 0..1.
        cutoffIncrement = 2.0f * typeLfoRate()->toPlain(v) / rate;
        break;
    case kCutoffDepth:
        cutoffDepth = kCutoffDepthScale * v * v;
        break;
    case kMasterReso: {
        const float d = v - 0.5f;
        // Runs from 2 at v = 0 through 1 in the middle to 0 at v = 1. It must be set before the
        // loop, which resends each tap's resonance so that its damping and then its filter
        // coefficient are derived from the new base.
        dampingBase = 1.0f - 4.0f * d * std::fabs(d);
        for (int tap = 0; tap < kNumTaps; ++tap)
            setParameter(tapIndex(tap, kTapReso), readValue(tapIndex(tap, kTapReso)));
        break;
    }
    case kMix:
        mixValue = v;
        // Level is squared in applyTapLevel, so the factor 4 makes a level of 0.5 unity at full
        // mix (4 × 0.25) and a level of 1 the +12 dB that typeTapLevel shows.
        wetFactor = 4.0f * (2.0f * v - v * v);
        for (int tap = 0; tap < kNumTaps; ++tap)
            applyTapLevel(tap);
        break;
    default: {
        // Quotient and remainder give the tap and its field: eleven rows past the first tap row is
        // tap 1, field 3, the phase of "Tap 2".
        const int tap = (index - kFirstTap) / kTapFields;
        Tap& t = taps[tap];
        switch ((index - kFirstTap) % kTapFields) {
        case kTapDelay:
            // A tap's delay is a share of the master delay: 0.5 of 24000 frames is 12000.
            // updateMasterDelay resends this parameter for each tap when the master changes.
            t.delay = static_cast<std::int32_t>(masterDelay * v);
            break;
        case kTapPan:
            t.pan = v;
            applyTapLevel(tap);
            break;
        case kTapFilter:
            t.type = typeTapFilters()->toStep(v);
            break;
        case kTapCutoff:
            applyTapCutoff(tap);
            break;
        case kTapReso:
            // With the master in the middle, a resonance of 0.5 gives 1 − 0.475 = 0.525. The lower
            // bound keeps some damping in the filter at extreme settings, and the coefficient must
            // follow because it depends on the damping.
            t.damping = std::clamp(dampingBase - kResoScale * v, kMinDamping, 1.0f);
            applyTapCutoff(tap);
            break;
        default: // on/off, level, phase
            applyTapLevel(tap);
            break;
        }
        break;
    }
    }
    Z5Effect::setParameter(index, value);
}

// Works out the tap's target gain from on/off, level, phase, pan and mix; beginTapInterval ramps
// towards it. A negative gain is the inverted phase, so code testing loudness has to take its
// absolute value.
void FilterTapDelay::applyTapLevel(int tap)
{
    Tap& t = taps[tap];
    if (readValue(tapIndex(tap, kTapOn)) < 0.5f) {
        t.gain = 0.0f;
        return;
    }
    const float level = readValue(tapIndex(tap, kTapLevel));
    float g = wetFactor * level * level;
    const float p = t.pan - 0.5f;
    g -= FilterTapDelayHelpers::kPanCompensation * g * p * p;
    t.gain = readValue(tapIndex(tap, kTapPhase)) >= 0.5f ? -g : g;
}

// Turns the normalized cutoff plus the master offset into the filter coefficient at rest;
// beginTapInterval scales it by the LFO and limits it.
void FilterTapDelay::applyTapCutoff(int tap)
{
    using namespace FilterTapDelayHelpers;
    Tap& t = taps[tap];
    const float v = readValue(tapIndex(tap, kTapCutoff)) + masterCutoffOffset;
    const float fc = kTapCutoffMin * std::pow(kTapCutoffMax / kTapCutoffMin, v);
    // The cap matters because the offset can push v past 1: at v = 2 the formula gives 6.4 MHz,
    // which is held to 0.4 of the sample rate.
    const float w = 2.0f * DspMath::kPi * std::min(kMaxCutoffShare, fc / getRateOrDefault());
    const float c = 1.0f - std::cos(w);
    const float a = 0.5f * t.damping * c;
    // Without damping this reduces to 2 sin(w / 2), the usual coefficient of a two-integrator
    // filter; damping lowers it.
    t.frequency = std::sqrt(a * a + 2.0f * c) - a;
}

// Recomputes the master delay in frames from tempo or seconds, then the values derived from it.
// The taps and the feedback delay read masterDelay, so they come last.
void FilterTapDelay::updateMasterDelay()
{
    const double rate = getRateOrDefault();
    if (sync) {
        const double samplesPerBeat = streamInfo != nullptr ? static_cast<float>(streamInfo->samplesPerBeat) : 0.0;
        const double beats = divisionBeats(typeDivisions()->toStep(readValue(kMasterDelay)));
        masterDelay = static_cast<float>(SyncedPeriod::fit(samplesPerBeat * beats, 1.0, kMaxSeconds * rate));
    } else {
        masterDelay = static_cast<float>(typeFreeDelay()->toPlain(readValue(kMasterDelay)) * rate);
    }
    for (int tap = 0; tap < kNumTaps; ++tap)
        setParameter(tapIndex(tap, kTapDelay), readValue(tapIndex(tap, kTapDelay)));
    updateFeedbackDelay();
}

void FilterTapDelay::updateFeedbackDelay()
{
    const double rate = getRateOrDefault();
    const float v = readValue(kFeedbackDelay);
    // The master delay is the starting value and remains when the choice is "Linked", in either
    // unit.
    double samples = masterDelay;
    if (sync) {
        const int step = typeLinkedDivisions()->toStep(v);
        if (step < kDivisions) {
            const double samplesPerBeat = streamInfo != nullptr ? static_cast<float>(streamInfo->samplesPerBeat) : 0.0;
            samples = SyncedPeriod::fit(samplesPerBeat * divisionBeats(step), 1.0, kMaxSeconds * rate);
        }
    } else if (v <= kLinkedAbove) {
        samples = typeFbkDel()->toPlain(v) * rate;
    }
    // At least one frame, so that the loop never reads the slot it is about to write.
    feedbackDelayTarget = std::max<std::int64_t>(1, static_cast<std::int64_t>(samples));
    // The lines may not exist yet when parameters are first set; once they do, the delay has to
    // stay inside the main line.
    if (mainLength > 1)
        feedbackDelayTarget = std::min(feedbackDelayTarget, mainLength - 1);
}

// Jumps delay, pan and filter type to their targets and clears the filter, so that the tap starts
// without gliding from old settings. gainNow is left to the caller.
void FilterTapDelay::resetTap(Tap& t)
{
    t.low = t.band = t.previousInput = 0.0f;
    t.typeNow = t.type;
    t.delayNow = t.delayBefore = t.delay;
    t.crossfade = 1.0f;
    t.panNow = t.pan;
}

bool FilterTapDelay::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    if (info != nullptr && sampleRate > 0.0f) {
        // The input line holds one second, the largest depth that the kModDepth case yields; the
        // guard slots behind it serve the interpolated reads.
        const std::int32_t length = static_cast<std::int32_t>(sampleRate);
        if (inputLine == nullptr || length + kGuard != inputSize) {
            inputLine.reset(new float[static_cast<std::size_t>(length + kGuard)]);
            inputSize = length + kGuard;
        }
        inputLength = length;
        std::fill(inputLine.get(), inputLine.get() + inputSize, 0.0f);
        inputWrite = 0;
        const std::int64_t block = std::max(info->blockSize, 1);
        // One block is added to the longest delay because the taps read after a whole piece has
        // been written: with a block of 512, up to 512 of the oldest samples are gone by then.
        const std::int64_t main = static_cast<std::int64_t>(kMaxSeconds * sampleRate) + block;
        if (mainLine == nullptr || main != mainSize) {
            mainLine.reset(new float[static_cast<std::size_t>(main)]);
            mainSize = main;
        }
        mainLength = mainSize;
        std::fill(mainLine.get(), mainLine.get() + mainSize, 0.0f);
        mainWrite = 0;
        tailLength = inputLength + mainLength;
        preparedBlock = block;
        halfWindow = static_cast<std::int32_t>(FilterTapDelayHelpers::kPitchWindowSeconds * sampleRate);
        window = static_cast<float>(2 * halfWindow);
    }
    lfoPhase = 0.0f;
    holdPrevious = 0.0f;
    holdNext = randomUnipolar();
    pitchPosition = 0.0f;
    lowState = highState = 0.0f;
    cutoffPhase = 0.0f;
    // Follows the allocation, because the feedback delay is limited by mainLength, and precedes
    // the lines that copy the targets into the running values, so playback starts at the settings
    // instead of ramping to them.
    applyStoredValues(kNumParameters);
    dryNow = 1.0f - mixValue * mixValue;
    feedbackPosition = 1.0f;
    feedbackDelayNow = feedbackDelayBefore = feedbackDelayTarget;
    feedbackNow = feedbackTarget;
    depthNow = depthTarget;
    // Starts at 0 and ramps to 1 over the first frames processed, fading in what enters the loop.
    inputGain = 0.0f;
    for (Tap& t : taps) {
        resetTap(t);
        t.idle = false;
    }
    controlFramesLeft = 0;
    return true;
}

void FilterTapDelay::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags,
                             std::int64_t offset)
{
    if (mainLine == nullptr || inputLine == nullptr) {
        ModulationFrame::passThrough(in, out, numFrames, offset);
        return;
    }
    if (numFrames <= 0)
        return;
    const bool silentInput = ModulationFrame::inputSilent(flags);
    if (silentInput && tailCounter <= 0) {
        *flags |= ProcessFlags::kOutputSilent;
        if (controlFramesLeft > 0)
            endControlInterval();
        controlFramesLeft = 0; // the sound after the silence starts a control interval
        return;
    }
    // Sound refills the counter with the length of both lines; silence counts it down, and at zero
    // process stops working until sound returns.
    tailCounter = silentInput ? tailCounter - numFrames : tailLength;
    if (flags != nullptr)
        *flags &= ~ProcessFlags::kOutputSilent;
    // Pieces end at the control intervals' ends and are never longer than the prepared block,
    // so that the longest tap never meets samples that the same piece overwrote.
    const std::int64_t longest = preparedBlock > 0 ? std::min(preparedBlock, kControlFrames) : kControlFrames;
    for (std::int64_t done = 0; done < numFrames;) {
        if (controlFramesLeft <= 0) {
            beginControlInterval();
            controlFramesLeft = kControlFrames;
        }
        const std::int64_t n = std::min({ controlFramesLeft, numFrames - done, longest });
        processFrames(in, out, n, offset + done);
        done += n;
        controlFramesLeft -= n;
        if (controlFramesLeft <= 0)
            endControlInterval();
    }
    keepTailWhileRinging(flags, out, numFrames, offset);
}

// Gives the LFO value for phase t, 0..1. Outside pitch mode it scales a delay, and the pitch heard
// follows the slope of that delay: a triangle has two constant slopes, so the pitch jumps between
// two values, the parabola's slope is a ramp, and straight lines between random values hold a
// random pitch for each cycle.
float FilterTapDelay::modulationShape(float t) const
{
    const float tri = t <= 0.5f ? 2.0f * t : 2.0f - 2.0f * t;
    switch (modMode) {
    case kModSquare:
        return tri;
    case kModSampleHold:
        return holdPrevious + (holdNext - holdPrevious) * t;
    case kModSaw:
        return 4.0f * t * t - 4.0f * t + 1.0f;
    default: // sine and pitch
        return FilterTapDelayHelpers::smoothstep(tri);
    }
}

void FilterTapDelay::advanceInputLine()
{
    // Index 0 was written just before, so on the wrap it is the next older neighbour of the last
    // slot. The copies stay valid for a whole pass because slot 0 is written again only at its
    // end.
    if (inputWrite == 0) {
        inputWrite = inputLength - 1;
        // The start of the line follows its end in time: an interpolated read past the end finds it.
        for (std::int32_t g = 0; g < kGuard; ++g)
            inputLine[static_cast<std::size_t>(inputLength + g)] = inputLine[static_cast<std::size_t>(g)];
    } else {
        --inputWrite;
    }
}

void FilterTapDelay::beginControlInterval()
{
    // The tap cut-off LFO, once per control interval.
    cutoffPhase = std::fmod(cutoffPhase + static_cast<float>(kControlFrames) * cutoffIncrement, 2.0f);
    // Folds the phase into a triangle of 1 to 0 to 1. The polynomial below is twice the smoothstep
    // minus 1, a near-sine between −1 and 1; being an exponent, it moves the cutoff by equal
    // ratios up and down.
    const float x = std::fabs(cutoffPhase - 1.0f);
    cutoffFactor = std::exp(cutoffDepth * (6.0f * x * x - 4.0f * x * x * x - 1.0f));

    // A changed delay is faded in from a second read position rather than slid to, so the pitch
    // does not bend. A change that arrives during a fade waits until the fade ends.
    if (feedbackPosition >= 1.0f && feedbackDelayTarget != feedbackDelayNow) {
        feedbackDelayBefore = feedbackDelayNow;
        feedbackDelayNow = feedbackDelayTarget;
        feedbackPosition = 0.0f;
    }
    const float step = ModulationFrame::blockRamp(rampStep, kControlFrames);
    positionInc = ModulationFrame::rampStep(feedbackPosition, 1.0f, step);
    dryInc = ModulationFrame::rampStep(dryNow, 1.0f - mixValue * mixValue, step);
    feedbackInc = ModulationFrame::rampStep(feedbackNow, feedbackTarget, step);
    inputInc = ModulationFrame::rampStep(inputGain, 1.0f, step);
    depthInc = ModulationFrame::rampStep(depthNow, depthTarget, step);
    // A stopped LFO rests at mid-cycle, where the pitch mode's shape is 1, so the shift holds
    // steady at the set number of semitones.
    if (lfoIncrement == 0.0f)
        lfoPhase = 0.5f;
    for (Tap& tap : taps)
        beginTapInterval(tap);
}

// Settles the running values once an interval is over. The increments are added frame by frame, so
// rounding could carry the fades slightly past 1.
void FilterTapDelay::endControlInterval()
{
    feedbackPosition = std::min(feedbackPosition, 1.0f);
    // With modulation off processFrames does not step the depth, so it jumps here and is already
    // right when a mode is switched on.
    if (modMode == kModOff)
        depthNow = depthTarget;
    for (Tap& t : taps) {
        if (!t.active)
            continue;
        t.crossfade = std::min(t.crossfade, 1.0f);
        // Clears the filter state that the current type does not keep up to date; a later switch
        // to a filter that uses it would otherwise begin with an old sample.
        if (t.typeNow == kFilterOff) {
            t.low = t.band = t.previousInput = 0.0f;
        } else if (t.typeNow == kHighpass) {
            t.previousInput = 0.0f;
        }
    }
}

void FilterTapDelay::processFrames(float** in, float** out, std::int64_t n, std::int64_t offset)
{
    using namespace FilterTapDelayHelpers;
    float* line = mainLine.get();
    float* input = inputLine.get();
    const std::int64_t startWrite = mainWrite;
    std::int64_t w = mainWrite;
    // The slot at w is not written yet, so a delay of 1 finds the previous frame's sample.
    std::int64_t readNow = wrapMain(w + feedbackDelayNow);
    std::int64_t readBefore = wrapMain(w + feedbackDelayBefore);
    const auto down = [this](std::int64_t& p) { p = p == 0 ? mainLength - 1 : p - 1; };
    const float* inL = in[0];
    const float* inR = in[1];
    float* outL = out[0];
    float* outR = out[1];
    const float length = static_cast<float>(inputLength);

    for (std::int64_t i = offset; i < offset + n; ++i) {
        // Both channels are read before either output is written, which lets in and out share
        // buffers; the taps later take their sound from the line, not from the input.
        const float l = inL[i];
        const float r = inR[i];
        outL[i] = dryNow * l;
        outR[i] = dryNow * r;
        dryNow += dryInc;
        const float old = line[readBefore];
        const float loop = (old + (line[readNow] - old) * feedbackPosition) * feedbackNow;
        float y;
        advanceInputLine();
        if (modMode == kModOff) {
            // The input line keeps running while modulation is off, so a mode switched on finds
            // recent input there. The loop signal bypasses it in this branch.
            input[inputWrite] = l + r;
            y = (loop + l + r) * inputGain + kAntiDenormal;
        } else {
            // Here the loop goes through the modulated line, so each repeat is modulated again: at
            // an upward shift of 2 semitones the second pass is 4 up.
            input[inputWrite] = (l + r + loop) * inputGain;
            lfoPhase += lfoIncrement;
            if (lfoPhase >= 1.0f) {
                lfoPhase -= 1.0f;
                if (modMode == kModSampleHold) {
                    holdPrevious = holdNext;
                    holdNext = randomUnipolar();
                }
            }
            const float shape = modulationShape(lfoPhase);
            if (modMode != kModPitch) {
                depthNow += depthInc;
                const float delay = std::clamp(shape * depthNow, 0.0f, length - 1.0f);
                const std::int32_t k = static_cast<std::int32_t>(delay);
                const float f = delay - static_cast<float>(k);
                std::int32_t j = inputWrite + k;
                if (j >= inputLength)
                    j -= inputLength;
                // Linear interpolation between the samples k and k + 1 frames old; for j at the
                // last slot, j + 1 falls in the guard.
                y = input[j] + (input[j + 1] - input[j]) * f;
            } else {
                // The position is a read delay that drifts at the rate set by depth and LFO and
                // wraps within the window.
                pitchPosition += pitchRise + shape * pitchSpan;
                if (pitchPosition < 0.0f)
                    pitchPosition += window;
                else if (pitchPosition >= window)
                    pitchPosition -= window;
                const std::int32_t k = static_cast<std::int32_t>(pitchPosition);
                const float f = pitchPosition - static_cast<float>(k);
                std::int32_t j1 = inputWrite + k;
                if (j1 >= inputLength)
                    j1 -= inputLength;
                // A second reader stays half a window away from the first, on whichever side lies
                // inside the window, and wraps separately at the ends of the line.
                std::int32_t j2 = halfWindow > k ? j1 + halfWindow : j1 - halfWindow;
                if (j2 >= inputLength)
                    j2 -= inputLength;
                else if (j2 < 0)
                    j2 += inputLength;
                const float y1 = input[j1] + (input[j1 + 1] - input[j1]) * f;
                const float y2 = input[j2] + (input[j2 + 1] - input[j2]) * f;
                // At either end of the window, where the first reader jumps, c is 1 and only the
                // second is heard; in the middle, where the second jumps, c is 0. Each jump
                // therefore falls where its reader is silent.
                const float c = window > 0.0f ? smoothstep(std::fabs(2.0f * pitchPosition / window - 1.0f)) : 0.0f;
                y = y1 + (y2 - y1) * c;
            }
            y += kAntiDenormal;
        }
        onePoleStep(highState, highCoefficient, y);
        onePoleStep(lowState, lowCoefficient, highState);
        // The lowpass at the high cut minus a slower lowpass of it leaves the band between the two
        // cuts. It sits inside the loop, so repeats narrow further each time round.
        line[w] = highState - lowState + kAntiDenormal;
        inputGain += inputInc;
        feedbackNow += feedbackInc;
        feedbackPosition += positionInc;
        down(w);
        down(readNow);
        down(readBefore);
    }
    mainWrite = w;
    // Taps run after the whole piece is written and start from the saved write position, so a
    // delay of 0 reads the frame written for that same output frame, and delays shorter than the
    // piece work too.
    for (Tap& tap : taps)
        processTap(tap, out, n, offset, startWrite);
}

// Prepares one tap for an interval: skips it when silent, wakes or switches its filter, and sets
// its increments. processTap then only steps them, so the filter coefficient stays fixed for the
// interval.
void FilterTapDelay::beginTapInterval(Tap& t)
{
    using namespace FilterTapDelayHelpers;
    t.active = false;
    // Both target and current gain must be near zero, so a tap that was just switched off still
    // fades out before it is skipped.
    if (std::fabs(t.gain) + std::fabs(t.gainNow) < 1e-8f) {
        t.idle = true;
        return;
    }
    if (t.idle) {
        // State from before the pause is stale, so a waking tap takes its current settings at once
        // and fades in from 0.
        resetTap(t);
        t.gainNow = 0.0f;
        t.idle = false;
    } else if (t.typeNow != t.type && std::fabs(t.gainNow) < kTypeSwitchBelow) {
        t.typeNow = t.type;
    }
    t.active = true;
    t.f = std::min(cutoffFactor * t.frequency, kStabilityBase - kStabilitySlope * t.damping);
    float target = t.gain;
    if (t.type != kFilterOff) {
        // The highpass loses level as its coefficient rises, for example to 0.8 at a coefficient
        // of 1.
        const float shape = t.type == kHighpass ? 1.0f - kHighpassBend * t.f * t.f : kBandGain;
        target = t.gain * (kStabilitySlope * t.damping + kFilterGainBase) * shape;
    }
    if (std::fabs(t.low) < 1e-8f)
        t.low = 0.0f;
    if (std::fabs(t.band) < 1e-8f)
        t.band = 0.0f;
    if (t.delayNow != t.delay && t.crossfade >= 1.0f) {
        t.crossfade = 0.0f;
        t.delayBefore = t.delayNow;
        t.delayNow = t.delay;
    }
    if (t.typeNow != t.type)
        target = 0.0f; // fades out, switches type below kTypeSwitchBelow, fades in again
    const float step = ModulationFrame::blockRamp(rampStep, kControlFrames);
    const bool steady = t.gainNow == target && t.typeNow == t.type && t.panNow == t.pan && t.crossfade >= 1.0f;
    t.crossInc = t.gainInc = t.panInc = 0.0f;
    if (!steady) {
        t.crossInc = ModulationFrame::rampStep(t.crossfade, 1.0f, step);
        t.gainInc = ModulationFrame::rampStep(t.gainNow, target, step);
        t.panInc = ModulationFrame::rampStep(t.panNow, t.pan, step);
    }
    // Fixed for the interval so that processTap tests a constant; if the fade ends midway, the
    // blend just stays at the new read position.
    t.crossfading = t.crossfade < 1.0f;
}

void FilterTapDelay::processTap(Tap& t, float** out, std::int64_t n, std::int64_t offset, std::int64_t startWrite)
{
    if (!t.active)
        return;
    const float f = t.f;
    const float crossInc = t.crossInc, gainInc = t.gainInc, panInc = t.panInc;
    const float* line = mainLine.get();
    const auto at = [this](std::int32_t d) { return std::clamp<std::int64_t>(d, 0, mainLength - 1); };
    const auto down = [this](std::int64_t& p) { p = p == 0 ? mainLength - 1 : p - 1; };
    std::int64_t readNow = wrapMain(startWrite + at(t.delayNow));
    std::int64_t readBefore = wrapMain(startWrite + at(t.delayBefore));
    const bool crossfading = t.crossfading;
    float* outL = out[0];
    float* outR = out[1];
    const float damping = t.damping;
    for (std::int64_t i = offset; i < offset + n; ++i) {
        float x = line[readNow];
        if (crossfading) {
            const float old = line[readBefore];
            x = old + (x - old) * t.crossfade;
        }
        float y;
        switch (t.typeNow) {
        case kLowpass:
        case kBandpass:
            // Averaging two inputs, up to the factor made up by kBandGain, cancels the highest
            // frequency. The band must be updated before the low, which uses its new value.
            t.band += (t.previousInput + x - t.low - damping * t.band) * f;
            t.low += t.band * f;
            t.previousInput = x;
            y = t.gainNow * (t.typeNow == kLowpass ? t.low : t.band);
            break;
        case kHighpass: {
            const float hp = x - (t.low + damping * t.band);
            t.band += f * hp;
            t.low += t.band * f;
            y = t.gainNow * hp;
            break;
        }
        default:
            y = t.gainNow * x;
            break;
        }
        // The pan is linear, half to each side in the middle; applyTapLevel already lowers the
        // gain towards the sides to even out the power.
        outL[i] += y * (1.0f - t.panNow);
        outR[i] += y * t.panNow;
        t.crossfade += crossInc;
        t.gainNow += gainInc;
        t.panNow += panInc;
        down(readNow);
        down(readBefore);
    }
}

} // namespace Ysk::Z5M
