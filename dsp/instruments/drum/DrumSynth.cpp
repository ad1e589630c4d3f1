/*
 * Plays a drum kit: parameter rows are mapped into section blocks, a note copies the blocks into a
 * voice, and the voice sums its sections until their levels die away. A hit that can be repeated
 * exactly may also be recorded into a 16-bit cache, which later equal hits play back. idle reads a
 * chosen kit into a staging record; process installs it and takes the newest noise set at the
 * start of a block, before voices render. Hits due later are queued together with a marker that
 * silences older ones.
 */
#include "dsp/instruments/drum/DrumSynth.h"

#include "dsp/base/files/ByteOrder.h"
#include "dsp/base/parameters/ValueText.h"
#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/host/Z5Log.h"
#include "dsp/host/Z5Patch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Ysk::Z5M {

namespace {

constexpr std::uint8_t kDrumStatusMask = 0xF0;
constexpr float kDrumOnAbove = 0.5f;
constexpr float kDrumGainScale = 0.9f;
constexpr float kDrumSemitone = 1.0594631f;
constexpr int kDrumKitKey = 36;
constexpr int kDrumLowKey = 12;
constexpr int kDrumHighKey = 60;
constexpr int kDrumMaxOffset = 24;
constexpr float kDrumVelocityCurve = 0.0001f;
constexpr float kDrumReleaseRate = 96.0626f;
constexpr float kDrumFastFadeRate = 0.3f * 1096.6332f;
constexpr float kDrumChokeKick = 0.95f;
constexpr float kDrumChokeOther = 0.99f;
constexpr float kDrumKillMultiplier = 0.95f;
constexpr float kDrumKickThreshold = 1.0e-4f;
constexpr float kDrumOtherThreshold = 5.0e-5f;
constexpr float kDrumSwitchBelow = 0.002f;
constexpr float kDrumPlaybackFloor = 1.0e-6f;
constexpr float kDrumFullMacro = 0.995f;
constexpr float kDrumGlideBase = 8.16f;
constexpr float kDrumGlideSpan = 9.21f * 0.8f;
constexpr float kDrumK9ReleaseHold = 90000000.0f;
constexpr int kDrumSequenceCount = 100;
constexpr int kDrumAllSoundOff = 120;
constexpr int kDrumAllNotesOff = 123;
constexpr double kDrumA0 = 6.875;
constexpr double kDrumSemitoneLog = 0.057762265;
const char* const kDrumNoteNames[12] = {"A", "Bb", "B", "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab"};

// Section costs of the voice tag.
constexpr float kDrumCostKick = 58.333332f;
constexpr float kDrumCostGrain = 70.833336f;
constexpr float kDrumCostSample = 70.833336f;
constexpr float kDrumCostMetal = 75.0f;
constexpr float kDrumCostMembraneWide = 66.666664f;
constexpr float kDrumCostMembraneMid = 58.333332f;
constexpr float kDrumCostMembraneBare = 50.0f;
constexpr float kDrumCostMembraneNoFm = 41.666668f;
constexpr float kDrumCostMembraneSine = 33.333332f;
constexpr float kDrumCostBelow = 0.01f;

// The placeholder a macro knob without targets shows.
const vqParameterTypeFloat kDrumBlankType(nullptr, "", 0.0f, 0.0f);
const vqParameterInfo kDrumBlankRow = param("").type(&kDrumBlankType).flags(3).at(0);

// Travels as raw bytes inside a voice event from startHit to handleQueuedEvent, so it has to stay
// copyable with memcpy.
struct DrumEventData {
    std::int32_t mode;
    std::int32_t delay;
    float pitchFactor;
    std::uint8_t message[DAXQueuedMidi::kEventBytes];
};
static_assert(sizeof(DrumEventData) <= DAXVoiceEvent::kDataBytes, "the start event fits a voice event");

bool drumIsKickSection(int s) { return s == DrumSection::kKick || s == DrumSection::kK9; }

// Adds a sample already scaled to the cache's 16 bits to one cell; sums beyond 16 bits saturate.
void drumAddToCache(std::int16_t& cell, float scaled)
{
    // Sections add into the same cell one after another, so each addition is clamped: 30000 plus
    // 5000 stores 32767.
    cell = static_cast<std::int16_t>(std::clamp(static_cast<float>(cell) + scaled, -32768.0f, 32767.0f));
}

} // namespace

DrumSynth::DrumSynth(vqDSP_Parent* parent, vqStreamInfo* info) : DAXVoiceManagedDSP(parent, info)
{
    const vqParameterInfo* rows = DrumParameters::table();
    // Variant i of the model row carries the model list of instrument i; applyInstrument selects
    // by that number.
    for (int i = 0; i < DrumParameters::kInstrumentCount; ++i) {
        vqParameterInfo model = rows[DrumRow::kModel];
        model.type = DrumParameters::modelType(i);
        descriptorCopies.addVariant(DrumRow::kModel, model);
    }
    // The variants are added in the order false, true, so their numbers 0 and 1 match what
    // applyRow selects for the x10 switch.
    for (const int index : {DrumRow::kMKtFreq, DrumRow::kMKt2Freq}) {
        vqParameterInfo row = rows[index];
        row.type = DrumParameters::membranePitchType(false);
        descriptorCopies.addVariant(index, row);
        row.type = DrumParameters::membranePitchType(true);
        descriptorCopies.addVariant(index, row);
    }
    useInstanceDescriptors(descriptorCopies);
    declareParameters(rows, DrumRow::kVisible, DrumRow::kCount);
    enclosingPatch = Z5Patch::fromParent(parent);
    attach(enclosingPatch);
    setMaxVoices(kMaxVoices);
    // When the voice state does not fit the pool, noteOn refuses hits.
    poolFits = VoiceState::fits(enclosingPatch, "DrumSynth");
    if (info != nullptr && info->sampleRate > 0.0f) {
        sampleRate = info->sampleRate;
        samplePeriod = 1.0f / sampleRate;
    }
    // Mapping the defaults raises the change flags and may ask for a kit load, so those flags are
    // cleared afterwards. cacheDirty makes the first hit render instead of playing an empty cache.
    for (int i = 0; i < DrumRow::kCount; ++i)
        applyRow(i, values[i]);
    parametersChanged.store(false);
    kitLoadPending.store(false);
    pitchTextChanged.store(false);
    cacheDirty = true;
}

DrumSynth::~DrumSynth()
{
    // Voices go first, since they may point into a noise set. The comparison with latest below
    // keeps a set from being deleted twice.
    releaseAll();
    DrumNoiseSet* latest = latestNoise.exchange(nullptr);
    for (NoiseRetired& r : retired) {
        if (r.set != nullptr && r.set != latest) {
            r.set->release(releaseQueue);
            delete r.set;
        }
        r.set = nullptr;
    }
    if (latest != nullptr) {
        latest->release(releaseQueue);
        delete latest;
    }
    releaseQueue.releaseAll();
}

// ---- Parameters ----

bool DrumSynth::isParameterInfoDynamic(int index)
{
    return index == DrumRow::kModel || index == DrumRow::kVelo || index == DrumRow::kVelo2 ||
           index == DrumRow::kVelo2Target || (index >= DrumRow::kMacro1 && index < DrumRow::kInstrument);
}

// A macro with no targets shows a blank row. The count comes from an atomic copy, because
// installKit rewrites macros itself on the audio thread.
const vqParameterInfo* DrumSynth::getParameterInfo(int index)
{
    if (index >= DrumRow::kMacro1 && index < DrumRow::kInstrument &&
        macroTargets[index - DrumRow::kMacro1].load(std::memory_order_relaxed) == 0)
        return &kDrumBlankRow;
    return DAXVoiceManagedDSP::getParameterInfo(index);
}

// Stores the value, maps it and marks the cache dirty, even when the value is the same as before,
// so the next hit renders anew. Macros, kits and prepare come through here too, and the call can
// nest: a macro row writes its targets with it.
void DrumSynth::setParameter(int index, float value)
{
    if (index < 0 || index >= DrumRow::kCount)
        return;
    if (index < DrumRow::kInstrument) {
        vqDSP::setParameter(index, value);
    } else {
        storeValue(index, value);
    }
    cacheDirty = true;
    applyRow(index, value);
    if (index == pitchIndex && pitchIndex > 0) {
        updatePitchText();
        pitchTextChanged.store(true);
    }
}

