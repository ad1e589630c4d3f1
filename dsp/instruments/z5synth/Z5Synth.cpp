/*
 * Turns parameter changes, MIDI messages and the patch's control record into the playing state of
 * a polyphonic or monophonic synth, and renders its voices block by block. Parameters are stored
 * first and then turned into derived values such as pitch, cutoff and level; some of these are
 * targets that process approaches in small steps to avoid jumps. Note and controller messages end
 * up in noteOn, noteOff and controller, which start, move, hold or stop the voices on the owner's
 * linked list. A stopped voice stays on that list until rendering reports its end, and is then
 * unlinked and freed. Rates and smoothed values are set up by prepare, which also forgets held
 * keys and pedals.
 */
#include "dsp/instruments/z5synth/Z5Synth.h"

#include "dsp/host/Z5Patch.h"
#include "dsp/instruments/z5synth/Z5SynthParameters.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Ysk::Z5M {

namespace Z5SynthHelpers {

constexpr std::uint8_t kKindMask = 0xF0;
constexpr std::uint8_t kRawNoteOff = 0x80;
constexpr std::uint8_t kRawNoteOn = 0x90;
constexpr std::uint8_t kRawPolyPressure = 0xA0;
constexpr std::uint8_t kRawController = 0xB0;
constexpr std::uint8_t kRawChannelPressure = 0xD0;
constexpr float kMidiScale = 1.0f / 127.0f;
constexpr float kReleaseScale = 1.0f / 126.0f;
// Negative on purpose: note-off velocities map to 0 and above (velocity 1 gives 0, 127 gives 1),
// so readsAsRelease can tell a release without a velocity from a real one by its sign.
constexpr float kPedalRelease = -2.0f / 126.0f;
constexpr float kMinimumGain = 0.001f;
constexpr float kHalf = 0.5f;
constexpr float kCutoffRange = 7.6f;
constexpr float kVelocityCutoff = 7.6009f;
constexpr float kDepthScale = 3.80045f;
constexpr float kGlideRate = 3.5f;
constexpr float kCutoffReference = 125.66371f; // 2π × 20 Hz
constexpr float kKeytrackSteps = 40000.0f;
constexpr float kKeytrackUnit = 0.0001f;
constexpr float kSmoothingStep = 0.1f;
constexpr float kSmoothingSettled = 0.01f;
constexpr float kCentsPerSemitone = 100.0f;
constexpr int kRootKey = 60;
constexpr int kSemitonesPerOctave = 12;
constexpr int kMonoOverrides = 2;  // 0 none, 1 poly, 2 mono
constexpr int kGlideOverrides = 3; // 0 none, else mode + 1
constexpr int kRedamperIndex = 23;
// Offsets from an envelope's first member. Each curve sits between two levels, the start level
// three places before it and the end level one place after it, which getParameterInfo relies on.
constexpr int kEnvelopeCurves[] = {3, 7, 11};
constexpr int kEnvelopeTimes[] = {1, 5, 9, 14};

float finiteOr(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

// Which of the text blocks a name parameter (relative to the block's base) keeps.
int textSlot(int rel)
{
    return rel == Z5Synth::kMod3Name ? 0 : rel == Z5Synth::kMod4Name ? 1 : rel == Z5Synth::kFiltEnvName ? 2 : 3;
}

} // namespace Z5SynthHelpers

Z5Synth::Z5Synth(vqDSP_Parent* parent, vqStreamInfo* info) : vqDSP(parent, info)
{
    // applyGlideTime multiplies the glide parameter's time by this factor, so 1 leaves the time as
    // set, while 0 would switch the glide off.
    defaultControls.glideTime = 1.0f;
    matrix.setDestinationCount(kSubclassDestination + 1);
    patch = Z5Patch::fromParent(parent);
    if (patch != nullptr) {
        lfo1 = &patch->getLfo(0);
        lfo2 = &patch->getLfo(1);
        attach(patch);
    } else {
        // Without a patch both pointers share one fallback, so they are not left null. prepare
        // recognises this case by comparing lfo1 with its address.
        lfo1 = lfo2 = &fallbackLfo;
    }
}

Z5Synth::~Z5Synth() = default;

// Splices the common block between the subclass's visible and hidden rows. With 2 visible rows of
// 3, own rows 0 and 1 keep their places, the block starts at index 2, and own row 2 moves to 2 +
// kBlockCount. The hidden rows of the block therefore also lie behind the visible range.
void Z5Synth::declareSynthParameters(const vqParameterInfo* own, int ownVisible, int ownTotal)
{
    base = ownVisible;
    const int total = ownTotal + kBlockCount;
    descriptors.assign(static_cast<std::size_t>(total), vqParameterInfo{});
    const vqParameterInfo* block = Z5SynthParameters::blockTable();
    for (int i = 0; i < total; ++i) {
        vqParameterInfo row = i < base ? own[i] : i < base + kBlockCount ? block[i - base] : own[i - kBlockCount];
        // The copied row still carries the index of its source table, which is wrong after the
        // splice.
        row.index = static_cast<std::uint32_t>(i);
        descriptors[static_cast<std::size_t>(i)] = row;
    }
    vqDSP::declareParameters(descriptors.data(), base + kBlockVisible, total);
}

void Z5Synth::reapplyParameters()
{
    // Sends the visible values through setParameter again, so that everything derived from them is
    // computed anew. Hidden rows are not sent.
    for (std::int64_t i = 0; i < numVisible; ++i)
        setParameter(static_cast<int>(i), values[i]);
}

float Z5Synth::getParameter(int index)
{
    return index >= 0 && index < numTotal ? values[index] : 0.0f;
}

const vqParameterType* Z5Synth::getRowParameterType(int rowIndex)
{
    // The destination list ends with the subclass's own destination.
    if (rowIndex >= 0 && rowIndex % ModMatrix::kFieldsPerRow == ModMatrix::kDestinationField)
        return Z5SynthParameters::typeDestinations();
    return matrix.getParameterType(rowIndex);
}

float* Z5Synth::getSubclassDestination(Z5Voice*, int)
{
    return nullptr;
}

int Z5Synth::stepOf(int rel, float value)
{
    // Modulation rows get their type from getRowParameterType instead of the static table. A row
    // without a type reads as step 0.
    const vqParameterType* type = rel >= kRows && rel < kMod3Name ? getRowParameterType(rel - kRows)
                                                                  : Z5SynthParameters::blockTable()[rel].type;
    return type != nullptr ? type->toStep(value) : 0;
}

void Z5Synth::setParameter(int index, float value)
{
    if (index < 0 || index >= numTotal)
        return;
    // Must come before setBlockParameter: the apply methods read their inputs back through
    // stored(), partly from several parameters at once, and would otherwise work with the old
    // value.
    vqDSP::setParameter(index, value);
    if (index >= base && index < base + kBlockCount)
        setBlockParameter(index - base, value);
    ++changeCounter;
}

void Z5Synth::recomputePitch()
{
    // The sum is in semitones and is converted once at the end. An octave of 1, semitones of -2
    // and 50 cents give 12 - 2 + 0.5 = 10.5. The bend is kept while switched off, so switching it
    // on again applies the current wheel position.
    pitch = (pitchKeytrack * messagePitch + static_cast<float>(transpose) + fineTune + (pitchBendOn ? bend : 0.0f)) *
        kSemitoneLog;
}

void Z5Synth::applyCutoff()
{
    // A sum of logarithms, so the terms multiply as frequencies. Without key tracking, parameter 0
    // lies at 20 Hz and parameter 1 at 20 × e^7.6, about 40 kHz, both relative to the sample rate.
    // This sets just the target; process moves the smoothed value.
    cutoff = rootTerm * filterKeytrack + Z5SynthHelpers::kCutoffRange * stored(kCutoff) + cutoffBase;
    smoothing = true;
}

void Z5Synth::applyFilterDepth()
{
    const float d = filterEnvelopeOn ? stored(kFilterEnvDepth) : 0.0f;
    // The fourth power leaves small depths nearly linear and makes large ones grow faster: 0.5
    // gives (0.0625 + 0.5) × 3.80045, about 2.14, and 1 gives 7.6009. The sign is applied
    // afterwards, so inverting mirrors the same curve.
    filterEnvelopeDepth = (d * d * d * d + d) * Z5SynthHelpers::kDepthScale;
    if (stored(kFilterEnvInvert) >= Z5SynthHelpers::kHalf)
        filterEnvelopeDepth = -filterEnvelopeDepth;
    smoothing = true;
}

void Z5Synth::applyMono()
{
    // An override outside the known range counts as none, so the synth's own parameter decides.
    // Otherwise 1 forces poly and 2 forces mono.
    const std::uint32_t mode = controls->monoMode <= Z5SynthHelpers::kMonoOverrides ? controls->monoMode : 0;
    mono = mode == 0 ? stepOf(kMono, stored(kMono)) != 0 : mode == Z5SynthHelpers::kMonoOverrides;
}

void Z5Synth::applyGlideMode()
{
    const std::uint32_t mode = controls->glideMode <= Z5SynthHelpers::kGlideOverrides ? controls->glideMode : 0;
    // Overrides 1 to 3 map to modes 0 to 2. The parameter's own step is clamped to the same range.
    glideMode = mode != 0 ? static_cast<int>(mode) - 1 : std::clamp(stepOf(kGlideMode, stored(kGlideMode)), 0, 2);
}

void Z5Synth::applyGlideTime()
{
    using namespace Z5SynthHelpers;
    const float t = Z5SynthParameters::typeTime()->toPlain(stored(kGlideTime));
    const float g = finiteOr(controls->glideTime, 0.0f);
    const float tg = t * g;
    // An exponential approach per control period. Taken as the share of the remaining distance
    // covered in each period, it leaves e^-3.5, about 3 %, after tg seconds. A product of zero, a
    // negative one or a NaN fails the comparison and gives 1, an immediate jump, and avoids the
    // division.
    glideCoefficient = tg > 0.0f ? 1.0f - std::exp(-Z5SynthHelpers::kGlideRate * kControlPeriod / (sampleRate * tg)) : 1.0f;
}

void Z5Synth::applyPan()
{
    panOffset = stored(kPan) - Z5SynthHelpers::kHalf + Z5SynthHelpers::finiteOr(controls->panOffset, 0.0f);
    smoothing = true;
}

void Z5Synth::setBlockParameter(int rel, float v)
{
    using namespace Z5SynthHelpers;
    // The step is worked out once for the cases that need a discrete value; continuous ones use v.
    // Cases that depend on more than one parameter go through stored(), so changing any of their
    // inputs rebuilds the whole result.
    const int step = stepOf(rel, v);
    switch (rel) {
    case kMidiMute: midiMute = step != 0; break;
    case kKeyLow: keyZone.setLowKey(step); break;
    case kKeyLowFade: keyZone.setFadeInWidth(step); break;
    case kKeyHigh: keyZone.setHighKey(step); break;
    case kKeyHighFade: keyZone.setFadeOutWidth(step); break;
    case kVelLow: velocityZone.setLowKey(step); break;
    case kVelLowFade: velocityZone.setFadeInWidth(step); break;
    case kVelHigh: velocityZone.setHighKey(step); break;
    case kVelHighFade: velocityZone.setFadeOutWidth(step); break;
    case kMono: applyMono(); break;
    case kMonoMode: priority.setMode(step); break;
    case kLegato: legato = step != 0; break;
    case kKeyPoly: keyPoly = step; break;
    case kMaxPoly: setMaxVoices(step); break;
    case kPriority: setPriorityOffset(step); break;
    case kDelaySync: delaySync = step != 0; break;
    case kDelay: delay = v; break;
    case kOctave:
    case kSemitones:
        transpose = kSemitonesPerOctave * stepOf(kOctave, stored(kOctave)) +
            stepOf(kSemitones, stored(kSemitones));
        recomputePitch();
        break;
    case kCents:
        fineTune = Z5SynthParameters::blockTable()[kCents].type->toPlain(v) / kCentsPerSemitone;
        recomputePitch();
        break;
    case kPitchKeytrack:
        // Quantises the tracking to steps of 0.0001: v = 0 gives -0.9999, 0.5 gives 1.0001 and 1
        // gives 3.0001.
        pitchKeytrack = std::floor(kKeytrackSteps * v + 1.0f) * kKeytrackUnit - 1.0f;
        recomputePitch();
        break;
    case kPitchBendOn:
        pitchBendOn = step != 0;
        recomputePitch();
        break;
    case kGlideMode: applyGlideMode(); break;
    case kGlideTime: applyGlideTime(); break;
    case kCutoff: applyCutoff(); break;
    case kResonance: resonance = v; break;
    case kFilterKeytrack:
        filterKeytrack = 2.0f * v;
        applyCutoff();
        break;
    case kFilterRootKey:
        // Distance of key 60 from the root in log frequency: root 48 counts as +12 semitones, root
        // 72 as -12. applyCutoff weights it with the key tracking, so without tracking the root
        // key has no effect.
        rootTerm = static_cast<float>(kRootKey - step) * kSemitoneLog;
        applyCutoff();
        break;
    case kFilterVelSens: {
        // A signed square around the middle: 0.5 gives no sensitivity, 0.75 gives 0.25 × 7.6009,
        // about 1.9, and 0.25 gives the same amount negated. Small settings near the centre are
        // thus finer.
        const float x = 2.0f * v - 1.0f;
        filterVelocitySensitivity = std::fabs(x) * x * kVelocityCutoff;
        break;
    }
    case kFiltEnvOn:
        filterEnvelopeOn = step != 0;
        applyFilterDepth();
        break;
    case kFilterEnvDepth:
    case kFilterEnvInvert: applyFilterDepth(); break;
    case kLevel:
        level = v * v;
        levelWithExpression = level * expression * expression;
        smoothing = true;
        break;
    case kPan: applyPan(); break;
    case kRedamper: ampParams.setParameter(kRedamperIndex, v); break;
    case kOverlap: ampParams.setParameter(EnvelopeParams::kForcedReleaseTime, v); break;
    case kOneShot:
    case kOneShotAbove:
        // Both the switch and its key lead here, so turning the switch on picks up a key that was
        // set while it was off.
        oneShotAbove = stored(kOneShot) >= Z5SynthHelpers::kHalf ? stepOf(kOneShotAbove, stored(kOneShotAbove)) : kNoOneShot;
        break;
    default:
        if (rel >= kFilterEnvelope && rel < kFilterEnvelope + kEnvelopeMembers)
            filterParams.setParameter(rel - kFilterEnvelope, v);
        else if (rel >= kAmpEnvelope && rel < kAmpEnvelope + kEnvelopeMembers)
            ampParams.setParameter(rel - kAmpEnvelope, v);
        else if (rel >= kLfo3 && rel < kLfo3 + kLfoMembers)
            lfo3.setParameter(rel - kLfo3, v);
        else if (rel >= kLfo4 && rel < kLfo4 + kLfoMembers)
            lfo4.setParameter(rel - kLfo4, v);
        else if (rel >= kRows && rel < kMod3Name)
            matrix.setRowParameter(rel - kRows, step, v);
        break;
    }
}

// Adjusts the row's type to the current settings before handing it out, since sync switches,
// envelope levels and LFO settings decide how a value reads. The pointer leads into descriptors: a
// caller has to ask again after such a change, and must not keep it across declareSynthParameters.
const vqParameterInfo* Z5Synth::getParameterInfo(int index)
{
    using namespace Z5SynthHelpers;
    if (index < 0 || index >= numTotal || descriptors.empty())
        return nullptr;
    vqParameterInfo& info = descriptors[static_cast<std::size_t>(index)];
    const int rel = index - base;
    if (rel < 0 || rel >= kBlockCount)
        return &info;
    const bool filterSync = stored(kFilterEnvelope + kEnvelopeSync) >= Z5SynthHelpers::kHalf;
    const bool ampSync = stored(kAmpEnvelope + kEnvelopeSync) >= Z5SynthHelpers::kHalf;
    if (rel == kDelay)
        info.type = delaySync ? Z5SynthParameters::typeTimeSync() : Z5SynthParameters::typeTime();
    for (const int t : kEnvelopeTimes) {
        if (rel == kFilterEnvelope + t)
            info.type = filterSync ? Z5SynthParameters::typeTimeSync() : Z5SynthParameters::typeTime();
        if (rel == kAmpEnvelope + t)
            info.type = ampSync ? Z5SynthParameters::typeTimeSync() : Z5SynthParameters::typeTime();
    }
    // A curve of a falling segment reads reversed: its end level below the level it starts from.
    for (const int c : kEnvelopeCurves) {
        for (const int first : {static_cast<int>(kFilterEnvelope), static_cast<int>(kAmpEnvelope)}) {
            if (rel != first + c)
                continue;
            // The curve at offset 3, for example, compares the levels at 0 and 4: from 1 to 0.4 is
            // falling and takes the reversed type. Equal levels keep the ordinary one.
            const float from = stored(first + c - 3);
            const float to = stored(first + c + 1);
            info.type = to < from ? Z5SynthParameters::typeReversedCurve() : Z5SynthParameters::typeCurve();
        }
    }
    if (rel == kLfo3 + ModulatorParams::kRate)
        info.type = lfo3.getRateType();
    if (rel == kLfo4 + ModulatorParams::kRate)
        info.type = lfo4.getRateType();
    if (rel >= kRows && rel < kMod3Name)
        info.type = getRowParameterType(rel - kRows);
    return &info;
}

bool Z5Synth::setData(std::uint32_t id, const void* data, std::int64_t size)
{
    if (id == Z5Patch::kControlsDataId) {
        // Only a whole record; the patch keeps it and writes its fields later.
        if (data == nullptr || size != static_cast<std::int64_t>(sizeof(Z5PatchControls)))
            return false;
        // The pointer is kept, not a copy, so the record has to stay alive while it is in use.
        // Mono, glide and pan are derived values: a later write to the record reaches them when
        // their apply method next runs.
        controls = static_cast<const Z5PatchControls*>(data);
        applyMono();
        applyGlideMode();
        applyGlideTime();
        applyPan();
        ++settingsCounter;
        ++changeCounter;
        return true;
    }
    const int rel = static_cast<int>(id) - base;
    const char* bytes = static_cast<const char*>(data);
    // Null data or a size of zero or less becomes an empty block, which clears a text rather than
    // failing.
    const std::size_t count = bytes != nullptr && size > 0 ? static_cast<std::size_t>(size) : 0;
    switch (rel) {
    case kMod3Name:
    case kMod4Name:
    case kFiltEnvName:
    case kAmpEnvName: {
        std::vector<char>& text = texts[Z5SynthHelpers::textSlot(rel)];
        text.assign(bytes, bytes + count);
        // Never trusts the block to end in a zero: the text is what comes before the first one.
        text.push_back('\0');
        // The bytes 'a', 'b', 0, 'c' are cut to 'a', 'b', 0 with size 3. An empty block leaves the
        // lone zero, which getData reports as no text.
        text.resize(std::strlen(text.data()) + 1);
        return true;
    }
    case kMod3Data:
    case kMod4Data:
        (rel == kMod3Data ? lfo3 : lfo4).setData(reinterpret_cast<const std::uint8_t*>(bytes), static_cast<std::int64_t>(count));
        return true;
    default: return false;
    }
}

void* Z5Synth::getData(std::uint32_t id, std::int64_t* size)
{
    const int rel = static_cast<int>(id) - base;
    std::int64_t length = 0;
    void* out = nullptr;
    switch (rel) {
    case kMod3Name:
    case kMod4Name:
    case kFiltEnvName:
    case kAmpEnvName: {
        std::vector<char>& text = texts[Z5SynthHelpers::textSlot(rel)];
        if (text.size() > 1) {
            length = static_cast<std::int64_t>(text.size());
            // Points into the synth's own storage, so it holds until the next setData for this
            // name. The reported length includes the closing zero.
            out = text.data();
        }
        break;
    }
    case kMod3Data:
    case kMod4Data: {
        std::size_t bytes = 0;
        out = const_cast<std::uint8_t*>((rel == kMod3Data ? lfo3 : lfo4).getData(&bytes));
        length = static_cast<std::int64_t>(bytes);
        break;
    }
    default: break;
    }
    if (size != nullptr)
        *size = length;
    return out;
}

bool Z5Synth::prepare(vqStreamInfo* info)
{
    // Runs even without stream info, so a null info acts as a plain reset. Keys and pedals are
    // forgotten with it, so a later note-off or pedal-up does not act on notes held before.
    releaseAll();
    priority.clear();
    sostenutoSet.reset();
    sustainDown = false;
    sostenutoDown = false;
    sustainValue = 0.0f;
    if (info == nullptr)
        return true;
    vqDSP::prepare(info);
    // The rate is divided by and goes into a logarithm below, so a NaN, infinite, zero or negative
    // one is replaced by the default.
    sampleRate = std::isfinite(info->sampleRate) && info->sampleRate > 0.0f ? info->sampleRate
                                                                             : vqStreamInfo::kDefaultSampleRate;
    inverseSampleRate = 1.0f / sampleRate;
    cutoffBase = std::log(Z5SynthHelpers::kCutoffReference / sampleRate);
    // Envelopes, LFOs and matrix advance once per control period and not per sample, so they are
    // given the correspondingly lower rate.
    const float controlRate = sampleRate * kInverseControlPeriod;
    matrix.setControlRate(controlRate);
    ampParams.setSampleRate(controlRate);
    filterParams.setSampleRate(controlRate);
    lfo3.setRates(streamInfo, controlRate);
    lfo4.setRates(streamInfo, controlRate);
    // LFOs taken from the patch are not configured here; the synth sets up just its own fallback.
    if (lfo1 == &fallbackLfo)
        fallbackLfo.setRates(streamInfo, controlRate);
    // The followers jump to their targets, so the first block does not glide in from values of an
    // earlier run.
    smoothedCutoff = cutoff;
    smoothedDepth = filterEnvelopeDepth;
    smoothedLevel = levelWithExpression;
    smoothedPan = panOffset;
    smoothedModWheel = modWheel;
    smoothedPressure = channelPressure;
    return true;
}

void Z5Synth::tempoChanged(std::uint32_t changes, double)
{
    if ((changes & TransportChange::kTempo) != 0 && streamInfo != nullptr && streamInfo->samplesPerBeat > 0.0) {
        // The length of two beats in seconds: at 120 beats per minute and 44100 Hz a beat has
        // 22050 samples, which gives 1.0. A stream without a positive beat length leaves the
        // previous factor in place.
        const float twoBeats = static_cast<float>(2.0 * streamInfo->samplesPerBeat) * inverseSampleRate;
        ampParams.setTempoFactor(twoBeats);
        filterParams.setTempoFactor(twoBeats);
    }
    lfo3.tempoChanged(static_cast<int>(changes));
    lfo4.tempoChanged(static_cast<int>(changes));
}

void Z5Synth::process(float**, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    if (smoothing) {
        smoothing = false;
        float* followers[] = {&smoothedCutoff, &smoothedDepth, &smoothedLevel, &smoothedPan, &smoothedModWheel,
                              &smoothedPressure};
        const float targets[] = {cutoff, filterEnvelopeDepth, levelWithExpression, panOffset, modWheel,
                                 channelPressure};
        float distance = 0.0f;
        for (int i = 0; i < 6; ++i) {
            // One step per call, whatever the block length, covering a tenth of the remaining
            // distance. The six distances are added up before stepping, and at 0.01 or less all
            // followers snap to their targets. A single jump of 1 is down to 0.9^44, about 0.0097,
            // at the 45th call, which ends the smoothing.
            distance += std::fabs(targets[i] - *followers[i]);
            *followers[i] += (targets[i] - *followers[i]) * Z5SynthHelpers::kSmoothingStep;
        }
        if (distance <= Z5SynthHelpers::kSmoothingSettled) {
            for (int i = 0; i < 6; ++i)
                *followers[i] = targets[i];
        } else {
            smoothing = true;
        }
        ++changeCounter;
    }
    const double position = streamInfo != nullptr ? streamInfo->songPosition : 0.0;
    // Placed before the early return, so that the LFOs keep running while no voice sounds.
    lfo3.advance(numFrames, position);
    lfo4.advance(numFrames, position);
    if (voices == nullptr || out == nullptr || out[0] == nullptr || out[1] == nullptr || numFrames <= 0)
        return;
    // Reached just when there are voices and usable buffers; otherwise the flag stays as the
    // caller set it.
    if (flags != nullptr)
        *flags &= ~ProcessFlags::kOutputSilent;
    Z5Voice* v = voices;
    while (v != nullptr) {
        // Read before rendering, since endVoice unlinks and frees v, after which its link must not
        // be followed. A false result from renderVoice means that the voice has ended.
        Z5Voice* following = v->nextOfOwner;
        if (!renderVoice(v, out[0] + offset, out[1] + offset, numFrames))
            endVoice(v);
        v = following;
    }
}

void Z5Synth::removeVoice(Z5Voice* voice, Z5DeclickPair*)
{
    // Starts a fast fade instead of freeing the voice, which therefore stays on the list until
    // process ends it. The declick pair is not used.
    if (voice != nullptr && poolFits)
        stopVoiceFast(voice);
}

void Z5Synth::stopVoiceFast(Z5Voice* voice)
{
    synthVoiceOf(voice)->stopFast();
    voice->level = voice->priority + synthVoiceOf(voice)->amplitude;
}

void Z5Synth::endVoice(Z5Voice* voice)
{
    // Unlinking comes first, so that no freed block can still be reached through the owner's list.
    unlink(voice);
    freeVoice(voice);
}

float Z5Synth::nextAlternate()
{
    // Returns the sign held before the call and leaves the opposite one for the next, so
    // successive calls alternate.
    alternateSign = -alternateSign;
    return -alternateSign;
}

bool Z5Synth::readsAsRelease(float releaseValue)
{
    return releaseValue >= 0.0f;
}

float Z5Synth::zoneGain(const Z5MidiEvent& note) const
{
    // A key moved past either end by the key offset counts as the end key, as the content's
    // zones take it.
    const int key = std::clamp(note.data1 + note.word.transposition, KeyRange::kLowest, KeyRange::kHighest);
    // The three factors multiply, so a zero from either zone silences the note. A non-finite gain
    // counts as 0, which noteOn then rejects.
    return keyZone.gainFor(key) * velocityZone.gainFor(note.data2) * Z5SynthHelpers::finiteOr(note.gain, 0.0f);
}

bool Z5Synth::noteOn(const Z5MidiEvent& message)
{
    if (midiMute)
        return false;
    // Called in poly mode too, so that the held keys are known there as well; the refusal of a key
    // counts in mono mode alone. A muted synth has returned before this and does not record the
    // key.
    if (!priority.noteOn(message) && mono)
        return false;
    Z5MidiEvent note = message;
    const float gain = zoneGain(note);
    note.gain = gain;
    // Written as a negated comparison so that a NaN is rejected along with gains that are too
    // small.
    if (!(gain >= Z5SynthHelpers::kMinimumGain))
        return false;
    // In legato mode the first key held alone starts directly on its pitch; the glide needs
    // another key still down.
    const bool glide = glideMode == kGlideOn || (glideMode == kGlideLegato && priority.size() != 1);
    if (!mono) {
        if (keyPoly != 0) {
            int count = 0;
            for (Z5Voice* v = voices; v != nullptr; v = v->nextOfOwner) {
                // With keyPoly 2, the second voice of this key found on the list is stopped before
                // the new one starts. Voices already fading are counted too, and 0 means no limit.
                if (synthVoiceOf(v)->note == note.data1 && ++count == keyPoly) {
                    stopVoiceFast(v);
                    break;
                }
            }
        }
        startVoice(note, glide);
        return true;
    }
    // Without legato, or for the first key held, the running voices fade out under a new one.
    // Otherwise they carry on and are moved to the new note below.
    if (!legato || priority.size() == 1) {
        for (Z5Voice* v = voices; v != nullptr; v = v->nextOfOwner)
            stopVoiceFast(v);
        startVoice(note, glide);
        return true;
    }
    for (Z5Voice* v = voices; v != nullptr; v = v->nextOfOwner)
        synthVoiceOf(v)->legatoTo(note, glide);
    return true;
}

void Z5Synth::noteOff(int key, int velocity, bool raw, bool kill)
{
    using namespace Z5SynthHelpers;
    // Asked before the loop, as the result decides what mono voices do: null means that there is
    // no key to return to.
    const Z5MidiEvent* fallback = priority.noteOff(key);
    // Velocity 64 gives 63 / 126 = 0.5, and velocities 0 and 1 both give 0. The raw flag stands
    // for a release that brought no velocity and takes the negative pedal value.
    const float releaseValue = raw ? kPedalRelease
                                   : velocity >= 1 ? static_cast<float>(velocity - 1) * kReleaseScale : 0.0f;
    const bool glide = glideMode != kGlideOff;
    for (Z5Voice* v = voices; v != nullptr; v = v->nextOfOwner) {
        Z5SynthVoice& s = *synthVoiceOf(v);
        if (s.note != key || v->state <= Z5SynthVoice::kReleased)
            continue;
        // The order matters: a key caught by sostenuto is held by that pedal even while sustain is
        // down, and both pedals take precedence over release and over returning to another key.
        if (sostenutoDown && sostenutoSet.test(static_cast<std::size_t>(key & 0x7F))) {
            v->state = Z5SynthVoice::kSostenuto;
        } else if (sustainDown) {
            v->state = Z5SynthVoice::kSustained;
        } else if (fallback == nullptr || !mono) {
            s.release(kill, releaseValue);
        } else if (legato) {
            s.legatoTo(*fallback, glide);
            break;
        } else {
            Z5MidiEvent next = *fallback;
            // Zones and gain are worked out again for the key returned to. If it falls below the
            // minimum, the old voice still stops and nothing follows.
            next.gain = zoneGain(next);
            stopVoiceFast(v);
            if (next.gain >= kMinimumGain)
                startVoice(next, glide);
            // startVoice changes the voices while this loop walks their list, so the loop must end
            // here.
            break;
        }
    }
}

void Z5Synth::releasePedal(float releaseValue)
{
    for (Z5Voice* v = voices; v != nullptr; v = v->nextOfOwner)
        if (v->state == Z5SynthVoice::kSustained)
            synthVoiceOf(v)->release(false, releaseValue);
}

void Z5Synth::sostenuto(bool down)
{
    // Repeated messages of the same state are ignored, so a second pedal-down cannot catch keys
    // pressed since the first.
    if (down == sostenutoDown)
        return;
    sostenutoDown = down;
    if (down) {
        for (Z5Voice* v = voices; v != nullptr; v = v->nextOfOwner)
            if (v->state == Z5SynthVoice::kPlaying)
                sostenutoSet.set(static_cast<std::size_t>(synthVoiceOf(v)->note & 0x7F));
        return;
    }
    sostenutoSet.reset();
    for (Z5Voice* v = voices; v != nullptr; v = v->nextOfOwner) {
        if (v->state != Z5SynthVoice::kSostenuto)
            continue;
        // With sustain still down, the voice passes to that pedal and is released by releasePedal
        // later.
        if (sustainDown)
            v->state = Z5SynthVoice::kSustained;
        else
            synthVoiceOf(v)->release(false, Z5SynthHelpers::kPedalRelease);
    }
}

void Z5Synth::controller(int number, int value)
{
    using namespace Z5SynthHelpers;
    const float v = static_cast<float>(value) * kMidiScale;
    switch (number) {
    case 1:
        modWheel = v;
        smoothing = true;
        break;
    case 2: breath = v; break;
    case 3: wheel3 = v; break;
    case 4: foot = v; break;
    case 11:
        expression = v;
        levelWithExpression = level * v * v;
        smoothing = true;
        break;
    case 64: {
        const bool wasDown = sustainDown;
        sustainValue = v;
        // Values from 64 up count as down (64 / 127 is about 0.504), 63 as up. Just the change
        // from down to up releases voices, so repeated low values do nothing.
        sustainDown = v >= Z5SynthHelpers::kHalf;
        if (wasDown && !sustainDown)
            releasePedal(kPedalRelease);
        break;
    }
    case 66: sostenuto(v >= Z5SynthHelpers::kHalf); return;
    case 67: softPedal = v; break;
    case 120:
        for (Z5Voice* voice = voices; voice != nullptr; voice = voice->nextOfOwner)
            stopVoiceFast(voice);
        // Returns without raising changeCounter, since nothing but the voices was changed. The
        // sostenuto and all-notes-off cases do the same.
        return;
    case 121:
        modWheel = channelPressure = bendValue = bend = 0.0f;
        expression = 1.0f;
        levelWithExpression = level;
        // Goes through the normal pedal handling, so voices held by either pedal are released and
        // not left hanging. Sustain is lifted first; otherwise sostenuto would hand its voices
        // over to it.
        controller(64, 0);
        controller(66, 0);
        softPedal = 0.0f;
        recomputePitch();
        smoothing = true;
        break;
    case 123:
        for (Z5Voice* voice = voices; voice != nullptr; voice = voice->nextOfOwner)
            if (voice->state > Z5SynthVoice::kReleased)
                synthVoiceOf(voice)->release(false, kPedalRelease);
        return;
    default: return;
    }
    ++changeCounter;
}

bool Z5Synth::handleMidi(const std::uint8_t* message)
{
    using namespace Z5SynthHelpers;
    if (message == nullptr)
        return false;
    const std::uint8_t status = message[0];
    // Raw status messages are three bytes; of the patch's own events only a note-on and a bend
    // are read past byte 2 (they are whole records).
    if (status < kRawNoteOff) {
        Z5MidiEvent e;
        if (status == MidiEventCode::kNoteOn || status == MidiEventCode::kPitchBend) {
            // Copied because the bytes need not be aligned for the record. For these two codes the
            // caller must supply the full size of the event, not three bytes.
            std::memcpy(&e, message, sizeof e);
        } else {
            e.code = status;
            e.data1 = message[1];
            e.data2 = message[2];
        }
        switch (status) {
        case MidiEventCode::kNoteOn:
            if (e.data2 == 0) {
                noteOff(e.data1, 0, false, false);
                return true;
            }
            return noteOn(e);
        case MidiEventCode::kNoteOff: noteOff(e.data1, e.data2, false, e.data2 == kKillVelocity); return true;
        case MidiEventCode::kPitchBend:
            bendValue = std::clamp(finiteOr(e.word.value, 0.0f), -1.0f, 1.0f);
            // The bend range may differ by direction: data1 semitones upwards, data2 downwards. A
            // value of -0.5 with data2 = 12 bends by -6.
            bend = bendValue * static_cast<float>(bendValue > 0.0f ? e.data1 : e.data2);
            messagePitch = finiteOr(e.fineTranspose, 0.0f);
            recomputePitch();
            ++changeCounter;
            return true;
        case MidiEventCode::kController: controller(e.data1, e.data2); return true;
        case MidiEventCode::kChannelPressure:
            channelPressure = static_cast<float>(e.data1) * kMidiScale;
            smoothing = true;
            ++changeCounter;
            return true;
        case MidiEventCode::kPolyPressure:
            for (Z5Voice* v = voices; v != nullptr; v = v->nextOfOwner)
                if (synthVoiceOf(v)->note == e.data1)
                    synthVoiceOf(v)->polyPressure = static_cast<float>(e.data2) * kMidiScale;
            return true;
        default: return false;
        }
    }
    const std::uint8_t data1 = message[1];
    const std::uint8_t data2 = message[2];
    // The low four bits hold the MIDI channel and are ignored, so 0x93 is handled like 0x90.
    switch (status & kKindMask) {
    case kRawNoteOn: {
        if (data2 == 0) {
            // Such a message ends the note without a release velocity, hence the raw flag. The
            // patch's own note-on with velocity 0 passes false instead and gets a release value of
            // 0.
            noteOff(data1, 0, true, false);
            return true;
        }
        Z5MidiEvent e;
        e.code = MidiEventCode::kNoteOn;
        e.data1 = data1;
        e.data2 = data2;
        // A raw message carries no gain, so 1 leaves the level to the key and velocity zones in
        // zoneGain.
        e.gain = 1.0f;
        return noteOn(e);
    }
    case kRawNoteOff: noteOff(data1, data2, false, data2 == kKillVelocity); return true;
    case kRawController: controller(data1, data2); return true;
    case kRawChannelPressure:
        channelPressure = static_cast<float>(data1) * kMidiScale;
        smoothing = true;
        ++changeCounter;
        return true;
    case kRawPolyPressure:
        for (Z5Voice* v = voices; v != nullptr; v = v->nextOfOwner)
            if (synthVoiceOf(v)->note == data1)
                synthVoiceOf(v)->polyPressure = static_cast<float>(data2) * kMidiScale;
        return true;
    default: return false;
    }
}

} // namespace Ysk::Z5M