// Turns one stored row into the values the voices use. Single rows come first, then macros and
// section switches; what is left is routed by index range to a section block. For grains, samples
// and membranes the row is counted from the section's own on row, so sections of one kind share
// one mapping.
void DrumSynth::applyRow(int index, float v)
{
    const vqParameterInfo* rows = DrumParameters::table();
    switch (index) {
    case DrumRow::kModel: applyModel(v); return;
    case DrumRow::kVolume: outputGain = v * v * kDrumGainScale; return;
    case DrumRow::kVelo: velocitySensitivity = v; return;
    // The row's 0..1 becomes -1..1, so 0.5 means that velocity moves nothing.
    case DrumRow::kVelo2: velocity2Amount = 2.0f * v - 1.0f; return;
    case DrumRow::kVelo2Target: {
        const int target = rows[index].type->toStep(v);
        // Applying the macros at their stored values takes back the shift the last velocity left
        // in their targets, before another macro is chosen.
        if (target != velocity2Target)
            for (int m = 0; m < DrumRow::kMacroCount; ++m)
                applyMacro(m, values[DrumRow::kMacro1 + m]);
        velocity2Target = std::clamp(target, 0, DrumRow::kMacroCount);
        return;
    }
    case DrumRow::kOneshot: oneShot = v > kDrumOnAbove; return;
    case DrumRow::kGlideTime:
        glideOff = v < vqParameterTypeGlide::kOffBelow;
        // The glide's time constant grows from about 0.29 ms at v = 0 to about 0.45 s at v = 1;
        // the coefficient is the share of the distance covered per sample.
        glideCoefficient = 1.0f - std::exp(-std::exp(kDrumGlideBase - kDrumGlideSpan * v) / sampleRate);
        return;
    case DrumRow::kChromatic: chromatic = v > kDrumOnAbove; return;
    case DrumRow::kInstrument: applyInstrument(v); return;
    default: break;
    }
    if (index >= DrumRow::kMacro1 && index < DrumRow::kInstrument) {
        applyMacro(index - DrumRow::kMacro1, v);
        return;
    }
    for (int s = 0; s < DrumSection::kCount; ++s) {
        if (DrumSection::kOnRows[s] == index) {
            sectionOn[s] = v > kDrumOnAbove ? 1 : 0;
            updateVoiceTag();
            return;
        }
    }
    const float plain = rows[index].type->toPlain(v);
    if (index > DrumRow::kKOn && index <= DrumRow::kKickLast) {
        kick.set(index, v, plain, sampleRate, values[DrumRow::kKPitchSpeed]);
    } else if ((index > DrumRow::kMGnOn && index <= DrumRow::kGrainLast) ||
               (index > DrumRow::kMGn2On && index <= DrumRow::kGrainLast + DrumRow::kGrain2Offset)) {
        const int g = index > DrumRow::kMGn2On ? 1 : 0;
        const int row = index - (g == 0 ? DrumRow::kMGnOn : DrumRow::kMGn2On);
        // List rows are passed as step numbers, the other rows as plain values.
        const bool list = row == 25 || row == 27 || row == 29;
        grain[g].set(row, v, list ? static_cast<float>(rows[index].type->toStep(v)) : plain, sampleRate);
        if (row == 23)
            grain[g].set(24, values[index + 1], 0.0f, sampleRate);
    } else if (index > DrumRow::kMSm1On && index < DrumRow::kMRmOn) {
        const int k = (index - DrumRow::kMSm1On) / DrumRow::kSampleStride;
        // The stride is taken off as well, so the first row after the second section's switch is
        // again row 1.
        const int row = index - DrumRow::kMSm1On - k * DrumRow::kSampleStride;
        const bool list = row == 1 || row == 17;
        sample[k].set(row, v, list ? static_cast<float>(rows[index].type->toStep(v)) : plain, sampleRate);
    } else if (index > DrumRow::kMRmOn && index <= DrumRow::kMetalLast) {
        metal.set(index, v, plain, sampleRate);
    } else if (index > DrumRow::kMK9On && index < DrumRow::kCount) {
        k9.set(index, v, plain, sampleRate, values[DrumRow::kMK9PitchSpeed]);
    } else if ((index > DrumRow::kMKtOn && index <= DrumRow::kMembraneLast) ||
               (index > DrumRow::kMKt2On && index <= DrumRow::kMembraneLast + DrumRow::kMembrane2Offset)) {
        const int m = index > DrumRow::kMKt2On ? 1 : 0;
        const int on = m == 0 ? DrumRow::kMKtOn : DrumRow::kMKt2On;
        const int frequencyRow = DrumRow::kMKtFreq + m * DrumRow::kMembrane2Offset;
        if (index == frequencyRow + 1) {
            // The x10 switch picks the frequency row's range, then maps it again.
            descriptorCopies.select(frequencyRow, v > kDrumOnAbove ? 1 : 0);
            const float hz = DAXVoiceManagedDSP::getParameterInfo(frequencyRow)->type->toPlain(values[frequencyRow]);
            membrane[m].set(frequencyRow - on, values[frequencyRow], hz, sampleRate);
        } else {
            // The table describes one fixed range, so the frequency is read through the variant
            // the x10 switch has selected.
            const float hz = index == frequencyRow ? DAXVoiceManagedDSP::getParameterInfo(index)->type->toPlain(v) : plain;
            membrane[m].set(index - on, v, hz, sampleRate);
        }
        updateVoiceTag();
    }
}

// Records the chosen model and asks idle to load its kit. During a restore a model row alone loads
// nothing unless a reload is forced. applyInstrument sets instrumentChanged to get through even
// with an unchanged step, such as from model 0 of one instrument to model 0 of another.
void DrumSynth::applyModel(float v)
{
    const vqParameterType* type = DrumParameters::modelType(currentInstrument.load());
    const int step = type->toStep(v);
    if (((forceReload.load() || !restoring.load()) && step != currentModel.load()) || instrumentChanged) {
        currentModel.store(step);
        if (!reapplying)
            kitLoadPending.store(true);
        if (observer != nullptr)
            observer->notify(this, ObserverEvent::kDescriptorChanged, -1, nullptr, 0, 0.0f);
    }
}

void DrumSynth::applyInstrument(float v)
{
    const int instrument = std::clamp(DrumParameters::instrumentType()->toStep(v), 0, DrumParameters::kInstrumentCount - 1);
    descriptorCopies.select(DrumRow::kModel, instrument);
    if (instrument != currentInstrument.load() || restoring.load()) {
        // Stored before the model row is set, because applyModel takes its list from
        // currentInstrument. A normal change goes to the first model; a restore keeps the stored
        // one.
        currentInstrument.store(instrument);
        instrumentChanged = true;
        setParameter(DrumRow::kModel, restoring.load() ? values[DrumRow::kModel] : 0.0f);
        instrumentChanged = false;
        if (observer != nullptr)
            observer->notify(this, ObserverEvent::kDescriptorChanged, -1, nullptr, 0, 0.0f);
    }
    parametersChanged.store(true);
}

// Sets each target of macro m to a point between its min and max: 0.2 and 0.8 with a shaped value
// of 0.5 give 0.5, and a min above max turns the direction round. A curve that gives no value
// writes 0. v itself is not stored, which applyVelocity2 relies on.
void DrumSynth::applyMacro(int m, float v)
{
    if (m < 0 || m >= DrumRow::kMacroCount)
        return;
    // A macro never drives itself, directly or through the velocity rows.
    if (inMacro) {
        parametersChanged.store(true);
        return;
    }
    inMacro = true;
    const DrumMacro& macro = macros[m];
    // Above 0.995 the macro makes K9 hold until release. The flag is written after the hold row's
    // own mapping.
    const bool full = v > kDrumFullMacro;
    for (int j = 0; j < macro.count; ++j) {
        float f = 0.0f;
        const bool shaped = DrumMacro::shape(macro.curve[j], v, f);
        const float value = shaped ? macro.min[j] + (macro.max[j] - macro.min[j]) * f : 0.0f;
        setParameter(macro.target[j], value);
        if (macro.target[j] == DrumRow::kMK9Hold)
            k9.holdUntilRelease = full ? 1 : 0;
    }
    inMacro = false;
    parametersChanged.store(true);
}

// Shifts the chosen macro around its stored value without storing the result. With amount 1,
// velocity 64 gives an offset of about -0.496, so a stored 0.8 acts as 0.304, and velocity 127
// gives none. A negative amount raises soft hits instead.
void DrumSynth::applyVelocity2(int velocity)
{
    const int t = velocity2Target;
    if (t < 1 || t > DrumRow::kMacroCount)
        return;
    const float x = static_cast<float>(velocity) / 127.0f;
    const float a = velocity2Amount;
    const float offset = a > 0.0f ? (x - 1.0f) * std::fabs(a) : (1.0f - x) * std::fabs(a);
    const float stored = values[DrumRow::kMacro1 + t - 1];
    // Writing the targets would mark the cache dirty on each hit. The flag is put back here, and
    // noteOn compares the velocity with lastVelocity instead.
    const bool dirty = cacheDirty;
    applyMacro(t - 1, std::clamp(stored + offset, 0.0f, 1.0f));
    cacheDirty = dirty;
}

// Adds the costs of the enabled sections into the number the host is asked for with each rendered
// hit. The kick alone gives 58, kick and metal 133. The result is at least 1, because renderPiece
// treats a tag of 0 as none.
void DrumSynth::updateVoiceTag()
{
    float sum = 0.0f;
    if (sectionOn[DrumSection::kKick])
        sum += kDrumCostKick;
    if (sectionOn[DrumSection::kK9])
        sum += kDrumCostKick;
    if (sectionOn[DrumSection::kGrain1])
        sum += kDrumCostGrain;
    if (sectionOn[DrumSection::kGrain2])
        sum += kDrumCostGrain;
    for (const int s : {DrumSection::kSample1, DrumSection::kSample2, DrumSection::kSample3})
        if (sectionOn[s])
            sum += kDrumCostSample;
    if (sectionOn[DrumSection::kMetal])
        sum += kDrumCostMetal;
    for (int k = 0; k < 2; ++k) {
        if (!sectionOn[k == 0 ? DrumSection::kMembrane1 : DrumSection::kMembrane2])
            continue;
        const int o = k * DrumRow::kMembrane2Offset;
        const float width = values[DrumRow::kMKtHarmWidth + o];
        const float partials = values[DrumRow::kMKtHarmLevel + o] * values[DrumRow::kMKtHarmLevel + o];
        const float fm1 = 4.0f * values[DrumRow::kMKtFM + o];
        const float fm2 = 4.0f * values[DrumRow::kMKtFM2 + o];
        const float drive = 2.0f * values[DrumRow::kMKtDist + o];
        const bool noFm = fm1 < kDrumCostBelow && fm2 < kDrumCostBelow;
        float cost;
        // Values under 0.01 count as off. With no width, no FM and a partial level of 0.05, the
        // squared level is 0.0025, so the sine cost of 33.33 applies.
        if (width >= kDrumCostBelow) {
            cost = noFm ? kDrumCostMembraneMid : kDrumCostMembraneWide;
        } else {
            cost = partials < kDrumCostBelow ? kDrumCostMembraneBare : kDrumCostMembraneMid;
            if (noFm)
                cost = partials < kDrumCostBelow ? kDrumCostMembraneSine : kDrumCostMembraneNoFm;
        }
        // Without distortion the middle cost drops to 50. The exact comparison works because cost
        // was assigned from that same constant.
        if (cost == kDrumCostMembraneMid && drive < kDrumCostBelow)
            cost = kDrumCostMembraneBare;
        sum += cost;
    }
    voiceTag = std::max(1, static_cast<int>(sum + 0.5f));
}

void DrumSynth::updatePitchText()
{
    // Index and text are filled in the spare snapshot and published together, so a reader does not
    // pair one row's index with another row's text.
    PitchTextSnapshot& next = pitchTexts.spare();
    next.index = pitchIndex;
    writePitchText(next.text, sizeof(next.text));
    pitchTexts.publish();
}

const DrumSynth::PitchTextSnapshot& DrumSynth::adoptPitchText()
{
    pitchTexts.adopt();
    return pitchTexts.current();
}

// Names reach getData through a snapshot, because installKit overwrites macros while the host may
// be asking for them.
void DrumSynth::publishMacroNames()
{
    MacroNamesSnapshot& next = macroNames.spare();
    for (int m = 0; m < DrumRow::kMacroCount; ++m)
        std::memcpy(next.name[m], macros[m].name, sizeof(next.name[m]));
    macroNames.publish();
}

const char* DrumSynth::getPitchText()
{
    return adoptPitchText().text;
}

// Leaves the text empty for an index outside the rows and for a frequency that is not above 0. The
// five frequency rows listed below get a note name, other rows their usual text.
void DrumSynth::writePitchText(char* out, std::size_t capacity)
{
    out[0] = '\0';
    const int i = pitchIndex;
    if (i < 1 || i >= DrumRow::kCount)
        return;
    const vqParameterInfo* info = DAXVoiceManagedDSP::getParameterInfo(i);
    if (info == nullptr || info->type == nullptr)
        return;
    const float v = values[i];
    if (i == DrumRow::kKFreq || i == DrumRow::kMKtFreq || i == DrumRow::kMKt2Freq || i == DrumRow::kMRmFreq1 ||
        i == DrumRow::kMK9Freq) {
        const float f = info->type->toPlain(v);
        if (!(f > 0.0f))
            return;
        // Semitones above 6.875 Hz, which is an A: 440 Hz gives 72, and 72 % 12 = 0 picks A. 100
        // Hz gives 46.35, so n = 46 picks G and the text reads 100Hz (G+35).
        const double s = std::log(static_cast<double>(f) / kDrumA0) / kDrumSemitoneLog;
        const int n = static_cast<int>(s + 0.5);
        // The second remainder keeps the index from going negative for frequencies below 6.875 Hz.
        const char* name = kDrumNoteNames[((n % 12) + 12) % 12];
        // A fraction above half a semitone is counted down from the next note, which n already
        // names: 0.8 becomes -20 cents.
        double c = (s - std::floor(s)) * 100.0;
        if (c > 50.0)
            c -= 100.0;
        const int cents = static_cast<int>(std::fabs(c) + 0.5);
        if (std::fabs(c) >= 1.0)
            ValueText::writeFormatted(out, capacity, c > 0.0 ? "%.0fHz (%s+%d)" : "%.0fHz (%s-%d)",
                                      static_cast<double>(f), name, cents);
        else
            ValueText::writeFormatted(out, capacity, "%.0fHz (%s)", static_cast<double>(f), name);
    } else {
        info->type->formatValueWithUnit(out, capacity, v);
    }
}

// ---- Data ----

bool DrumSynth::setData(std::uint32_t id, const void* data, std::int64_t size)
{
    switch (id) {
    case kFolderId: {
        if (data == nullptr || size <= 0)
            return false;
        const char* text = static_cast<const char*>(data);
        // The text need not end in a zero, so its end is looked for within size bytes.
        const std::size_t length = strnlen(text, static_cast<std::size_t>(size));
        const std::size_t suffix = std::strlen(kNoiseFolderSuffix);
        if (length == 0)
            return false;
        // The check covers the longer, suffixed path and its terminator, and is made before either
        // folder is written.
        if (length + suffix + 1 > static_cast<std::size_t>(kFolderCapacity)) {
            Z5Log(LogLevel::kError, "DrumSynth: a kit folder of %zu bytes is too long; the folders stay as they were",
                  length);
            return false;
        }
        std::memcpy(kitFolder, text, length);
        kitFolder[length] = '\0';
        std::memcpy(noiseFolder, text, length);
        std::memcpy(noiseFolder + length, kNoiseFolderSuffix, suffix + 1);
        loadNoiseSamples();
        return false;
    }
    // Stays set until a kit is installed. Until then a plain model change does not load, and
    // installKit keeps the stored macro and velocity rows.
    case kRestoringId: restoring.store(true); return false;
    case kForceReloadId: forceReload.store(true); return true;
    case kChunkId:
    case kChunkAltId: return true;
    default: return false;
    }
}

void* DrumSynth::getData(std::uint32_t id, std::int64_t* size)
{
    if (size != nullptr)
        *size = 0;
    if (id >= kMacroNameId && id < kMacroNameId + DrumRow::kMacroCount) {
        macroNames.adopt();
        return const_cast<char*>(stringData(macroNames.current().name[id - kMacroNameId], size));
    }
    if (id == kParametersChangedId) {
        // Read and cleared in one step, so a change raised meanwhile is reported by the next call.
        // The answer is a member because the returned pointer outlives this call.
        changedAnswer = parametersChanged.exchange(false) ? 1 : 0;
        if (size != nullptr)
            *size = 1;
        return &changedAnswer;
    }
    if (id == kPitchTextId) {
        const PitchTextSnapshot& held = adoptPitchText();
        return held.index >= 1 ? const_cast<char*>(stringData(held.text, size)) : nullptr;
    }
    if (id == kChunkId || id == kChunkAltId) {
        if (size != nullptr)
            *size = sizeof(chunkValue);
        return &chunkValue;
    }
    return nullptr;
}

// ---- Preparation and idle work ----

bool DrumSynth::prepare(vqStreamInfo* info)
{
    processQueuedEvents(); // before vqDSP::prepare: the pending ids are dropped below
    releaseAll();
    if (observer != nullptr)
        observer->notify(this, ObserverEvent::kVoicesReset, -1, nullptr, 0, 0.0f);
    backgroundTag = 0;
    backgroundRunning = false;
    if (info != nullptr)
        vqDSP::prepare(info);
    sampleRate = streamInfo != nullptr && streamInfo->sampleRate > 0.0f ? streamInfo->sampleRate
                                                                         : vqStreamInfo::kDefaultSampleRate;
    samplePeriod = 1.0f / sampleRate;
    // Every stored value is mapped again (rate-dependent ones change); the kit and the
    // instrument are re-applied without scheduling a kit load.
    reapplying = true;
    for (int i = 0; i < DrumRow::kCount; ++i)
        setParameter(i, values[i]);
    reapplying = false;
    const auto newCapacity = static_cast<std::int32_t>(kCacheSeconds * sampleRate);
    // The buffers are set up again only when the rate has changed their size; the cache counts as
    // invalid below in either case.
    if (newCapacity != capacity) {
        capacity = newCapacity;
        cacheLeft.assign(static_cast<std::size_t>(capacity), 0);
        cacheRight.assign(static_cast<std::size_t>(capacity), 0);
    }
    cacheValid = false;
    recordingPending = false;
    recordedLength = 0;
    pieceFrames = streamInfo != nullptr && streamInfo->blockSize > 0 ? streamInfo->blockSize : 512;
    // At 44.1 kHz the release multiplier is about 0.9978, which takes a level of 1 down to the
    // kick's threshold in about 96 ms; the fast fade is about 0.9926.
    chokeMultiplier = releaseMultiplier = std::exp(-kDrumReleaseRate / sampleRate);
    fastFadeMultiplier = std::exp(-kDrumFastFadeRate / sampleRate);
    return true;
}

// Does the slow work kept off the audio thread: the notice of a new pitch text, the freeing of
// retired noise sets and the reading of a kit.
void DrumSynth::idle()
{
    if (pitchTextChanged.exchange(false) && observer != nullptr)
        observer->notify(this, kPitchTextEvent, kPitchTextId, nullptr, 0, 0.0f);
    releaseRetiredNoise(false);
    if (kitLoadPending.load())
        loadKit();
}

// Reads the chosen kit into stagedKit under a small state machine: free or ready becomes writing,
// then ready; the audio thread takes ready to installing and back to free. A ready kit that was
// not yet installed is overwritten by the newer choice.
void DrumSynth::loadKit()
{
    // The record is rewritten only while the audio thread is not installing it.
    int expected = kStageFree;
    if (!stageState.compare_exchange_strong(expected, kStageWriting)) {
        expected = kStageReady;
        if (!stageState.compare_exchange_strong(expected, kStageWriting))
            return; // being installed: try again on the next idle
    }
    // Cleared before the selection is read, so a change made during the reading raises it again
    // and leads to another load.
    kitLoadPending.store(false);
    const int instrument = currentInstrument.load();
    const char* instrumentName = DrumParameters::listName(DrumParameters::instrumentType(), instrument);
    const char* modelName = DrumParameters::listName(DrumParameters::modelType(instrument), currentModel.load());
    stagedKit.read(kitFolder, instrumentName, modelName);
    stageState.store(kStageReady);
}

// Returns at once unless a finished record is waiting, so the audio thread does not wait while a
// kit is being read.
void DrumSynth::installStagedKit()
{
    int expected = kStageReady;
    if (!stageState.compare_exchange_strong(expected, kStageInstalling))
        return;
    installKit(stagedKit);
    stageState.store(kStageFree);
}

// Applies a kit in a fixed order: macros emptied, sections off, file values, new macros, then the
// macro knobs. The knobs come last, so their targets end where the knobs put them and not at the
// file's values. During a restore the stored velocity rows and knob positions are kept.
void DrumSynth::installKit(const DrumKit& kit)
{
    const bool isRestoring = restoring.load();
    // With the macros empty, a change of the velocity target below drives no rows of the old kit.
    for (DrumMacro& m : macros)
        m = DrumMacro{};
    if (kit.parameterFileRead) {
        for (const int row : {DrumRow::kKOn, DrumRow::kMK9On, DrumRow::kMKtOn, DrumRow::kMGnOn, DrumRow::kMKt2On,
                              DrumRow::kMGn2On, DrumRow::kMSm1On, DrumRow::kMSm1On + DrumRow::kSampleStride,
                              DrumRow::kMSm1On + 2 * DrumRow::kSampleStride, DrumRow::kMRmOn})
            setParameter(row, 0.0f);
        if (!isRestoring) {
            setParameter(DrumRow::kVelo, 1.0f);
            setParameter(DrumRow::kVelo2, 0.5f);
            setParameter(DrumRow::kVelo2Target, 0.0f);
        }
        // 0 means no pitch row, so setParameter leaves the pitch text alone while the values load;
        // it is written once near the end.
        pitchIndex = 0;
        for (int i = DrumRow::kFirstHidden; i < DrumRow::kCount; ++i)
            if (kit.hasValue[i])
                setParameter(i, kit.value[i]);
    }
    if (kit.macroFileRead) {
        for (int m = 0; m < DrumRow::kMacroCount; ++m)
            macros[m] = kit.macros[m];
        pitchIndex = kit.pitchIndex;
    }
    for (int m = 0; m < DrumRow::kMacroCount; ++m)
        macroTargets[m].store(macros[m].count, std::memory_order_relaxed);
    publishMacroNames();
    for (int m = 0; m < DrumRow::kMacroCount; ++m) {
        const bool seen = kit.macroFileRead && kit.macroSeen[m];
        if (seen && observer != nullptr)
            observer->notify(this, ObserverEvent::kDescriptorChanged, -1, nullptr, 0, 0.0f);
        const float v = seen && !isRestoring ? kit.macroDefault[m] : values[DrumRow::kMacro1 + m];
        setParameter(DrumRow::kMacro1 + m, v);
    }
    updatePitchText();
    pitchTextChanged.store(true);
    parametersChanged.store(true);
    // From here on notes are accepted. restoring and forceReload are cleared only now, because the
    // row writes above read them.
    kitReady.store(true);
    restoring.store(false);
    forceReload.store(false);
    if (!isRestoring && observer != nullptr)
        observer->notify(this, ObserverEvent::kDescriptorChanged, -1, nullptr, 0, 0.0f);
}

// ---- Noise samples ----

bool DrumSynth::areNoiseSamplesLoaded() const
{
    const DrumNoiseSet* s = latestNoise.load();
    return s != nullptr && s->complete;
}

bool DrumSynth::loadNoiseSamples()
{
    // The set being replaced needs a slot in retired, since the audio thread may still play from
    // it. With a set in place and no free slot nothing is loaded and false is returned; a first
    // load needs no slot.
    releaseRetiredNoise(false);
    NoiseRetired* free = nullptr;
    for (NoiseRetired& r : retired)
        if (r.set == nullptr && free == nullptr)
            free = &r;
    if (free == nullptr && latestNoise.load() != nullptr) {
        Z5Log(LogLevel::kError, "DrumSynth: the noise samples were replaced too often; the new folder's wait");
        return false;
    }
    auto* set = new DrumNoiseSet;
    set->load(enclosingPatch != nullptr ? enclosingPatch->getContent() : nullptr, noiseFolder);
    // Exchanged after the loading is done, so the audio thread meets a set that is complete or
    // marked as incomplete. The old one is kept with the current block count for
    // releaseRetiredNoise.
    DrumNoiseSet* old = latestNoise.exchange(set, std::memory_order_acq_rel);
    if (old != nullptr && free != nullptr)
        *free = {old, audioBlocks.load(std::memory_order_acquire)};
    return true;
}

void DrumSynth::releaseRetiredNoise(bool all)
{
    const std::uint32_t now = audioBlocks.load(std::memory_order_acquire);
    // A set retired at count 10 is kept until the count is 12. If block 11 stamped it, 11 + 1 >=
    // 12 keeps it longer; with its last stamp at 10 it is released.
    for (NoiseRetired& r : retired) {
        if (r.set == nullptr)
            continue;
        // Two block starts after the retirement the audio thread can no longer take the set as
        // its own; it is free once no block start since then found a voice playing from it.
        const bool used = now - r.retiredAt < 2 || r.set->lastUsedBlock.load(std::memory_order_acquire) + 1 >= now;
        if (used && !all)
            continue;
        r.set->release(releaseQueue);
        delete r.set;
        r.set = nullptr;
    }
    releaseQueue.releaseAll();
}

void DrumSynth::takeNoiseSet()
{
    // Stamps the newest set, and those still held by voices or the background recording, with this
    // block's number. The count goes up after the stamps, so idle does not see a new count beside
    // an old stamp.
    const std::uint32_t block = audioBlocks.load(std::memory_order_relaxed);
    activeNoise = latestNoise.load(std::memory_order_acquire);
    if (activeNoise != nullptr)
        activeNoise->lastUsedBlock.store(block, std::memory_order_release);
    for (Z5Voice* v = getVoices(); v != nullptr; v = v->nextOfOwner)
        if (DrumNoiseSet* set = VoiceState::of(v)->noise)
            set->lastUsedBlock.store(block, std::memory_order_release);
    if (backgroundRunning && background.noise != nullptr)
        background.noise->lastUsedBlock.store(block, std::memory_order_release);
    audioBlocks.fetch_add(1, std::memory_order_acq_rel);
}

// ---- Notes ----

int DrumSynth::pitchOffset(int key)
{
    // Key 36 plays at 0 semitones. Keys 12 and 60 give -24 and 24, and keys beyond them stay at
    // those values.
    if (key < kDrumLowKey)
        return -kDrumMaxOffset;
    if (key > kDrumHighKey)
        return kDrumMaxOffset;
    return key - kDrumKitKey;
}

DrumSynth::Voice* DrumSynth::voiceOfKey(int key) const
{
    for (Z5Voice* v = getVoices(); v != nullptr; v = v->nextOfOwner)
        if (VoiceState::of(v)->key == key)
            return VoiceState::of(v);
    return nullptr;
}

bool DrumSynth::handleMidi(const std::uint8_t* message)
{
    if (message == nullptr)
        return true;
    const std::uint8_t status = message[0] & kDrumStatusMask;
    // The marker is the message startHit queues, with a hit's sequence number in its second byte.
    if (status == kChokeMarker) {
        chokeMarker(message[1]);
        return true;
    }
    Z5MidiEvent e;
    // Raw status bytes are turned into the event form; a message with another status is taken to
    // be an event already.
    if (status == 0x80 || status == 0x90 || status == 0xB0) {
        e.code = status == 0x90 ? MidiEventCode::kNoteOn
                                : (status == 0xB0 ? MidiEventCode::kController : MidiEventCode::kNoteOff);
        e.data1 = message[1] & 0x7F;
        e.data2 = message[2] & 0x7F;
        e.gain = 1.0f;
    } else {
        // Queued messages keep DAXQueuedMidi::kEventBytes bytes: read no further.
        std::memcpy(static_cast<void*>(&e), message, DAXQueuedMidi::kEventBytes);
    }
    const std::uint8_t type = e.code & kDrumStatusMask;
    // A note-on with velocity 0 falls through to the release branch. Note-ons are not queued here
    // because noteOn schedules its own start; releases and controllers in event form with a later
    // frame are.
    if (type == MidiEventCode::kNoteOn && e.data2 > 0) {
        noteOn(e);
    } else if (type == MidiEventCode::kNoteOn || type == MidiEventCode::kNoteOff || type == 0x80) {
        if (type == MidiEventCode::kNoteOff && e.frame > 0) {
            queueMidi(e.frame, &e, DAXQueuedMidi::kEventBytes);
            return true;
        }
        noteOff(e);
    } else if (type == MidiEventCode::kController || type == 0xB0) {
        if (type == MidiEventCode::kController && e.frame > 0) {
            // All-notes-off is queued one frame early, 64 becoming 63, so it is due before
            // messages meant for that frame.
            queueMidi(e.data1 == kDrumAllNotesOff ? e.frame - 1 : e.frame, &e, DAXQueuedMidi::kEventBytes);
            return true;
        }
        controller(e);
    }
    return true;
}

bool DrumSynth::willGlide(const Voice& v) const
{
    // Such a voice takes over the new pitch instead of being choked; noteOn and chokeMarker both
    // leave it alone.
    return sectionOn[DrumSection::kK9] && v.held && !glideOff && currentInstrument.load() == 0 && chromatic;
}

void DrumSynth::fadeAll(Voice& v, float kickMultiplier, float otherMultiplier)
{
    for (int s = 0; s < DrumSection::kCount; ++s) {
        v.fastFade[s] = 1;
        v.multiplier[s] = drumIsKickSection(s) ? kickMultiplier : otherMultiplier;
        // The kick keeps its hold time, so its new multiplier starts to work once that time has
        // passed. The other sections fade from the next frame on.
        if (s != DrumSection::kKick)
            v.hold[s] = 0.0f;
    }
}

// Ends a voice quickly: at 0.95 per sample a level of 1 is below 1e-4 after 180 samples. Hold
// times are dropped so the fade starts at once, and the event id of -1 makes handleQueuedEvent
// ignore a start still queued for the voice.
void DrumSynth::fadeKill(Z5Voice* voice, Voice& v)
{
    v.mode = kLive;
    liveRecording = false;
    voice->eventId = -1;
    voice->state = 0;
    for (int s = 0; s < DrumSection::kCount; ++s) {
        v.fastFade[s] = 1;
        v.multiplier[s] = kDrumKillMultiplier;
        v.hold[s] = 0.0f;
    }
    v.playbackMultiplier = kDrumKillMultiplier;
}

// Copies a recording voice so that the cache can still be finished while the voice itself fades.
// The copy writes to the cache alone, and renderPiece gives it half the frames of a piece, in line
// with the half tag asked for. With request false the host is not asked and the tag is 0.
void DrumSynth::handOver(Voice& v, bool request)
{
    std::int32_t tag = 0;
    if (request) {
        if (observer == nullptr)
            return;
        std::uint32_t answer = 0;
        observer->notify(this, ObserverEvent::kVoiceRequest, voiceTag / 2, &answer, sizeof(answer), 0.0f);
        if (answer != 1)
            return;
        tag = voiceTag / 2;
        const std::int32_t data = tag;
        observer->notify(this, ObserverEvent::kVoiceAllocated, 0, &data, sizeof(data), 0.0f);
    }
    background = v;
    background.mode = kRecordOnly;
    background.startDelay = 0;
    nextVoiceId();
    backgroundTag = tag;
    backgroundRunning = true;
    liveRecording = false;
}

// Settles an unfinished recording before its voice is faded. With no background recording running,
// a voice that still waits for its start is killed, and true tells the caller to leave it; one
// already sounding goes to handOver. In each case the voice itself stops recording, so the fade
// does not get into the cache.
bool DrumSynth::settleRecording(Z5Voice* voice, Voice& v, bool request)
{
    if (v.mode != kLiveRecord)
        return false;
    bool killed = false;
    if (!backgroundRunning && !cacheValid) {
        if (voice->hasEvents || v.startDelay > 0) {
            fadeKill(voice, v);
            killed = true;
        } else {
            handOver(v, request);
        }
    }
    v.mode = kLive;
    return killed;
}

// Fades a voice to make way for a newer hit. The recording is settled first, because the fade must
// not be part of it. With releaseOnlyAboveFading a voice that is already fading keeps its
// multipliers.
void DrumSynth::choke(Z5Voice* voice, Voice& v, bool request, bool releaseOnlyAboveFading)
{
    if (settleRecording(voice, v, request))
        return;
    if (releaseOnlyAboveFading && voice->state <= 1)
        return;
    fadeAll(v, kDrumChokeKick, kDrumChokeOther);
    voice->state = 1;
    v.playbackMultiplier = chokeMultiplier;
}

bool DrumSynth::playbackSounding() const
{
    for (Z5Voice* v = getVoices(); v != nullptr; v = v->nextOfOwner)
        if (VoiceState::of(v)->mode == kPlayback)
            return true;
    return false;
}

// Decides how a hit sounds, in this order: choke older voices, shift the velocity macro, glide a
// held K9 voice, play the cache, or render a new voice that may record. True is also returned for
// a hit that became a glide or was dropped in favour of a held note.
bool DrumSynth::noteOn(const Z5MidiEvent& e)
{
    if (!kitReady.load() || !poolFits)
        return false;
    const int key = e.data1;
    const int velocity = e.data2;
    const int time = std::max(e.frame, 0);
    const bool dispatching = isHandlingQueuedMidi();
    // A hit due later chokes nothing here; its marker does that when its time comes.
    if (time == 0 || dispatching) {
        for (Z5Voice* v = getVoices(); v != nullptr; v = v->nextOfOwner) {
            Voice& s = *VoiceState::of(v);
            if (!willGlide(s))
                choke(v, s, true, false);
        }
    }
    if (velocity2Target > 0)
        applyVelocity2(velocity);
    // A randomised grain stream or a K9 hit is not recorded (the grain blocks hold their mode).
    const bool cacheable = !sectionOn[DrumSection::kK9] &&
                           !(sectionOn[DrumSection::kGrain1] && grain[0].mode == DrumGrainBlock::kEnvRandom) &&
                           !(sectionOn[DrumSection::kGrain2] && grain[1].mode == DrumGrainBlock::kEnvRandom);
    const int o = pitchOffset(key);
    // Twelve semitones up give a factor of about 2, and the lowest offset of -24 about 0.25.
    const float pitchFactor = chromatic ? std::pow(kDrumSemitone, static_cast<float>(o)) : 1.0f;
    // The cache holds one pitch and one velocity shift, so a change of either makes it dirty.
    // Grains and samples start without a pitch factor and do not count here.
    const bool pitched = sectionOn[DrumSection::kK9] || sectionOn[DrumSection::kKick] ||
                         sectionOn[DrumSection::kMembrane1] || sectionOn[DrumSection::kMembrane2] ||
                         sectionOn[DrumSection::kMetal];
    if (pitched && o != lastPitchOffset)
        cacheDirty = true;
    if (velocity2Target > 0 && velocity != lastVelocity)
        cacheDirty = true;
    const bool glides = sectionOn[DrumSection::kK9] && !glideOff && chromatic && currentInstrument.load() == 0;
    if (glides) {
        for (Z5Voice* v = getVoices(); v != nullptr; v = v->nextOfOwner) {
            Voice& s = *VoiceState::of(v);
            // Passed over are voices whose start is still queued or delayed, released ones, those
            // recording or playing the cache, and those with a glide already pending.
            if (v->hasEvents || !s.held || s.mode != kLive || s.startDelay > 0 || s.glideCountdown > 0 ||
                findQueuedNoteEvent(time, s.key))
                continue;
            // No new voice is started. The held voice keeps its own key while glideKey takes the
            // new one, and noteOff clears held for either. A glide due later is counted down in
            // renderVoice.
            s.glideCountdown = time;
            s.pendingGlideFactor = pitchFactor;
            s.pendingGlideKey = key;
            if (time < 1) {
                s.glideCountdown = 0;
                s.glideKey = key;
                s.k9.glideTo(pitchFactor, glideCoefficient);
            }
            lastHeldKey = key;
            return true;
        }
    }
    if (chromatic && lastHeldKey >= 0 && sectionOn[DrumSection::kK9]) {
        // Dropped only while the held note still sounds to keep it.
        bool heldSounds = false;
        for (Z5Voice* v = getVoices(); v != nullptr; v = v->nextOfOwner) {
            const Voice& s = *VoiceState::of(v);
            heldSounds = heldSounds || (s.held && (s.key == lastHeldKey || s.glideKey == lastHeldKey));
        }
        if (heldSounds && !glideOff && !findQueuedNoteEvent(time, lastHeldKey))
            return true;
    }
    if (sectionOn[DrumSection::kK9])
        lastHeldKey = key;
    lastPitchOffset = o;
    lastVelocity = velocity;
    // The cache is recorded without the voice's gain, so soft and loud hits can share one
    // recording.
    if (recordedLength >= 1 && !cacheDirty && cacheValid)
        return startHit(e, kPlayback, kCacheVoiceIndex, kCacheVoiceIndex, pitchFactor);
    // A delayed hit choked nothing above, so an earlier voice may still be recording; it is
    // settled before this hit may claim the cache.
    for (Z5Voice* v = getVoices(); v != nullptr; v = v->nextOfOwner) {
        Voice& s = *VoiceState::of(v);
        if (s.mode == kLiveRecord) {
            settleRecording(v, s, true);
            s.mode = kLive;
        }
    }
    int mode = kLive;
    // A hit records only while nothing else writes or reads the cache.
    if (cacheable && !backgroundRunning && !playbackSounding()) {
        // The cache turns valid again in renderPiece when the recording has ended. Clearing
        // cacheDirty now, and not at the end, lets a parameter write during the recording still
        // count against it.
        mode = kLiveRecord;
        cacheDirty = false;
        cacheValid = false;
        recordingPending = true;
        liveRecording = true;
    }
    return startHit(e, mode, voiceTag, voiceTag, pitchFactor);
}

// Asks the host for a voice, then starts it directly when called from the queue, or else queues a
// start event and its marker. Without event space outside the queue, an observer, an answer of 1
// or a free voice, the hit is dropped and false returned.
bool DrumSynth::startHit(const Z5MidiEvent& e, int mode, int tag, int requestIndex, float pitchFactor)
{
    const bool dispatching = isHandlingQueuedMidi();
    if ((!hasEventSpace() && !dispatching) || observer == nullptr)
        return false;
    std::uint32_t answer = 0;
    observer->notify(this, ObserverEvent::kVoiceRequest, requestIndex, &answer, sizeof(answer), 0.0f);
    if (answer != 1)
        return false;
    Z5Voice* voice = startVoice(tag);
    if (voice == nullptr)
        return false;
    // The pool block may hold another instrument's bytes: the whole state is built anew.
    Voice& v = *VoiceState::reset(voice);
    const int time = std::max(e.frame, 0);
    voice->level = Z5Voice::kNewVoiceLevel;
    if (dispatching) {
        startDrumVoice(voice, v, mode, e, time, pitchFactor);
        return true;
    }
    v.startDelay = time;
    v.mode = mode;
    v.key = e.data1;
    v.sequence = sequence;
    voice->state = Z5Voice::kStarted;
    DAXVoiceEvent event;
    event.voice = voice;
    DrumEventData data{mode, time, pitchFactor, {}};
    std::memcpy(data.message, &e, sizeof(data.message));
    std::memcpy(event.data, &data, sizeof(data));
    queueEvent(&event, false);
    // The marker chokes the older voices at the hit's own time. The number runs from 0 to 99, so
    // it stays below 128 like a MIDI data byte.
    const std::uint8_t marker[2] = {kChokeMarker, sequence};
    insertMidiSorted(time, marker, sizeof(marker));
    lastSequenceSent = sequence;
    sequence = static_cast<std::uint8_t>((sequence + 1) % kDrumSequenceCount);
    return true;
}

void DrumSynth::handleQueuedEvent(DAXVoiceEvent* event)
{
    // A start whose voice was killed in the meantime no longer matches, since killing sets the
    // voice's event id to -1.
    if (event == nullptr || event->voice == nullptr || static_cast<std::int32_t>(event->id) != event->voice->eventId)
        return;
    DrumEventData data;
    std::memcpy(&data, event->data, sizeof(data));
    Z5MidiEvent e;
    std::memcpy(static_cast<void*>(&e), data.message, sizeof(data.message));
    startDrumVoice(event->voice, *VoiceState::of(event->voice), data.mode, e, data.delay, data.pitchFactor);
}

// Builds the voice from the blocks and noise set as they are when the hit starts, not when it was
// queued. The state is cleared except for the sequence, which chokeMarker compares. Hold times are
// in seconds, multipliers are per sample.
void DrumSynth::startDrumVoice(Z5Voice* voice, Voice& v, int mode, const Z5MidiEvent& e, int delay, float pitchFactor)
{
    voice->hasEvents = false;
    const std::uint8_t seq = v.sequence;
    v = Voice{};
    v.sequence = seq;
    v.startDelay = delay;
    v.glideCountdown = 0;
    v.held = 1;
    v.glideKey = -1;
    v.mode = mode;
    v.key = e.data1;
    voice->state = Z5Voice::kStarted;
    const float vel = static_cast<float>(e.data2);
    // At full sensitivity and unit gains, velocity 100 gives 1, 64 about 0.41 and 127 about 1.61;
    // at zero sensitivity the velocity has no effect here.
    v.gain = ((1.0f - velocitySensitivity) + vel * vel * velocitySensitivity * kDrumVelocityCurve) * e.gain * outputGain;
    v.sounding = 1;
    // The sections stay inactive, because renderVoice returns from its playback part before it
    // reaches them.
    if (mode == kPlayback) {
        v.playbackPosition = 0;
        v.playbackEnd = std::min(recordedLength, capacity);
        v.playbackGain = 1.0f;
        v.playbackMultiplier = 1.0f;
        voice->level = 1.0f;
        return;
    }
    // The length goes back to 0 when the recording hit really starts, not while it is still
    // queued.
    if (mode == kLiveRecord)
        recordedLength = 0;
    v.sectionTime = 0.0f;
    DrumNoiseSet* noise = activeNoise;
    // Sections that read noise start only with a complete set; the membranes need none. The kept
    // pointer lets takeNoiseSet stamp the set for as long as the voice lives.
    const bool loaded = noise != nullptr && noise->complete;
    v.noise = loaded ? noise : nullptr;
    if (sectionOn[DrumSection::kKick] && loaded) {
        v.active[DrumSection::kKick] = 1;
        v.level[DrumSection::kKick] = 1.0f;
        v.multiplier[DrumSection::kKick] = kick.decay;
        v.hold[DrumSection::kKick] = kick.holdTime;
        v.kick.start(kick, samplePeriod, pitchFactor, noise->kick.samples, noise->kick.frames, noise->kick.stereo != 0);
    }
    if (sectionOn[DrumSection::kK9] && loaded) {
        const DrumNoiseSet::Data& band = noise->bands[0][DrumNoiseSet::kBands - 1];
        v.active[DrumSection::kK9] = 1;
        v.level[DrumSection::kK9] = 1.0f;
        v.multiplier[DrumSection::kK9] = k9.decay;
        // 90 million seconds, so in effect the hold lasts until a release or a choke sets it to 0.
        // One-shot mode has no release to wait for and uses the block's own time.
        v.hold[DrumSection::kK9] = !oneShot && k9.holdUntilRelease ? kDrumK9ReleaseHold : k9.holdTime;
        v.k9.start(k9, samplePeriod, pitchFactor, band.samples, band.frames, band.stereo != 0);
    }
    for (int g = 0; g < 2; ++g) {
        const int section = g == 0 ? DrumSection::kGrain1 : DrumSection::kGrain2;
        if (!sectionOn[section] || !loaded)
            continue;
        v.active[section] = 1;
        v.level[section] = 1.0f;
        v.multiplier[section] = grain[g].decay;
        v.hold[section] = grain[g].holdTime;
        v.grain[g].start(grain[g], samplePeriod, noise);
    }
    for (int k = 0; k < 3; ++k) {
        const int section = DrumSection::kSample1 + k;
        if (!sectionOn[section] || !loaded)
            continue;
        const DrumNoiseSet::Data& data = noise->percussion[std::clamp(sample[k].choice, 0, DrumNoiseSet::kPercussion - 1)];
        v.active[section] = 1;
        v.level[section] = 1.0f;
        v.multiplier[section] = sample[k].decay;
        v.hold[section] = sample[k].holdTime;
        v.sample[k].start(sample[k], samplePeriod, data.samples, data.frames, data.stereo != 0);
    }
    if (sectionOn[DrumSection::kMetal] && loaded) {
        v.active[DrumSection::kMetal] = 1;
        v.level[DrumSection::kMetal] = 1.0f;
        // The multiplier stays at 1 until a fade replaces it; the metal's own decay runs through
        // metalEnvelope and metalStep.
        v.multiplier[DrumSection::kMetal] = 1.0f;
        v.metalEnvelope = 1.0f;
        v.metalStep = metal.linearStep;
        v.metal.start(metal, samplePeriod, pitchFactor, noise->kick.samples, noise->kick.frames, noise->kick.stereo != 0);
    }
    for (int m = 0; m < 2; ++m) {
        const int section = m == 0 ? DrumSection::kMembrane1 : DrumSection::kMembrane2;
        if (!sectionOn[section])
            continue;
        v.active[section] = 1;
        v.level[section] = 1.0f;
        v.multiplier[section] = membrane[m].decay;
        v.hold[section] = membrane[m].holdTime;
        v.membrane[m].start(membrane[m], samplePeriod, pitchFactor);
    }
    voice->level = 1.0f;
}

void DrumSynth::chokeMarker(std::uint8_t markerSequence)
{
    // With hits 7 and 8 both queued, marker 7 is ignored, and marker 8 chokes hit 7 together with
    // the older ones.
    if (markerSequence != lastSequenceSent)
        return;
    for (Z5Voice* v = getVoices(); v != nullptr; v = v->nextOfOwner) {
        Voice& s = *VoiceState::of(v);
        if (s.sequence != markerSequence && !willGlide(s))
            choke(v, s, false, true);
    }
}

void DrumSynth::noteOff(const Z5MidiEvent& e)
{
    const int key = e.data1;
    if (e.data2 != 0 && (e.code & kDrumStatusMask) == MidiEventCode::kNoteOn)
        return; // a note-on with a velocity is not a note-off
    if (getVoices() == nullptr && lastHeldKey == key)
        lastHeldKey = -1;
    for (Z5Voice* v = getVoices(); v != nullptr; v = v->nextOfOwner) {
        Voice& s = *VoiceState::of(v);
        // A voice whose start or glide still lies ahead is left alone by this note-off.
        const bool undelayed = s.startDelay <= 0 && s.glideCountdown <= 0;
        if (!oneShot && s.key == key && undelayed) {
            const bool killed = settleRecording(v, s, false);
            if (!killed) {
                for (int sec = 0; sec < DrumSection::kCount; ++sec) {
                    s.fastFade[sec] = 1;
                    s.hold[sec] = 0.0f;
                    // The kick sections take the release rate outright. For the others, min keeps
                    // a decay that is already faster than the release.
                    s.multiplier[sec] = drumIsKickSection(sec) ? releaseMultiplier
                                                               : std::min(s.multiplier[sec], chokeMultiplier);
                }
                // The metal's multiplier is normally 1, so the min above would give it the slower
                // release rate; 0.99 takes a level of 1 to 1e-4 in about 916 samples.
                s.multiplier[DrumSection::kMetal] = kDrumChokeOther;
                s.playbackMultiplier = chokeMultiplier;
                v->state = 1;
                lastHeldKey = -1;
            }
        }
        if ((s.key == key || s.glideKey == key) && undelayed) {
            // Done in one-shot mode too: the sound plays out, but the voice can no longer be
            // glided.
            s.held = 0;
            lastHeldKey = -1;
        }
    }
}

void DrumSynth::controller(const Z5MidiEvent& e)
{
    if (e.data1 != kDrumAllNotesOff && e.data1 != kDrumAllSoundOff)
        return;
    for (Z5Voice* v = getVoices(); v != nullptr; v = v->nextOfOwner) {
        Voice& s = *VoiceState::of(v);
        // All-sound-off also kills hits whose start still lies ahead; all-notes-off leaves them.
        if (e.data1 == kDrumAllSoundOff || s.startDelay <= 0)
            fadeKill(v, s);
    }
    // fadeKill clears liveRecording, so with the flag left on, the next piece would take the cut
    // recording for a finished one. A recording in the background goes on.
    if (recordingPending && !backgroundRunning) {
        recordingPending = false;
        cacheValid = false;
    }
}

// ---- Voices taken away ----

void DrumSynth::removeVoice(Z5Voice* voice, Z5DeclickPair*)
{
    if (voice == nullptr)
        return;
    Voice& v = *VoiceState::of(voice);
    // The voice is not freed here: it goes on rendering under a fade of 0.95 per sample until
    // renderPiece finds it silent.
    voice->eventId = -1;
    if (v.mode == kLiveRecord)
        v.mode = kLive;
    for (int s = 0; s < DrumSection::kCount; ++s) {
        v.fastFade[s] = 1;
        v.multiplier[s] = kDrumKillMultiplier;
        v.hold[s] = 0.0f;
    }
    v.playbackMultiplier = kDrumKillMultiplier;
    voice->state = 0;
}

void DrumSynth::removeVoiceWithEvents(Z5Voice* voice, Z5DeclickPair* declickPair)
{
    // The id is cleared first, so that a start still in the queue no longer matches the voice.
    if (voice != nullptr)
        voice->eventId = -1;
    DAXVoiceManagedDSP::removeVoice(voice, declickPair);
}

void DrumSynth::voiceEnded(Z5Voice* voice, Z5DeclickPair* declickPair)
{
    if (voice != nullptr)
        voice->eventId = -1;
    Z5VoiceUser::voiceEnded(voice, declickPair);
}

// ---- Rendering ----

void DrumSynth::process(float** in, float** out, std::int64_t frames, std::uint64_t* flags, std::int64_t offset)
{
    // Both run before the base class's process, so that notes started in this block already use
    // the new noise set and kit.
    takeNoiseSet();
    installStagedKit();
    DAXVoiceManagedDSP::process(in, out, frames, flags, offset);
}

void DrumSynth::renderVoices(float**, float** out, std::int64_t frames, std::uint64_t* flags, std::int64_t offset)
{
    // Cutting the block makes events and cache checks run at least once per pieceFrames: 1200
    // frames with a piece of 512 become 512, 512 and 176.
    const std::int64_t piece = std::max<std::int64_t>(pieceFrames, 1);
    for (std::int64_t done = 0; done < frames;) {
        const std::int64_t n = std::min(frames - done, piece);
        renderPiece(out[0] + offset + done, out[1] + offset + done, n, flags);
        done += n;
    }
}

void DrumSynth::renderPiece(float* left, float* right, std::int64_t n, std::uint64_t* flags)
{
    if (n >= 3 && backgroundRunning) {
        // The hidden recording gets half the frames of a piece, so finishing it takes about twice
        // as long as the sound it records. It has no output buffers, which its record-only mode
        // allows.
        if (!renderVoice(background, nullptr, nullptr, n / 2, true)) {
            backgroundRunning = false;
            // Sends back the tag taken in handOver; 0 means that none was taken.
            if (backgroundTag != 0 && observer != nullptr) {
                const std::int32_t tag = backgroundTag;
                observer->notify(this, ObserverEvent::kSynthEvent, 0, &tag, sizeof(tag), 0.0f);
            }
            backgroundTag = 0;
        }
    }
    if (areEventsPending())
        processQueuedEvents();
    bool anyRecording = false;
    for (Z5Voice* v = getVoices(); v != nullptr; v = v->nextOfOwner)
        anyRecording = anyRecording || VoiceState::of(v)->mode == kLiveRecord;
    // A recording is done when no voice records any longer or, once handed over, when the
    // background has stopped. The voices are checked before they render, so a recording that ends
    // within this piece is accepted in the next one.
    if (recordingPending && ((!anyRecording && liveRecording) || (!backgroundRunning && !liveRecording))) {
        recordingPending = false;
        cacheValid = true;
    }
    if (getVoices() != nullptr && flags != nullptr)
        *flags &= ~(ProcessFlags::kOutputSilent | ProcessFlags::kInputSilent | ProcessFlags::kOutputsInvalid);
    for (Z5Voice* v = getVoices(); v != nullptr;) {
        // Read first, because v may be freed below.
        Z5Voice* following = v->nextOfOwner;
        Voice& s = *VoiceState::of(v);
        const bool still = renderVoice(s, left, right, n, true);
        if (!still) {
            if (s.mode == kLiveRecord) {
                // The recording ended with its voice.
                s.mode = kLive;
            }
            const std::int32_t tag = v->tag;
            if (unlink(v))
                freeVoice(v);
            if (tag != 0 && observer != nullptr)
                observer->notify(this, ObserverEvent::kSynthEvent, 0, &tag, sizeof(tag), 0.0f);
        } else {
            // The loudest section stands for the whole voice when its level is compared; cache
            // playback has no section levels and reports its gain.
            v->level = 0.0f;
            for (const float l : s.level)
                v->level = std::max(v->level, l);
            if (s.mode == kPlayback)
                v->level = s.playbackGain;
            v->stealLevel = v->level;
        }
        v = following;
    }
    applyDeclick(left, right, n, declickDecay);
}

// Adds n frames of one voice to the output, the cache or both, and returns false when the voice is
// over. Sections are rendered one after another across the whole piece. Each counts time from
// sectionTime, which moves on once at the end, so they share one clock.
bool DrumSynth::renderVoice(Voice& v, float* left, float* right, std::int64_t n, bool hasOwner)
{
    if (!hasOwner)
        return false;
    // A delay of 100 with pieces of 64 leaves 36; the next piece then writes 28 frames, starting
    // at frame 36.
    if (v.startDelay >= 1) {
        if (n < v.startDelay) {
            v.startDelay -= static_cast<std::int32_t>(n);
            return true;
        }
        if (left != nullptr) {
            left += v.startDelay;
            right += v.startDelay;
        }
        n -= v.startDelay;
        v.startDelay = 0;
    }
    // The glide begins with the piece in which its countdown ends, not on the exact frame.
    if (v.glideCountdown > 0) {
        if (n < v.glideCountdown) {
            v.glideCountdown -= static_cast<std::int32_t>(n);
        } else {
            v.glideCountdown = 0;
            v.glideKey = v.pendingGlideKey;
            v.k9.glideTo(v.pendingGlideFactor, glideCoefficient);
        }
    }
    if (v.mode == kPlayback) {
        const float scale = 1.0f / kCacheScale;
        const std::int32_t end = std::min({v.playbackEnd, recordedLength, capacity});
        for (std::int64_t i = 0; i < n; ++i) {
            if (v.playbackPosition >= end)
                return false;
            const float g = scale * v.playbackGain * v.gain;
            left[i] += static_cast<float>(cacheLeft[static_cast<std::size_t>(v.playbackPosition)]) * g;
            right[i] += static_cast<float>(cacheRight[static_cast<std::size_t>(v.playbackPosition)]) * g;
            v.playbackGain *= v.playbackMultiplier;
            ++v.playbackPosition;
        }
        // This also ends a choked hit: at the choke multiplier a gain of 1 falls to 1e-6 in about
        // 144 ms.
        return v.playbackGain > kDrumPlaybackFloor;
    }
    const bool records = v.mode == kLiveRecord || v.mode == kRecordOnly;
    const bool outputs = (v.mode == kLiveRecord || v.mode == kLive) && left != nullptr;
    if (records) {
        if (recordedLength + n >= capacity) {
            // The recording stops at the capacity and is not a whole hit.
            for (float& l : v.level)
                l = 0.0f;
            recordingPending = false;
            cacheValid = false;
            liveRecording = false;
            return false;
        }
        // Sections add into the cache, so the new stretch has to start at zero; it may still hold
        // an older recording.
        std::fill_n(cacheLeft.begin() + recordedLength, n, std::int16_t{0});
        std::fill_n(cacheRight.begin() + recordedLength, n, std::int16_t{0});
    }
    const float T = samplePeriod;
    for (int s = 0; s < 2; ++s) {
        const int section = s == 0 ? DrumSection::kKick : DrumSection::kK9;
        if (!v.active[section] || !(v.level[section] > kDrumKickThreshold))
            continue;
        float time = v.sectionTime;
        float level = v.level[section];
        const float multiplier = v.multiplier[section];
        const float hold = v.hold[section];
        for (std::int64_t i = 0; i < n; ++i) {
            time += T;
            const float y = (section == DrumSection::kKick ? v.kick.tick() : v.k9.tick()) * level;
            if (time > hold)
                level *= multiplier;
            // Stored without v.gain, so that a later playback can apply the gain of its own hit.
            if (records) {
                const std::size_t at = static_cast<std::size_t>(recordedLength + i);
                drumAddToCache(cacheLeft[at], y * kCacheScale);
                drumAddToCache(cacheRight[at], y * kCacheScale);
            }
            if (outputs) {
                left[i] += y * v.gain;
                right[i] += y * v.gain;
            }
        }
        v.level[section] = level;
    }
    for (int m = 0; m < 4; ++m) {
        const bool isGrain = m >= 2;
        const int section = m == 0 ? DrumSection::kMembrane1
                            : m == 1 ? DrumSection::kMembrane2
                            : m == 2 ? DrumSection::kGrain1
                                     : DrumSection::kGrain2;
        if (!v.active[section] || !(v.level[section] > kDrumOtherThreshold))
            continue;
        float time = v.sectionTime;
        float level = v.level[section];
        const float multiplier = v.multiplier[section];
        const float hold = v.hold[section];
        for (std::int64_t i = 0; i < n; ++i) {
            time += T;
            float l = 0.0f, r = 0.0f;
            if (isGrain)
                v.grain[m - 2].tick(l, r);
            else
                v.membrane[m].tick(l, r);
            l *= level;
            r *= level;
            if (time > hold)
                level *= multiplier;
            if (records) {
                const std::size_t at = static_cast<std::size_t>(recordedLength + i);
                drumAddToCache(cacheLeft[at], l * kCacheScale);
                drumAddToCache(cacheRight[at], r * kCacheScale);
            }
            if (outputs) {
                left[i] += l * v.gain;
                right[i] += r * v.gain;
            }
        }
        // A grain stream that has run out would otherwise keep the voice alive while its level is
        // still high.
        v.level[section] = isGrain && v.grain[m - 2].isFinished() ? 0.0f : level;
    }
    for (int k = 0; k < 3; ++k) {
        const int section = DrumSection::kSample1 + k;
        if (!v.active[section] || !(v.level[section] > kDrumOtherThreshold))
            continue;
        DrumSampleState& st = v.sample[k];
        float time = v.sectionTime;
        float level = v.level[section];
        for (std::int64_t i = 0; i < n; ++i) {
            time += T;
            float l = 0.0f, r = 0.0f;
            // tick applies the level itself, ahead of the filters, so it is not multiplied in
            // again here.
            st.tick(level, l, r);
            // The hold phase lasts while the hold time runs or the fade-in has not completed.
            if (v.fastFade[section]) {
                level *= v.multiplier[section];
            } else if (time <= v.hold[section] || !st.fadeInComplete()) {
                level *= st.block.holdDecay;
            } else {
                level *= st.block.decay;
                // In linear mode the step comes on top of the decay factor, and max stops the
                // level at 0.
                if (st.block.linearDecay)
                    level = std::max(level - st.block.linearStep, 0.0f);
            }
            if (records) {
                const std::size_t at = static_cast<std::size_t>(recordedLength + i);
                drumAddToCache(cacheLeft[at], l * kCacheScale);
                drumAddToCache(cacheRight[at], r * kCacheScale);
            }
            if (outputs) {
                left[i] += l * v.gain;
                right[i] += r * v.gain;
            }
        }
        v.level[section] = level;
    }
    // Loudness here is level times envelope, so the product is tested and not the level alone.
    if (v.active[DrumSection::kMetal] && v.level[DrumSection::kMetal] * v.metalEnvelope > kDrumKickThreshold) {
        float level = v.level[DrumSection::kMetal];
        const float multiplier = v.multiplier[DrumSection::kMetal];
        for (std::int64_t i = 0; i < n; ++i) {
            const float y = v.metal.tick() * level * v.metalEnvelope;
            level *= multiplier;
            // The envelope stands still until the metal state reports that its attack has passed.
            if (v.metal.pastAttack) {
                v.metalEnvelope += v.metalStep;
                if (v.metalEnvelope < kDrumKickThreshold)
                    v.metalEnvelope = 0.0f;
            }
            if (records) {
                const std::size_t at = static_cast<std::size_t>(recordedLength + i);
                drumAddToCache(cacheLeft[at], y * kCacheScale);
                drumAddToCache(cacheRight[at], y * kCacheScale);
            }
            if (outputs) {
                left[i] += y * v.gain;
                right[i] += y * v.gain;
            }
        }
        // The level can still be 1 when the envelope has run out; setting it to 0 lets the check
        // below end the voice.
        v.level[DrumSection::kMetal] = level * v.metalEnvelope > kDrumKickThreshold ? level : 0.0f;
    }
    // Moved on after the sections, because each of them writes from the same starting position.
    if (records)
        recordedLength += static_cast<std::int32_t>(n);
    v.sectionTime += static_cast<float>(n) * T;
    bool alive = false;
    for (int s = 0; s < DrumSection::kCount; ++s) {
        const float threshold = drumIsKickSection(s) ? kDrumKickThreshold : kDrumOtherThreshold;
        if (v.level[s] < threshold)
            v.level[s] = 0.0f;
        // A slow tail is cut short once it is under 0.002: at 44.1 kHz the fast fade takes it to
        // 5e-5 in about 11 ms. For the sample sections, fastFade also switches off their own hold
        // and decay.
        if (!v.fastFade[s] && v.level[s] < kDrumSwitchBelow) {
            v.multiplier[s] = fastFadeMultiplier;
            v.fastFade[s] = 1;
        }
        alive = alive || v.level[s] > threshold;
    }
    return alive;
}

} // namespace Ysk::Z5M
