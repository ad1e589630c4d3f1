/*
 * Plays a pattern of steps as notes to its child parts and as control values to a target part.
 * setParameter turns each control into playing state, and handleMidi starts, transposes, stops or
 * records the pattern. process first takes over finished work from idle, then cuts the block at
 * each step start and end: advanceEvent acts, and samplesToNextEvent gives the distance to the
 * next event. State 0 is stopped, 1 runs, and 2 finishes the current step after the last key is
 * released. File work and the target search run in idle and reach process through atomics.
 */
#include "dsp/effects/patch-parts/StepSequencerV2.h"

#include "dsp/base/Z5Effect.h"
#include "dsp/base/files/Z5File.h"
#include "dsp/base/parameters/vqContinuousTypes.h"
#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/base/parameters/vqSteppedTypes.h"
#include "dsp/base/math/RandomGenerators.h"
#include "dsp/host/Z5Log.h"
#include "dsp/host/Z5MidiEvent.h"
#include "dsp/host/Z5Patch.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace Ysk::Z5M {

namespace {

constexpr const char* kStepSeqGridList = "1/64|1/32T|1/32|1/16T|1/16|1/8T|3/16|1/8|1/4T|3/8|1/4|3/8|1/2|3/4|4/4|Note-On";
// Beats per step, index by index with the list above. The last entry, Note-On, has no clock of its
// own but still needs a non-zero length, because recordKey divides the position by it.
constexpr double kStepSeqGridBeats[] = { 0.0625, 1.0 / 12.0, 0.125, 1.0 / 6.0, 0.25, 1.0 / 3.0, 0.375, 0.5,
                                         2.0 / 3.0, 0.75, 1.0, 1.5, 2.0, 3.0, 4.0, 1.0 };
// Indexed by sync mode. The two Off modes hold 0, which makes syncedStep start at step 0.
constexpr double kStepSeqSyncBeats[] = { 0.0, 0.0, 0.25, 0.5, 1.0, 2.0 };
constexpr const char* kStepSeqKeyList = "Off|C-2|C-1|C0|C1|C2|C3|C4|C5|C6|C7|C8";
constexpr const char* kStepSeqNoteList = "--|-24|-23|-22|-21|-20|-19|-18|-17|-16|-15|-14|-13|-12|-11|-10|-9|-8|-7|-6|"
                                         "-5|-4|-3|-2|-1|0|1|2|3|4|5|6|7|8|9|10|11|12|13|14|15|16|17|18|19|20|21|"
                                         "22|23|24";
constexpr const char* kStepSeqPresetList =
    "Custom|A|B|C|D|E|F|G|H|User A|User B|User C|User D|User E|User F|User G|User H";
constexpr int kStepSeqFactorySlots = 8;
// At full swing the first step of a pair lasts 4/3 of the grid and the second 2/3, so a pair keeps
// its length of two grid steps.
constexpr float kStepSeqSwingScale = 0.33333f;
constexpr double kStepSeqStartSlack = 0.001;
// With the span below, the gate runs from 0.01 to 1.0, so a step is never given zero length.
constexpr float kStepSeqMinGate = 0.01f;
constexpr float kStepSeqGateSpan = 0.99f;
// The product is cut to an integer: 1.0 gives 127 and 0.5 gives 63.
constexpr float kStepSeqVelocityScale = 127.9f;
constexpr int kStepSeqConstVelocity = 100;
constexpr double kStepSeqTempoJump = 0.25;
constexpr double kStepSeqDefaultTempo = 120.0;
constexpr double kStepSeqSecondsPerMinute = 60.0;
constexpr int kStepSeqAllNotesOff = 123;
constexpr int kStepSeqModWheel = 1;
constexpr int kStepSeqSustain = 64;
constexpr int kStepSeqReadChunk = 4096;
constexpr int kStepSeqLineBytes = 256;

// Semitones added by scale correction; columns are the pitch class above the root.
constexpr int kStepSeqScaleTable[12][12] = {
    { 0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0 },      { 0, 1, 0, 0, -1, 0, 1, 0, 0, -1, 0, -1 },
    { 0, 1, 0, 0, -1, 0, 1, 0, 0, -1, 1, 0 },    { 0, 1, 0, 0, -1, 0, 1, 0, 1, 0, 1, 0 },
    { 0, 1, 0, 0, -1, 0, 1, 0, 1, 0, 0, -1 },    { 0, 0, -1, 0, -1, 0, 1, 0, 0, -1, 0, -1 },
    { 0, 1, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0 },      { 0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 0, -1 },
    { 0, 0, -1, 0, -1, 0, 0, -1, 0, -1, 0, -1 }, { 0, -1, 1, 0, -1, 0, 1, 0, -1, -2, 0, -1 },
    { 0, -1, -2, 1, 0, -1, 1, 0, -1, -2, 2, 1 }, { 0, -1, 1, 0, -1, 2, 1, 0, -1, -2, 2, 1 },
};

struct StepSeqTypes {
    vqParameterTypeInt interval { "%+d", nullptr, -StepSequencerV2::kMaxInterval, 2 * StepSequencerV2::kMaxInterval, 12 };
    vqParameterTypeInt stepCount { "%d", nullptr, 1, StepSequencerV2::kSteps - 1, 1 };
    vqParameterTypeString grid { kStepSeqGridList, -1 };
    vqParameterTypeString sync { "Off|Off(Retr)|1/16|1/8|1/4|Bar", -1 };
    vqParameterTypeString velo { "Const|Seq|Note|Seq*Note", -1 };
    vqParameterTypeString key { kStepSeqKeyList, -1 };
    vqParameterTypeString scale { "Major|Minor|Harm Min|Melo Min|Dorian|Phrygian|Lydian|Mixo|Locrian|Penta|Maj Triad|Min Triad", -1 };
    vqParameterTypeString root { "A|A#|B|C|C#|D|D#|E|F|F#|G|G#", -1 };
    vqParameterTypeString modWheel { "Off|Ctrl 1|Ctrl 2|Gate", -1 };
    vqParameterTypeString poly { "Mono|Poly(Seq)|Poly(Play)", -1 };
    vqParameterTypeString note { kStepSeqNoteList, -1 };
    vqParameterTypeString noteMode { "Norm|Rand A|Rand B", -1 };
    vqParameterTypeString preset { kStepSeqPresetList, -1 };
    vqParameterTypeString reserved { "-", -1 };
};

const StepSeqTypes& stepSeqTypes()
{
    static const StepSeqTypes types;
    return types;
}

// The table and the names it points at, built once.
struct StepSeqTable {
    std::string ids[StepSequencerV2::kNumParameters];
    std::string names[StepSequencerV2::kNumParameters];
    vqParameterInfo rows[StepSequencerV2::kNumParameters] = {};

    // Stores the strings but leaves the row's id and name null; the constructor links them after
    // the last call.
    void set(int i, std::string id, std::string name, const vqParameterType* type, float value)
    {
        ids[i] = std::move(id);
        names[i] = std::move(name);
        rows[i] = param(nullptr).type(type).byDefault(value).at(static_cast<std::uint32_t>(i));
    }

    StepSeqTable()
    {
        using S = StepSequencerV2;
        const StepSeqTypes& t = stepSeqTypes();
        const vqParameterType* onOff = Z5Effect::typeOnOff();
        const vqParameterType* percent = Z5Effect::typePercent();
        set(S::kOn, "SeqOn", "On", onOff, 0.0f);
        set(S::kNotesOn, "SeqNotesOn", "Notes On", onOff, 1.0f);
        set(S::kCtrl1On, "SeqCtrl1On", "Ctrl1 On", onOff, 1.0f);
        set(S::kCtrl2On, "SeqCtrl2On", "Ctrl2 On", onOff, 1.0f);
        set(S::kGrid, "SeqGrid", "Grid", &t.grid, 0.27f);
        set(S::kGate, "SeqGate", "Gate", percent, 0.5f);
        set(S::kSwing, "SeqSwing", "Swing", percent, 0.0f);
        set(S::kSyncMode, "SeqSyncMode", "Sync Mode", &t.sync, 0.0f);
        set(S::kVeloMode, "SeqVeloMode", "Velo Mode", &t.velo, 0.0f);
        set(S::kLoop, "SeqLoop", "Loop", onOff, 1.0f);
        set(S::kRestartKey, "SeqRestartKey", "Restart Key", &t.key, 0.273f);
        set(S::kScaleCorr, "SeqScaleCorr", "Scale Corr", onOff, 0.0f);
        set(S::kScale, "SeqScale", "Scale", &t.scale, 0.0f);
        set(S::kRoot, "SeqRoot", "Root", &t.root, 0.0f);
        set(S::kCtrl1Smooth, "SeqCtrl1Smooth", "Ctrl1 Smooth", percent, 0.0f);
        // The second smoothing control has shown the first one's name in every stored setup.
        set(S::kCtrl2Smooth, "SeqCtrl2Smooth", "Ctrl1 Smooth", percent, 0.0f);
        set(S::kPlay, "SeqPlay", "Play", onOff, 0.0f);
        set(S::kRecord, "SeqRec", "Record", onOff, 0.0f);
        set(S::kEraseKey, "SeqEraseKey", "Erase Key", &t.key, 0.0f);
        set(S::kAutoJoin, "SeqAutoJoin", "Auto Join ", onOff, 1.0f);
        set(S::kClick, "SeqClick", "Click", onOff, 0.0f);
        set(S::kClickVol, "SeqClickVol", "Click Vol", percent, 0.5f);
        set(S::kModWheel, "SeqMW", "Mod-Wheel", &t.modWheel, 0.0f);
        set(S::kPoly, "SeqPoly", "Polyphonic", &t.poly, 0.0f);
        set(S::kNumSteps, "SeqNumSteps", "Num Steps", &t.stepCount, 1.0f);
        // Parameters are grouped by kind, not by step: the index is the base of the kind plus the
        // step, which setParameter takes apart again.
        for (int n = 1; n <= S::kSteps; ++n) {
            const std::string k = std::to_string(n);
            const std::string blank = n == 1 ? " " : "";
            set(S::kStepOnBase + n - 1, "SeqOn" + k, "On " + k, onOff, 1.0f);
            set(S::kNoteABase + n - 1, "SeqNote" + k + "a", "Note " + k + "-1" + blank, &t.interval, 0.5f);
            set(S::kNoteBBase + n - 1, "SeqNote" + k + "b", "Note " + k + "-2" + blank, &t.note, 0.0f);
            set(S::kNoteCBase + n - 1, "SeqNote" + k + "c", "Note " + k + "-3" + blank, &t.note, 0.0f);
            set(S::kNoteDBase + n - 1, "SeqNote" + k + "d", "Note " + k + "-4" + blank, &t.note, 0.0f);
            set(S::kVeloBase + n - 1, "SeqVelo" + k, "Velo" + k, percent, 0.5f);
            set(S::kJoinBase + n - 1, "SeqJoin" + k, "Join" + k, onOff, 0.0f);
            set(S::kCtrl1Base + n - 1, "SeqCtrl1" + k, "Ctrl1 " + k, percent, 0.5f);
            set(S::kCtrl2Base + n - 1, "SeqCtrl2" + k, "Ctrl2 " + k, percent, 0.5f);
            set(S::kNoteModeBase + n - 1, "SeqNoteMode" + k, "Note Mode " + k, &t.noteMode, 0.0f);
            set(S::kNoteGateBase + n - 1, "SeqNoteGate" + k, "Note Gate " + k, Z5Effect::typeBiPercent(), 0.5f);
        }
        set(S::kPreset, "SeqPreset", "Preset", &t.preset, 0.0f);
        set(S::kSaveToFactory, "SeqFactory", "Save2Factory", onOff, 0.0f);
        for (int n = 1; n <= 16; ++n)
            set(S::kSaveToFactory + n, "Rsrvd" + std::to_string(n), "-", &t.reserved, 0.5f);
        for (int n = 1; n <= 10; ++n)
            set(218 + n, "GRsrvd" + std::to_string(n), "-", &t.reserved, n <= 4 ? 0.0f : (n <= 7 ? 0.5f : 1.0f));
        // The pointers are taken once the strings have reached their final place. A std::string
        // may hold short text inside itself, so moving one, or copying this table, would leave
        // them pointing at the wrong memory.
        for (int i = 0; i < S::kNumParameters; ++i) {
            rows[i].id = ids[i].c_str();
            rows[i].name = names[i].c_str();
        }
    }
};

const vqParameterInfo* stepSeqTable()
{
    static const StepSeqTable table;
    return table.rows;
}

// Appends part to out (used bytes at *used), adding '/' first unless out is empty or already
// ends with one; false when it does not fit.
bool stepSeqAppendComponent(char* out, int capacity, int* used, const char* part)
{
    if (part == nullptr || part[0] == '\0')
        return true;
    const bool needSeparator = *used > 0 && out[*used - 1] != '/' && out[*used - 1] != '\\';
    const int n = static_cast<int>(std::strlen(part));
    // Counts the separator and the terminating zero. With 10 bytes used and the part "abc", 15
    // bytes are needed: 10 + 1 + 3 + 1.
    if (*used + (needSeparator ? 1 : 0) + n + 1 > capacity)
        return false;
    if (needSeparator)
        out[(*used)++] = '/';
    // The copy includes the terminator, so out is a complete string after each component.
    std::memcpy(out + *used, part, static_cast<std::size_t>(n) + 1);
    *used += n;
    return true;
}

} // namespace

const vqParameterTypeExp* StepSequencerV2::typeSmoothing()
{
    static const vqParameterTypeExp type("Hz", "%.2f", 0.05f, 1000.0f);
    return &type;
}

// Accepts a single folder name: text with a separator or a drive colon, or one of the two dot
// names, would lead somewhere other than one level below the pattern folder.
bool StepSequencerV2::isPlainComponent(const char* text)
{
    if (text == nullptr || text[0] == '\0')
        return false;
    if (std::strchr(text, '/') != nullptr || std::strchr(text, '\\') != nullptr || std::strchr(text, ':') != nullptr)
        return false;
    return std::strcmp(text, "..") != 0 && std::strcmp(text, ".") != 0;
}

// Joins folder, pattern folder, subfolder and file name in that order; empty components are
// skipped. The chain stops at the first component that does not fit, and out then holds the part
// built so far, so callers must not use it after false.
bool StepSequencerV2::buildPatternPath(char* out, int capacity, const char* folderPath, const char* sub,
                                       const char* name)
{
    if (out == nullptr || capacity <= 0)
        return false;
    out[0] = '\0';
    int used = 0;
    char file[kMaxNameBytes + 8];
    std::snprintf(file, sizeof(file), "%s%s", name, kPatternExtension);
    return stepSeqAppendComponent(out, capacity, &used, folderPath)
        && stepSeqAppendComponent(out, capacity, &used, kPatternFolder)
        && stepSeqAppendComponent(out, capacity, &used, sub) && stepSeqAppendComponent(out, capacity, &used, file);
}

StepSequencerV2::StepSequencerV2(vqDSP_Parent* parent, vqStreamInfo* info) : Z5MidiPart(parent, info)
{
    // Builds the function's static here, so later calls from setParameter only return it.
    typeSmoothing();
    declareParameters(stepSeqTable(), kNumParameters, kNumParameters);
    const double rate = info != nullptr && std::isfinite(info->sampleRate) && info->sampleRate > 0.0f
        ? info->sampleRate
        : vqStreamInfo::kDefaultSampleRate;
    // Placeholder tempo until a usable stream value arrives: at 44.1 kHz, 120 BPM is 22050 samples
    // per beat.
    samplesPerBeat = rate * kStepSeqSecondsPerMinute / kStepSeqDefaultTempo;
    beatsPerSample = 1.0 / samplesPerBeat;
    // While loading is set, setParameter does not put the preset choice back to Custom, so
    // applying the stored pattern keeps the stored preset.
    loading = true;
    applyStoredValues(kNumParameters);
    loading = false;
}

StepSequencerV2::~StepSequencerV2() = default;

// ---- Parameters ----

const vqParameterInfo* StepSequencerV2::getParameterInfo(int index)
{
    return index >= 0 && index < kNumParameters ? vqDSP::getParameterInfo(index) : nullptr;
}

float StepSequencerV2::getParameter(int index)
{
    return index >= 0 && index < kNumParameters ? vqDSP::getParameter(index) : 0.0f;
}

// Translates a normalised value into playing state, then stores it through the base class. Changes
// that need silence or a restart mostly raise a flag that process handles at the start of its next
// block; a pattern edit also drops the preset choice to Custom. Because the value is stored last,
// code run from the switch still finds the previous one in values. An index out of range is
// ignored.
void StepSequencerV2::setParameter(int index, float value)
{
    if (index < 0 || index >= kNumParameters)
        return;
    const float v = value;
    const vqParameterType* type = descriptors[index].type;
    // Takes the type's own offset off the step, so that list choices count from 0.
    const auto listIndex = [&] { return type->toStep(v) - type->getStepOffset(); };
    // The step parameters lie in runs of kSteps, one run per kind. With 16 steps, index
    // kStepOnBase + 35 gives family 2, the second note slot, and step 3.
    if (index >= kStepOnBase && index < kPreset) {
        const int family = (index - kStepOnBase) / kSteps;
        Step& s = steps[(index - kStepOnBase) % kSteps];
        switch (family) {
        case 0: s.on = v > 0.5f ? 1u : 0u; break;
        case 1: s.noteA = type->toStep(v); break;
        // Choice 0, shown as "--", becomes kNoNote, and each further choice is one semitone
        // higher. Tests against kNoNote therefore tell an empty slot from an interval of 0.
        case 2: s.noteB = listIndex() + kNoNote; break;
        case 3: s.noteC = listIndex() + kNoNote; break;
        case 4: s.noteD = listIndex() + kNoNote; break;
        case 5: s.velocity = static_cast<std::int32_t>(kStepSeqVelocityScale * std::clamp(v, 0.0f, 1.0f)); break;
        case 6: s.join = v > 0.5f ? 1u : 0u; break;
        case 7: s.ctrl1 = v; break;
        case 8: s.ctrl2 = v; break;
        case 9: s.noteMode = listIndex(); break;
        // Maps 0 .. 1 to −1 .. 1, an offset that samplesToNextEvent adds to the common gate; 0.5
        // leaves the gate alone.
        default: s.noteGate = 2.0f * v - 1.0f; break;
        }
    }
    switch (index) {
    case kOn: {
        const bool now = v > 0.5f;
        // Only a real change asks for a reset, so storing the same value again does not interrupt
        // a running pattern.
        if (now != on)
            resetRequest = true;
        on = now;
        break;
    }
    case kNotesOn: {
        const bool now = v > 0.5f;
        const bool changed = now != notesOn;
        notesOn = now;
        // sendNoteOff is mute while notesOn is false, so notes already sent could not be ended one
        // by one. The all-notes-off message does not look at the flag.
        if (changed)
            sendAllNotesOff();
        break;
    }
    case kCtrl1On: ctrl1On = v > 0.5f; break;
    case kCtrl2On: ctrl2On = v > 0.5f; break;
    case kGrid: {
        const int i = std::clamp(listIndex(), 0, kGridNoteOn);
        gridIsNoteOn = i == kGridNoteOn;
        gridBeats = kStepSeqGridBeats[i];
        break;
    }
    case kGate: gate = kStepSeqGateSpan * v + kStepSeqMinGate; break;
    case kSwing: swing = v; break;
    case kSyncMode:
        syncMode = std::clamp(listIndex(), 0, 5);
        syncBeats = kStepSeqSyncBeats[syncMode];
        break;
    case kVeloMode: veloMode = listIndex(); break;
    case kLoop: loop = v > 0.5f; break;
    // One octave per choice: Off gives −12, which no key matches, choice 1 gives note 0 and choice
    // 3 gives note 24. The erase key is worked out the same way.
    case kRestartKey: restartNote = 12 * listIndex() - 12; break;
    case kScaleCorr: scaleCorrection = v > 0.5f; break;
    case kScale: scale = std::clamp(listIndex(), 0, 11); break;
    case kRoot: root = std::clamp(listIndex(), 0, 11); break;
    case kCtrl1Smooth:
    case kCtrl2Smooth: {
        const int which = index - kCtrl1Smooth;
        // Turned round so that more smoothing means a lower frequency: 0 gives the type's top of
        // 1000 Hz and 1 its bottom of 0.05 Hz.
        smoothing[which] = typeSmoothing()->toPlain(1.0f - v);
        // Sent from the next block, as every send to the target.
        smoothingChanged[which] = true;
        break;
    }
    case kPlay: play = v > 0.5f; break;
    case kRecord: record = v > 0.5f; break;
    case kEraseKey: eraseNote = 12 * listIndex() - 12; break;
    case kAutoJoin: autoJoin = v > 0.5f; break;
    case kClick: click = v > 0.5f; break;
    case kClickVol: clickVolume = v; break;
    case kModWheel: modWheelMode = listIndex(); break;
    case kPoly: {
        const int now = std::clamp(listIndex(), 0, 2);
        if (now != polyMode)
            resetRequest = true;
        polyMode = now;
        break;
    }
    // Stays at 1 or more, which the many remainders by numSteps depend on.
    case kNumSteps: numSteps = std::clamp(type->toStep(v), 1, kSteps); break;
    case kPreset:
        // Choice 0 is Custom and loads nothing. For the others the displayed choice is also the
        // file name, so renaming a list entry would change which file is opened.
        if (v > 0.0f) {
            char name[kMaxNameBytes];
            type->formatValue(name, sizeof(name), v);
            presetLoadedRequest = true;
            requestLoad(name);
        }
        break;
    case kSaveToFactory: saveToFactory = v > 0.5f; break;
    default: break;
    }
    vqDSP::setParameter(index, value);
    // An edited pattern no longer matches its preset. The base class version is called so that
    // this store does not pass through the kPreset case above.
    if (index >= kPoly && index < kPreset && !loading && values[kPreset] != 0.0f)
        vqDSP::setParameter(kPreset, 0.0f);
}

void StepSequencerV2::resetLane(std::int64_t k)
{
    // Half-open ranges of parameter indexes, one row per lane. Row 0 spans the whole pattern and
    // is taken for a k outside 1 to 8. The numbers follow the layout of the parameter enum and
    // must move with it.
    static constexpr int kLanes[][2] = { { 24, 201 }, { 25, 41 }, { 41, 105 }, { 121, 137 }, { 169, 185 },
                                         { 185, 201 }, { 105, 121 }, { 137, 153 }, { 153, 169 } };
    const int lane = k >= 1 && k <= 8 ? static_cast<int>(k) : 0;
    for (int i = kLanes[lane][0]; i < kLanes[lane][1]; ++i)
        setParameter(i, descriptors[i].defaultValue);
    for (int i = 0; i < kSteps; ++i)
        setParameter(kStepOnBase + i, 0.0f);
}

// ---- Data ----

bool StepSequencerV2::setData(std::uint32_t id, const void* data, std::int64_t size)
{
    switch (id) {
    case kFolderId:
        if (data != nullptr && size > 0) {
            const auto* text = static_cast<const char*>(data);
            // The text need not be terminated: the search stops at size or at the capacity,
            // whichever is smaller.
            const std::size_t n = strnlen(text, static_cast<std::size_t>(std::min<std::int64_t>(size, kMaxFolderBytes)));
            // Folders that do not fit are refused; the previous one stays.
            if (n > 0 && n < static_cast<std::size_t>(kMaxFolderBytes)) {
                std::memcpy(folder, text, n);
                folder[n] = '\0';
            }
        }
        return false;
    case kSaveId:
        if (data != nullptr && size == 4) {
            std::int32_t slot = 0;
            std::memcpy(&slot, data, sizeof(slot));
            if (slot >= 0 && slot < kStepSeqFactorySlots)
                requestSave(slot);
        }
        return false;
    case kResetLaneId:
        if (data != nullptr && size == 8) {
            std::int64_t k = 0;
            std::memcpy(&k, data, sizeof(k));
            resetLane(k);
        }
        return false;
    case kSubfolderId:
        if (data != nullptr && size >= 1 && size <= kMaxSubfolderBytes - 1) {
            char text[kMaxSubfolderBytes] = {};
            std::memcpy(text, data, static_cast<std::size_t>(size));
            // Empty text is allowed and means no subfolder. The buffer starts zeroed and size is
            // at most its capacity less one, so the text is terminated.
            if (text[0] == '\0' || isPlainComponent(text)) {
                std::memcpy(subfolder, text, sizeof(subfolder));
                // Sends the current preset through setParameter again, so the pattern of that name
                // is loaded from the new subfolder. With Custom selected nothing is requested.
                setParameter(kPreset, values[kPreset]);
            }
        }
        return false;
    case kLoadingOffId: loading = false; return true;
    case kLoadingOnId: loading = true; return true;
    case Z5PartEntry::kDataId:
        if (!takePartEntry(id, data, size))
            return false;
        // The old part array goes away after this; the target may go with it.
        forgetTarget();
        // A target that idle found among the old parts carries the old number, and takeTarget then
        // refuses it. The count goes up before the new search is asked for.
        entryGeneration.fetch_add(1, std::memory_order_acq_rel);
        targetWanted.store(true, std::memory_order_release);
        return true;
    default: return false;
    }
}

void* StepSequencerV2::getData(std::uint32_t id, std::int64_t* size)
{
    if (id == kDisplayStepId) {
        // Reports −1 while the clock is not running. In the Note-On grid there is no clock, so the
        // last triggered step is shown. The answer lives in a member, so the returned pointer
        // outlasts the call.
        displayAnswer = gridIsNoteOn || state == 1 ? displayStep : -1;
        if (size != nullptr)
            *size = sizeof(displayAnswer);
        return &displayAnswer;
    }
    return vqDSP::getData(id, size);
}

// ---- Pattern files ----

void StepSequencerV2::requestLoad(const char* name)
{
    // There is one waiting place: a newer request replaces one that has not been submitted yet, so
    // quick changes of preset end with the last one chosen.
    waitingKind = FileJob::kLoad;
    std::snprintf(waitingName, sizeof(waitingName), "%s", name);
    submitFileJob();
}

// Takes a slot of 0 to 7, checked by setData, and turns it into the file name: slot 2 is "C" among
// the factory patterns and "User C" otherwise.
void StepSequencerV2::requestSave(int slot)
{
    if (saveToFactory)
        std::snprintf(waitingName, sizeof(waitingName), "%c", 'A' + slot);
    else
        std::snprintf(waitingName, sizeof(waitingName), "User %c", 'A' + slot);
    // The pattern is copied now, so edits made before idle writes the file do not get into it.
    for (int i = 0; i < kPatternValues; ++i)
        waitingValues[i] = values[kPatternFirst + i];
    waitingKind = FileJob::kSave;
    submitFileJob();
    // Selecting the slot stores only: the pattern is already what the file will hold.
    const float preset = static_cast<float>(saveToFactory ? slot + 1 : slot + 1 + kStepSeqFactorySlots) / 16.0f;
    // The choice index over 16: user slot 2 is (2 + 1 + 8) / 16 = 0.6875, choice 11, "User C".
    // Calling the base class avoids the load that the kPreset case would request.
    vqDSP::setParameter(kPreset, preset);
}

// Hands the waiting request over when the job is free. The job belongs to this side while free or
// done and to runFileJob while ready, so its plain fields are not touched by both at once. If it
// is busy, the request stays until takeFileAnswer calls here again.
void StepSequencerV2::submitFileJob()
{
    if (waitingKind == 0 || jobState.load(std::memory_order_acquire) != kJobFree)
        return;
    job.kind = waitingKind;
    std::memcpy(job.folder, folder, sizeof(folder));
    std::memcpy(job.subfolder, subfolder, sizeof(subfolder));
    std::memcpy(job.name, waitingName, sizeof(waitingName));
    if (waitingKind == FileJob::kSave)
        std::memcpy(job.values, waitingValues, sizeof(waitingValues));
    std::fill(std::begin(job.present), std::end(job.present), 0);
    job.found = false;
    waitingKind = 0;
    // The release store comes last: whoever sees kJobReady with an acquire load also sees the
    // fields written above.
    jobState.store(kJobReady, std::memory_order_release);
}

// Takes a finished job at the start of a block. A pattern that was found is applied value by
// value; one that was not found leaves the current pattern alone.
void StepSequencerV2::takeFileAnswer()
{
    if (jobState.load(std::memory_order_acquire) != kJobDone)
        return;
    if (job.kind == FileJob::kLoad && job.found) {
        const bool wasLoading = loading;
        // Keeps setParameter from resetting the preset choice, which has just named this pattern.
        loading = true;
        for (int i = 0; i < kPatternValues; ++i)
            if (job.present[i] != 0)
                setParameter(kPatternFirst + i, job.values[i]);
        loading = wasLoading;
        // Lets process silence the old pattern and bring step back into range, since the new
        // pattern may have fewer steps.
        presetLoadedRequest = true;
    }
    // The job must be free before the call below, or a request that waited meanwhile would not be
    // submitted.
    jobState.store(kJobFree, std::memory_order_release);
    submitFileJob();
}

// Called from idle, which keeps opening, reading and writing files out of process. The job stays
// ready while the file work lasts.
void StepSequencerV2::runFileJob()
{
    if (jobState.load(std::memory_order_acquire) != kJobReady)
        return;
    if (job.kind == FileJob::kLoad)
        loadPattern(job);
    else if (job.kind == FileJob::kSave)
        savePattern(job);
    jobState.store(kJobDone, std::memory_order_release);
}

// Reads lines of the form "Param 3: 0.5" into values[3] and marks them present. Indexes the file
// lacks stay unmarked, so takeFileAnswer leaves those parameters as they are. The file is read in
// chunks, and line keeps its content across them, so a line may span two reads.
void StepSequencerV2::loadPattern(FileJob& j)
{
    char path[kMaxFolderBytes + kMaxSubfolderBytes + kMaxNameBytes + 32];
    if (!buildPatternPath(path, sizeof(path), j.folder, j.subfolder, j.name))
        return;
    std::unique_ptr<Z5File> file(Z5File::open(path, false));
    if (!file) {
        Z5Log(LogLevel::kError, "StepSequencerV2: pattern file \"%s\" did not open; the pattern stays as it was", path);
        return;
    }
    // Opening is enough to count as found; a file with no usable line changes no value but still
    // ends as a loaded preset.
    j.found = true;
    char chunk[kStepSeqReadChunk];
    char line[kStepSeqLineBytes];
    int used = 0;
    bool overlong = false;
    int dropped = 0;
    auto parseLine = [&] {
        line[used] = '\0';
        int index = -1;
        float value = -1.0f;
        // value starts at −1, so a line with an index but no number fails the test value > −1, as
        // NaN does. Values between −1 and 0 pass and are clamped to 0.
        if (!overlong && std::sscanf(line, "Param %d: %f", &index, &value) >= 1 && index >= 0
            && index < kPatternValues && value > -1.0f && std::isfinite(value)) {
            j.values[index] = std::clamp(value, 0.0f, 1.0f);
            j.present[index] = 1;
        } else if (overlong || std::strspn(line, " \t") < static_cast<std::size_t>(used)) {
            ++dropped; // a line with text that does not read
        }
        used = 0;
        overlong = false;
    };
    for (;;) {
        const std::int64_t got = file->read(chunk, sizeof(chunk));
        if (got <= 0)
            break;
        for (std::int64_t i = 0; i < got; ++i) {
            const char c = chunk[i];
            if (c == '\n' || c == '\r') {
                // "\r\n" ends a line twice; the second one is empty and is not counted as dropped.
                parseLine();
            } else if (used < kStepSeqLineBytes - 1) {
                line[used++] = c;
            } else {
                // One byte is kept for the terminator. A longer line is read to its end but then
                // dropped as a whole, so its tail is not taken for a line of its own.
                overlong = true;
            }
        }
    }
    // The last line may come without a line break.
    parseLine();
    if (dropped > 0)
        Z5Log(LogLevel::kError, "StepSequencerV2: pattern file \"%s\" has %d lines that do not read; they are skipped",
              path, dropped);
}

void StepSequencerV2::savePattern(FileJob& j)
{
    char path[kMaxFolderBytes + kMaxSubfolderBytes + kMaxNameBytes + 32];
    if (!buildPatternPath(path, sizeof(path), j.folder, j.subfolder, j.name))
        return;
    std::unique_ptr<Z5File> file(Z5File::open(path, true));
    if (!file)
        return;
    char text[64];
    for (int i = 0; i < kPatternValues; ++i) {
        // Nine significant digits bring a float back exactly when the file is read again.
        const int n = std::snprintf(text, sizeof(text), "Param %d: %.9g\n", i, static_cast<double>(j.values[i]));
        if (!file->write(text, n))
            return;
    }
}

// ---- Target ----

void StepSequencerV2::sendTargetFloat(std::uint32_t id, float value)
{
    // The pointer leads to this call's own copy of the value, so it is valid only until setData
    // returns.
    if (target != nullptr)
        target->setData(id, &value, sizeof(value));
}

void StepSequencerV2::sendTargetByte(std::uint32_t id, std::uint8_t value)
{
    if (target != nullptr)
        target->setData(id, &value, sizeof(value));
}

// Tells the target that its sequencer is gone, then also drops a find that has not been taken yet.
// Must run while the old target still exists.
void StepSequencerV2::forgetTarget()
{
    if (target != nullptr)
        target->setData(kSequencerId, nullptr, sizeof(void*));
    target = nullptr;
    foundTarget.store(nullptr, std::memory_order_release);
}

// Takes over what idle found, at the start of a block, so that target changes between events and
// not in the middle of a step. As long as there is no target, each call asks for another search.
void StepSequencerV2::takeTarget()
{
    vqDSP* found = foundTarget.exchange(nullptr, std::memory_order_acq_rel);
    if (found == nullptr) {
        if (target == nullptr)
            targetWanted.store(true, std::memory_order_release);
        return;
    }
    // The parts were replaced after the search began, so the pointer may refer to a part that is
    // gone; it is dropped unused and a new search is asked for.
    if (foundGeneration.load(std::memory_order_acquire) != entryGeneration.load(std::memory_order_acquire)) {
        targetWanted.store(true, std::memory_order_release);
        return;
    }
    if (found == target)
        return;
    if (target != nullptr)
        target->setData(kSequencerId, nullptr, sizeof(void*));
    target = found;
    target->setData(kSequencerId, this, sizeof(void*));
    // A new target has not seen earlier changes, so it gets both smoothing values now. Clearing
    // the flags below saves process from sending them twice.
    sendTargetFloat(kSmooth1Id, smoothing[0]);
    sendTargetFloat(kSmooth2Id, smoothing[1]);
    smoothingChanged[0] = smoothingChanged[1] = false;
}

// Does the slow work outside process: the waiting file job, then, if asked, the search for a
// target. The target is the patch's part with index 1, provided it is not this part and answers
// kAcceptsId.
void StepSequencerV2::idle()
{
    runFileJob();
    if (!targetWanted.exchange(false, std::memory_order_acq_rel))
        return;
    // Read before the search, so a part change during the search leaves an older number behind and
    // the find is refused.
    const std::uint32_t generation = entryGeneration.load(std::memory_order_acquire);
    // The audio thread reads the base's patch pointer; idle asks the parent for its own copy.
    Z5Patch* host = Z5Patch::fromParent(parent);
    if (host == nullptr || host->getNumParts() < 2)
        return;
    vqDSP* candidate = host->getPartModule(1);
    if (candidate == nullptr || candidate == this)
        return;
    std::int64_t size = 0;
    if (candidate->getData(kAcceptsId, &size) == nullptr)
        return;
    // Stored before the pointer: a reader that gets the pointer with acquire order also sees the
    // matching generation.
    foundGeneration.store(generation, std::memory_order_release);
    foundTarget.store(candidate, std::memory_order_release);
}

// ---- Messages to the children ----

void StepSequencerV2::sendNoteOn(int note, int velocity)
{
    if (!notesOn || note < 0 || note > 127)
        return;
    Z5MidiEvent e;
    e.code = MidiEventCode::kNoteOn;
    e.data1 = static_cast<std::uint8_t>(note);
    // Velocity 0 would read as a note-off, as it does in handleMidi, so 1 is the lowest value
    // sent.
    e.data2 = static_cast<std::uint8_t>(std::clamp(velocity, 1, 127));
    e.gain = 1.0f;
    sendToChildren(e);
}

void StepSequencerV2::sendNoteOff(int note)
{
    if (!notesOn || note < 0 || note > 127)
        return;
    Z5MidiEvent e;
    e.code = MidiEventCode::kNoteOff;
    e.data1 = static_cast<std::uint8_t>(note);
    sendToChildren(e);
}

// Works whatever notesOn holds, because it has to end notes sent before the flag was cleared.
void StepSequencerV2::sendAllNotesOff()
{
    Z5MidiEvent e;
    e.code = MidiEventCode::kController;
    e.data1 = kStepSeqAllNotesOff;
    sendToChildren(e);
}

// ---- Playing ----

double StepSequencerV2::position() const
{
    // In both Off modes, or without a stream record, the part counts beats itself; otherwise it
    // uses the beats since the bar start. The mode is the latched one, so a change made within a
    // block does not mix the two.
    if (latchedSyncMode < 2 || streamInfo == nullptr)
        return ownPosition;
    return streamInfo->songPosition - streamInfo->barStart;
}

// Moves a note to the chosen scale by the table's offset for its distance from the root. The
// result can still lie outside 0 .. 127 when the input was far outside, so callers check the
// range.
int StepSequencerV2::correctScale(int note) const
{
    if (!scaleCorrection)
        return note;
    // Root 0 is A, pitch class 9, so 15 = 12 + 3 makes A column 0. Example: note 58 with root A
    // gives 73 mod 12 = 1, and in the major row that adds 1, giving 59.
    int column = (note - root + 15) % 12;
    if (column < 0)
        column += 12;
    int corrected = note + kStepSeqScaleTable[scale][column];
    // A correction over either end moves by an octave, which keeps the pitch class: 127 + 1
    // becomes 116.
    if (corrected >= 128)
        corrected -= 12;
    else if (corrected < 0)
        corrected += 12;
    return corrected;
}

// Applies a step's random mode to a slot. Mode 1 picks a whole interval between 0 and the slot's
// own, mode 2 picks either 0 or the full interval, and other modes return it unchanged.
int StepSequencerV2::noteOfSlot(int interval, int mode)
{
    int n = interval;
    if (mode == 1) {
        const float r = randomUnipolar();
        // Half a unit away from zero turns the cut into rounding: 12 × 0.3 = 3.6 gives 4, and −12
        // × 0.3 gives −4.
        n = static_cast<int>(interval >= 0 ? interval * r + 0.5f : interval * r - 0.5f);
    } else if (mode == 2) {
        n = randomUnipolar() > 0.5f ? 0 : interval;
    }
    return n;
}

int StepSequencerV2::velocityFor(int stepVelocity) const
{
    switch (veloMode) {
    case kVeloSeq: return stepVelocity;
    case kVeloNote: return keyVelocity;
    // The whole-number mean: a step velocity of 63 and a key velocity of 100 give 81.
    case kVeloSeqNote: return (stepVelocity + keyVelocity) / 2;
    default: return kStepSeqConstVelocity;
    }
}

// Returns the samples from the current position to the next event: the end of the step while one
// sounds, else the start of the next step. Steps are timed in pairs of two grid lengths, because
// swing moves only the boundary between the two. kStoppedCountdown means no event, and it is also
// the answer for positions or results that are not usable numbers.
std::int32_t StepSequencerV2::samplesToNextEvent(bool atStart)
{
    if (state == 0)
        return kStoppedCountdown;
    if (atStart)
        swingLatched = swing;
    const double g = gridBeats;
    const double s = kStepSeqSwingScale * swingLatched;
    // Position within the pair of steps, 0 .. 2g; a negative remainder is lifted below.
    double p = std::fmod(position(), 2.0 * g);
    if (!std::isfinite(p))
        return kStoppedCountdown;
    if (p < 0.0)
        p += 2.0 * g;
    p = static_cast<float>(p);
    // Boundary inside the pair. With a grid of 0.25 and full swing it lies at about 0.333 beats,
    // leaving about 0.167 for the second step.
    const double first = g * (1.0 + s);
    double t = 0.0;
    // A start that falls within 0.001 beats after the pair's beginning counts as being on it, so
    // the first step is not put off by a whole step.
    if (p <= first)
        t = atStart && p < kStepSeqStartSlack ? 0.0 : first - p;
    else
        t = 2.0 * g - p;
    double result = 0.0;
    if (sounding) {
        const float G = std::clamp(gate + steps[step].noteGate, kStepSeqMinGate, 1.0f);
        // A full gate ends the step just ahead of the next boundary, which leaves room for the
        // next start as an event of its own.
        if (G == 1.0f) {
            result = std::trunc(t * samplesPerBeat) - 1.0;
        } else {
            const double length = step % 2 == 0 ? first : g * (1.0 - s);
            // Takes the closed share off the time left. Grid 0.25, no swing, gate 0.505, p = 0 and
            // 22050 samples per beat: 0.25 − 0.12375 = 0.12625 beats, 2783.8 samples, so the
            // result is 2785.
            t -= length * (1.0 - G);
            result = std::trunc(t * samplesPerBeat + 0.5) + 1.0;
        }
    } else {
        result = std::trunc(t * samplesPerBeat + 0.5) + 1.0;
    }
    // Each event comes at least one sample after the one before.
    if (!std::isfinite(result) || result >= kStoppedCountdown)
        return kStoppedCountdown;
    return static_cast<std::int32_t>(std::max(result, 1.0));
}

// Chooses the step a synced start waits for. The position is wrapped at the sync length or the
// pattern length, whichever is shorter, and counted in grid steps.
int StepSequencerV2::syncedStep() const
{
    if (syncBeats < 0.01 || streamInfo == nullptr)
        return 0;
    const double span = std::min(syncBeats, numSteps * gridBeats);
    const double x = std::fmod(streamInfo->songPosition - streamInfo->barStart, span) / gridBeats;
    if (!std::isfinite(x) || x < 0.0)
        return 0;
    int at = static_cast<int>(std::trunc(x));
    // Between two steps the next one is taken, since the current one has already begun: 0.6 beats
    // with a grid of 0.25 and a sync of 1 beat gives 2.4, so step 3.
    if (std::fmod(x, 1.0) >= 0.001)
        ++at;
    return at % numSteps;
}

// Sets the first step and the time to it. Synced modes wait for the next boundary on the song's
// grid; otherwise the first event is due at once, at own position 0. latchedSyncMode has to be set
// before samplesToNextEvent, which reads the position through it.
void StepSequencerV2::startClock()
{
    if (syncMode >= 2 && streamInfo != nullptr) {
        latchedSyncMode = syncMode;
        // With the song standing still the pattern starts from the top of the bar.
        if (!transportRunning)
            streamInfo->songPosition = streamInfo->barStart;
        step = syncedStep();
        samplesToEvent = samplesToNextEvent(true);
    } else {
        step = 0;
        samplesToEvent = 0;
        ownPosition = 0.0;
    }
}

// Clears the playing state and the key lists and sets the target's controls to zero. It sends no
// note-offs to the children, so a caller with notes still out sends all-notes-off as well;
// notesOut is cleared here and must be read first. The step is left where it was, and startClock
// sets it again.
void StepSequencerV2::stopAndReset()
{
    state = 0;
    sounding = false;
    lastSentNote = -1;
    samplesToEvent = kStoppedCountdown;
    notesOut = false;
    restartPending = false;
    transposeDelta = 0;
    sendTargetByte(kLegatoId, 0);
    priority.clear();
    heldKeys.clear();
    soundingNotes.clear();
    swingLatched = swing;
    for (std::uint32_t id : { kCtrl1Id, kCtrl2Id, kGateId, kVelocityId, kNoteId })
        sendTargetFloat(id, 0.0f);
}

// Takes the first note until the list is empty. The loop ends because the note is removed from the
// list even when sendNoteOff is muted.
void StepSequencerV2::releaseSounding(bool sendGate)
{
    while (soundingNotes.getCount() > 0) {
        const int note = soundingNotes.getNote(0);
        sendNoteOff(note);
        soundingNotes.noteOff(note);
        if (sendGate)
            sendTargetFloat(kGateId, 0.0f);
    }
}

// Ends a step's notes at its gate end. A joined step keeps its notes so they ring on into the next
// one, and force overrides that when the pattern stops.
void StepSequencerV2::releaseStepNotes(bool force)
{
    // While a recorded key is held, nothing is released on a step it applies to: any step with
    // auto join, else just the step last recorded.
    if (record && recordedKeys.getCount() > 0 && (autoJoin || lastRecordedStep == step))
        return;
    const Step& s = steps[step];
    if (polyMode == kMono) {
        if (!force && (s.on == 0 || s.join != 0 || lastSentNote < 0))
            return;
        if (lastSentNote >= 0)
            sendNoteOff(lastSentNote);
        lastSentNote = -1;
        sendTargetFloat(kGateId, 0.0f);
        return;
    }
    if (force || (s.on != 0 && s.join == 0))
        releaseSounding(true);
}

// The mod-wheel mode chooses the lane that gets the value: 1 and 2 the control lanes, 3 the note
// gate. Other modes write nothing.
void StepSequencerV2::writeModWheel(int at)
{
    const int base = modWheelMode == 1 ? kCtrl1Base : modWheelMode == 2 ? kCtrl2Base : modWheelMode == 3 ? kNoteGateBase : -1;
    if (base >= 0)
        setParameter(base + at, modWheelValue);
}

// Puts the step's intervals in rising order with the lowest in the first slot, so that equal
// chords compare equal slot by slot. A step without a second note has nothing to sort.
void StepSequencerV2::sortStepChord(int at)
{
    Step& s = steps[at];
    if (s.noteB <= kNoNote)
        return;
    int notes[kChordSlots];
    int count = 0;
    notes[count++] = s.noteA;
    for (int n : { s.noteB, s.noteC, s.noteD })
        if (n > kNoNote)
            notes[count++] = n;
    for (int i = 1; i < count; ++i)
        for (int k = i; k > 0 && notes[k - 1] > notes[k]; --k)
            std::swap(notes[k - 1], notes[k]);
    // Written back as parameter values. For 7, 0 and 4 the first slot gets 24 / 48 = 0.5 for the
    // interval 0, the second 29 / 49 for 4, and the unused fourth slot 0, which is "--".
    setParameter(kNoteABase + at, static_cast<float>(notes[0] + kMaxInterval) / (2.0f * kMaxInterval));
    const int slotBases[3] = { kNoteBBase, kNoteCBase, kNoteDBase };
    for (int k = 0; k < 3; ++k) {
        const int n = k + 1 < count ? notes[k + 1] : kNoNote;
        setParameter(slotBases[k] + at, static_cast<float>(n - kNoNote) / 49.0f);
    }
}

// Makes two joined steps hold the same chord, as triggerStep holds notes over a join only when all
// four slots agree.
void StepSequencerV2::matchJoinedChords(int p)
{
    const int q = (p + 1) % numSteps;
    auto countOf = [&](const Step& s) {
        if (s.on == 0)
            return 0;
        int n = 1;
        for (int v : { s.noteB, s.noteC, s.noteD })
            n += v > kNoNote ? 1 : 0;
        return n;
    };
    // The step with more notes is copied over the other; a tie keeps p. A step that is off counts
    // as 0 notes, so it does not overwrite one that plays.
    const int from = countOf(steps[p]) >= countOf(steps[q]) ? p : q;
    const int to = from == p ? q : p;
    for (int base : { kNoteABase, kNoteBBase, kNoteCBase, kNoteDBase })
        setParameter(base + to, values[base + from]);
}

// Called as each step is triggered during recording. Held keys are written into the current step,
// so a long key fills the steps it spans; with the erase key down, the step is switched off and
// its note and velocity go back to the middle.
void StepSequencerV2::recordingWrite()
{
    if (!eraseHeld) {
        const int held = recordedKeys.getCount();
        if (held > 0) {
            setParameter(kStepOnBase + step, 1.0f);
            // recordedKeys holds intervals moved up by kMaxInterval, because a note list takes no
            // negative numbers; this undoes the shift.
            const int interval = recordedKeys.getNote(0) - kMaxInterval;
            if (polyMode == kPolySeq) {
                const int slotBases[3] = { kNoteBBase, kNoteCBase, kNoteDBase };
                setParameter(kNoteABase + step, static_cast<float>(interval + kMaxInterval) / 48.0f);
                for (int k = 0; k < 3; ++k) {
                    const int n = k + 1 < std::min(held, kChordSlots) ? recordedKeys.getNote(k + 1) - kMaxInterval : kNoNote;
                    setParameter(slotBases[k] + step, static_cast<float>(n - kNoNote) / 49.0f);
                }
                sortStepChord(step);
            } else {
                setParameter(kNoteABase + step, static_cast<float>(interval + kMaxInterval) / 48.0f);
            }
            setParameter(kVeloBase + step, lastRecordVelocity);
            setParameter(kJoinBase + step, 0.0f);
            const int prev = step == 0 ? numSteps - 1 : step - 1;
            // A key held over from the previous step shows as the same first note there, and the
            // two steps are joined into one long note. The step where the key was struck is left
            // out, so repeated keys stay separate.
            if (autoJoin && step != lastRecordedStep && steps[prev].on != 0 && steps[prev].noteA == steps[step].noteA) {
                setParameter(kJoinBase + prev, 1.0f);
                if (polyMode == kPolySeq)
                    matchJoinedChords(prev);
            }
        }
        if (modWheelCountdown != 0) {
            lastModWheelStep = step;
            --modWheelCountdown;
            writeModWheel(step);
        }
        // Once playing has moved on from the recorded step, the mark is cleared, and the step
        // sounds normally on later passes.
        if (lastRecordedStep != step)
            lastRecordedStep = -1;
    } else {
        setParameter(kStepOnBase + step, 0.0f);
        setParameter(kNoteABase + step, 0.5f);
        setParameter(kVeloBase + step, 0.5f);
        if (polyMode == kPolySeq) {
            setParameter(kNoteBBase + step, 0.5f);
            setParameter(kNoteCBase + step, 0.5f);
            setParameter(kJoinBase + step, 0.0f);
        }
    }
}

// Starts the current step. Mono plays one note, the Seq mode plays the step's own chord on the
// last key, and the Play mode moves each held key by the step's interval. Afterwards the target
// gets gate, note and velocity. While recording, the step is written first, so what follows plays
// the new content.
void StepSequencerV2::triggerStep()
{
    displayStep = step;
    // Swing is taken over only at the start of a pair; changing it between the two steps would
    // make them add up to more or less than two grid lengths.
    if (step % 2 == 0)
        swingLatched = swing;
    if (record && click && target != nullptr && step % 4 == 0) {
        const float clickData[2] = { step == 0 ? 1.0f : 0.0f, clickVolume };
        target->setData(kClickId, clickData, sizeof(clickData));
    }
    const Step& s = steps[step];
    const int prev = step == 0 ? numSteps - 1 : step - 1;
    triggeredVelocity = 0;
    bool gateClosed = false;
    const bool recordedHeld = record && recordedKeys.getCount() > 0;
    if (polyMode == kMono || (polyMode == kPolyPlay && record)) {
        if (record)
            recordingWrite();
        // The held key was already handed on by handleMidi, so playing the step as well would
        // double it.
        if (recordedHeld && (autoJoin || lastRecordedStep == step))
            return;
        const int interval = noteOfSlot(s.noteA, s.noteMode);
        const int note = correctScale(keyNote + interval);
        if (s.on != 0 && note >= 0 && note <= 127) {
            const int velocity = velocityFor(s.velocity);
            // A joined step with the same note goes on without a new note-on. The key's move is
            // allowed for: with 60 sent and the key up by 2, a step that now gives 62 counts as
            // unchanged.
            if (lastSentNote + transposeDelta != note) {
                lastInterval = interval;
                triggeredVelocity = s.velocity;
                sendNoteOn(note, velocity);
                // The old note ends after the new one starts, so the two overlap. lastSentNote is
                // saved first because it is overwritten in between.
                const int previous = lastSentNote;
                lastSentNote = note;
                if (previous >= 0)
                    sendNoteOff(previous);
            }
        } else if (s.on == 0 && lastSentNote >= 0) {
            sendNoteOff(lastSentNote);
            lastSentNote = -1;
        }
    } else if (polyMode == kPolySeq) {
        if (record)
            recordingWrite();
        if (recordedHeld && (autoJoin || lastRecordedStep == step))
            return;
        const Step& p = steps[prev];
        const bool same = p.noteA == s.noteA && p.noteB == s.noteB && p.noteC == s.noteC && p.noteD == s.noteD;
        // Equal chords across a join ring on with no new notes. When the chords differ, the notes
        // the join held back are released here before the new ones start.
        if (!(p.join != 0 && same)) {
            if (p.join != 0)
                releaseSounding(true);
            if (s.on != 0) {
                const int slots[kChordSlots] = { s.noteA, s.noteB, s.noteC, s.noteD };
                for (int k = 0; k < kChordSlots; ++k) {
                    // The first slot has no empty value, so it plays whenever the step is on.
                    if (k > 0 && slots[k] <= kNoNote)
                        continue;
                    const int interval = noteOfSlot(slots[k], s.noteMode);
                    const int note = correctScale(keyNote + interval);
                    if (note < 0 || note > 127)
                        continue;
                    if (k == 0) {
                        lastInterval = interval;
                        triggeredVelocity = s.velocity;
                    }
                    sendNoteOn(note, velocityFor(s.velocity));
                    soundingNotes.noteOn(note);
                }
            }
        }
        if (s.on == 0) {
            releaseSounding(false);
            sendTargetFloat(kGateId, 0.0f);
            gateClosed = true;
        }
    } else {
        // A join from the previous step keeps its notes ringing, so no new ones are started here.
        // A key pressed meanwhile is first heard at the next step that follows an unjoined one.
        if (s.on != 0 && steps[prev].join == 0) {
            const int interval = noteOfSlot(s.noteA, s.noteMode);
            lastInterval = interval;
            triggeredVelocity = s.velocity;
            for (int k = 0; k < heldKeys.getCount(); ++k) {
                const int note = correctScale(heldKeys.getNote(k) + interval);
                if (note < 0 || note > 127)
                    continue;
                sendNoteOn(note, velocityFor(s.velocity));
                soundingNotes.noteOn(note);
            }
        } else if (s.on == 0) {
            releaseSounding(true);
            sendTargetFloat(kGateId, 0.0f);
            gateClosed = true;
        }
    }
    if (!gateClosed && lastInterval >= 0 && target != nullptr) {
        sendTargetFloat(kGateId, 1.0f);
        sendTargetFloat(kNoteId, static_cast<float>(lastInterval + kMaxInterval) / 48.0f);
        sendTargetFloat(kVelocityId, static_cast<float>(triggeredVelocity) / 127.0f);
    }
    // The key's move applies to one trigger only; by then the note it was compared with has been
    // dealt with.
    transposeDelta = 0;
}

// Handles one due event. Events alternate: with sounding false a step starts, and with sounding
// true it ends and step moves on. State 2, entered when the last key is released, becomes 0 at the
// next event, whichever kind that is.
void StepSequencerV2::advanceEvent()
{
    if (notesOn)
        notesOut = true;
    if (!sounding) {
        if (state == 2) {
            releaseStepNotes(true);
            stopAndReset();
            return;
        }
        triggerStep();
        sounding = true;
        if (ctrl1On)
            sendTargetFloat(kCtrl1Id, steps[step].ctrl1);
        if (ctrl2On)
            sendTargetFloat(kCtrl2Id, steps[step].ctrl2);
        return;
    }
    releaseStepNotes(false);
    sounding = false;
    if (state == 2) {
        state = 0;
        if (notesOut)
            sendAllNotesOff();
    }
    if (!loop && step == numSteps - 1) {
        // Copied first because stopAndReset clears notesOut.
        const bool hanging = notesOut;
        stopAndReset();
        if (hanging)
            sendAllNotesOff();
    } else if (restartPending) {
        // A restart asked for during a step waits until its end, so that step is played out.
        step = 0;
        restartPending = false;
    } else {
        step = (step + 1) % numSteps;
    }
}

// Takes over a usable new tempo and follows the transport's start and stop. A jump of more than a
// quarter beat stops a pattern started by Play or Record; clearing the latches makes the next
// process see a change and, with the switch still on, start it again.
void StepSequencerV2::tempoChanged(std::uint32_t changes, double positionJump)
{
    if (streamInfo != nullptr && std::isfinite(streamInfo->samplesPerBeat) && streamInfo->samplesPerBeat > 0.0) {
        samplesPerBeat = streamInfo->samplesPerBeat;
        beatsPerSample = 1.0 / samplesPerBeat;
    }
    if ((changes & TransportChange::kStarted) != 0)
        transportRunning = true;
    if ((changes & TransportChange::kStopped) != 0)
        transportRunning = false;
    if (std::fabs(positionJump) > kStepSeqTempoJump && state == 1 && (recordLatched || playLatched)) {
        recordLatched = false;
        playLatched = false;
        stopAndReset();
        state = 0;
        sendAllNotesOff();
    }
}

// Brings the part to a stopped state with Play and Record off, then applies the stored values with
// loading set so the preset choice stays.
bool StepSequencerV2::prepare(vqStreamInfo* info)
{
    vqDSP::prepare(info);
    if (streamInfo != nullptr && std::isfinite(streamInfo->samplesPerBeat) && streamInfo->samplesPerBeat > 0.0) {
        samplesPerBeat = streamInfo->samplesPerBeat;
        beatsPerSample = 1.0 / samplesPerBeat;
    }
    resetRequest = false;
    eraseHeld = false;
    // The base class only stores the zeros; the members are cleared by hand below.
    vqDSP::setParameter(kRecord, 0.0f);
    vqDSP::setParameter(kPlay, 0.0f);
    record = false;
    play = false;
    recordLatched = false;
    playLatched = false;
    // Key and velocity that Play or Record use before a key has been pressed.
    baseNote = 48;
    baseVelocity = 100;
    lastRecordVelocity = 1.0f;
    lastRecordedStep = 0;
    modWheelValue = 0.5f;
    modWheelCountdown = 0;
    lastModWheelStep = -1;
    firstModWheel = true;
    stopAndReset();
    loading = true;
    applyStoredValues(numVisible);
    loading = false;
    // Applying the stored values can raise the request again through On or Polyphonic, and the
    // reset has already been done above.
    resetRequest = false;
    return true;
}

// Takes over changes first, in an order that matters: a new target before the values sent to it, a
// loaded pattern before the step is brought into range, and Play and Record before the clock
// starts. Then the block is run in pieces, with the children processed between events, so notes
// and controls take effect at the right sample.
void StepSequencerV2::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags,
                              std::int64_t offset)
{
    takeTarget();
    takeFileAnswer();
    for (int which = 0; which < 2; ++which) {
        if (smoothingChanged[which]) {
            smoothingChanged[which] = false;
            sendTargetFloat(which == 0 ? kSmooth1Id : kSmooth2Id, smoothing[which]);
        }
    }
    if (resetRequest) {
        resetRequest = false;
        stopAndReset();
        sendAllNotesOff();
    }
    if (presetLoadedRequest) {
        presetLoadedRequest = false;
        sendAllNotesOff();
        // A loaded pattern may have fewer steps than the one that was playing, and steps are read
        // by this index.
        step = step % numSteps;
    }
    // Record, like Play below, acts on its change against the latch. Both edges go back to the
    // last key played outside recording, and switching off stops a running pattern.
    if (record != recordLatched) {
        keyNote = baseNote;
        keyVelocity = baseVelocity;
        recordLatched = record;
        if (!record && state == 1) {
            if (notesOut)
                sendAllNotesOff();
            stopAndReset();
            state = 0;
        }
    }
    if (play != playLatched) {
        keyNote = baseNote;
        keyVelocity = baseVelocity;
        playLatched = play;
        if (!play && state == 1) {
            if (notesOut)
                sendAllNotesOff();
            stopAndReset();
            state = 0;
        }
    }
    // Play and Record run the pattern without a key. This also starts it again after a reset or a
    // song jump, as the state is then no longer 1.
    if ((recordLatched || playLatched) && on && state != 1) {
        modWheelCountdown = 0;
        lastModWheelStep = -1;
        firstModWheel = true;
        state = 1;
        startClock();
    }
    latchedSyncMode = syncMode;
    blockPosition = ownPosition;
    blockOffset = offset;
    if (numFrames <= 0)
        return;
    // Switched off or stopped, the children get the whole block in one piece; own position still
    // moves on.
    if (!on || state < 1) {
        Z5MidiPart::process(in, out, numFrames, flags, offset);
        ownPosition += static_cast<double>(numFrames) * beatsPerSample;
        return;
    }
    const bool synced = latchedSyncMode >= 2 && streamInfo != nullptr;
    // The parts below run piece by piece between events; the stream's position moves over each
    // piece so they see the song where their piece starts.
    const double songStart = streamInfo != nullptr ? streamInfo->songPosition : 0.0;
    const double ownStart = ownPosition;
    double running = songStart;
    std::int64_t done = 0;
    for (;;) {
        // samplesToEvent counts from the start of the block, as done does, so a piece ends at the
        // event or at the block's end.
        const std::int64_t end = std::min<std::int64_t>(numFrames, std::max<std::int32_t>(samplesToEvent, 0));
        if (end > done) {
            Z5MidiPart::process(in, out, end - done, flags, offset + done);
            const double elapsed = static_cast<double>(end - done) * beatsPerSample;
            if (streamInfo != nullptr) {
                running += elapsed;
                streamInfo->songPosition = running;
            }
            if (!synced)
                ownPosition += elapsed;
            done = end;
        }
        if (samplesToEvent >= numFrames || state == 0)
            break;
        advanceEvent();
        const std::int32_t next = samplesToNextEvent(false);
        // The new distance counts from the event, so done is added. In a block of 512 with an
        // event at 100, a distance of 300 gives 400, another event in this block; 500 gives 600,
        // which lies beyond it.
        samplesToEvent = next >= kStoppedCountdown ? kStoppedCountdown : next + static_cast<std::int32_t>(done);
    }
    if (done < numFrames)
        Z5MidiPart::process(in, out, numFrames - done, flags, offset + done);
    // The stream record is shared, so the position moved for the pieces is put back.
    if (streamInfo != nullptr)
        streamInfo->songPosition = songStart;
    // Worked out again from the block's start, so rounding in the pieces does not add up.
    ownPosition = ownStart + static_cast<double>(numFrames) * beatsPerSample;
    // Makes the countdown relative to the next block: 600 after 512 frames leaves 88. The stopped
    // value is left as it is, or it would run down into an event.
    if (samplesToEvent < kStoppedCountdown)
        samplesToEvent -= static_cast<std::int32_t>(numFrames);
}

// ---- Keys ----

void StepSequencerV2::recordKey(bool down, int note, int velocity)
{
    if (note == eraseNote) {
        eraseHeld = down;
        return;
    }
    // Recorded intervals are relative to the last key played before recording; keys struck during
    // recording do not change baseNote.
    const int interval = note - baseNote;
    if (!down) {
        lastRecordedStep = -1;
        eraseHeld = false;
        if (std::abs(interval) <= kMaxInterval)
            recordedKeys.noteOff(interval + kMaxInterval);
        return;
    }
    if (std::abs(interval) > kMaxInterval)
        return;
    const double x = position() / gridBeats;
    if (!std::isfinite(x))
        return;
    const double whole = std::floor(x);
    // Rounds to the nearest step, so a key struck a little early lands on the step it was meant
    // for. With 16 steps, 3.6 gives step 4 and 15.7 gives 16, which wraps to 0.
    int at = static_cast<int>(std::fmod(x - whole > 0.5 ? whole + 1.0 : whole, static_cast<double>(numSteps)));
    if (at < 0)
        at += numSteps;
    const float velo = static_cast<float>(velocity) / 127.0f;
    if (polyMode == kPolySeq) {
        if (recordedKeys.getCount() >= kChordSlots)
            return;
        const bool first = recordedKeys.getCount() == 0;
        recordedKeys.noteOn(interval + kMaxInterval);
        lastRecordedStep = at;
        setParameter(kStepOnBase + at, 1.0f);
        if (first) {
            setParameter(kNoteABase + at, static_cast<float>(interval + kMaxInterval) / 48.0f);
        } else {
            Step& s = steps[at];
            // Later keys of a chord go to the first empty slot; when none is left, the last slot
            // is replaced.
            const int slotBase = s.noteB <= kNoNote ? kNoteBBase : s.noteC <= kNoNote ? kNoteCBase : kNoteDBase;
            setParameter(slotBase + at, static_cast<float>(interval - kNoNote) / 49.0f);
        }
        setParameter(kVeloBase + at, velo);
        lastRecordVelocity = velo;
        sortStepChord(at);
    } else {
        // Outside the Seq mode one key is held at a time for recordingWrite, though each further
        // key still writes its own step below.
        if (recordedKeys.getCount() == 0)
            recordedKeys.noteOn(interval + kMaxInterval);
        lastRecordedStep = at;
        setParameter(kStepOnBase + at, 1.0f);
        setParameter(kNoteABase + at, static_cast<float>(interval + kMaxInterval) / 48.0f);
        setParameter(kVeloBase + at, velo);
        lastRecordVelocity = velo;
    }
    // The wheel is written at most once per step here, as recordingWrite may have done this step
    // already.
    if (modWheelCountdown != 0 && at != lastModWheelStep) {
        lastModWheelStep = at;
        --modWheelCountdown;
        writeModWheel(at);
    }
}

// Sorts a three-byte message into note-on, note-off and controller. Switched off, notes pass
// straight on; while recording they are both handed on and written into the pattern. Otherwise
// keys choose the note the pattern is played from, and are passed on only when notesOn is false.
// Messages not dealt with here go to the base class, and the answer is always true.
bool StepSequencerV2::handleMidi(const std::uint8_t* message)
{
    if (message == nullptr)
        return true;
    const int high = message[0] & 0xF0;
    const int key = message[1] & 0x7F;
    const int velocity = message[2] & 0x7F;
    // Notes come either with the plain MIDI status or with the host's own event code. A note-on
    // with velocity 0 is a note-off.
    const bool noteOn = (high == MidiEventCode::kNoteOn || high == 0x90) && velocity != 0;
    const bool noteOff = high == 0x80 || high == MidiEventCode::kNoteOff
        || ((high == MidiEventCode::kNoteOn || high == 0x90) && velocity == 0);
    const bool controller = high == 0xB0 || high == MidiEventCode::kController;
    if (!on && (noteOn || noteOff)) {
        Z5MidiPart::handleMidi(message);
        return true;
    }
    if (noteOn) {
        if (record) {
            if (key != eraseNote)
                Z5MidiPart::handleMidi(message);
            recordKey(true, key, velocity);
            return true;
        }
        // The restart key is a command, so it is kept out of the key lists and does not change the
        // base note.
        if (key != restartNote) {
            baseNote = key;
            baseVelocity = velocity;
            heldKeys.noteOn(key);
            Z5MidiEvent held;
            held.code = MidiEventCode::kNoteOn;
            held.data1 = static_cast<std::uint8_t>(key);
            held.data2 = static_cast<std::uint8_t>(velocity);
            priority.noteOn(held);
        }
        // In the Note-On grid each key plays the current step itself, and its release moves the
        // pattern on. A step that is off makes no sound but still uses up the key, because
        // sounding is set either way.
        if (gridIsNoteOn) {
            sendTargetByte(kLegatoId, 0);
            if (key == restartNote) {
                if (sounding)
                    restartPending = true;
                else
                    step = 0;
            } else {
                keyNote = key;
                keyVelocity = velocity;
                if (steps[step % numSteps].on != 0) {
                    step %= numSteps;
                    if (notesOn)
                        notesOut = true;
                    triggerStep();
                    if (ctrl1On)
                        sendTargetFloat(kCtrl1Id, steps[step].ctrl1);
                    if (ctrl2On)
                        sendTargetFloat(kCtrl2Id, steps[step].ctrl2);
                }
                sounding = true;
            }
        } else if (state == 2) {
            sendTargetByte(kLegatoId, 0);
            if (key != restartNote) {
                // A key struck while the last step is finishing goes back to running without
                // restarting the clock, so the pattern keeps its place.
                state = 1;
                keyNote = key;
                keyVelocity = velocity;
            }
        } else if (state == 0) {
            sendTargetByte(kLegatoId, 0);
            if (key != restartNote) {
                keyNote = key;
                keyVelocity = velocity;
                state = 1;
                restartPending = false;
                latchedSyncMode = syncMode;
                // startClock chooses the first step and its time, so the note itself comes from
                // process and not from here.
                startClock();
            }
        } else if (key == restartNote) {
            if (sounding)
                restartPending = true;
            else
                step = 0;
            sendTargetByte(kLegatoId, 0);
        } else {
            // A new key while running moves the pattern; the change is kept for triggerStep, which
            // compares it with the note still sounding.
            transposeDelta = key - keyNote;
            keyNote = key;
            keyVelocity = velocity;
            // The retriggering mode begins again at step 0 with each key. The countdown of 0 makes
            // the first step due at the start of the next block, and the sounding note is ended
            // first.
            if (syncMode == kSyncOffRetrigger) {
                sendTargetByte(kLegatoId, 0);
                step = 0;
                samplesToEvent = 0;
                ownPosition = 0.0;
                if (sounding) {
                    sendNoteOff(lastSentNote);
                    lastSentNote = -1;
                    sounding = false;
                }
            } else {
                sendTargetByte(kLegatoId, 1);
            }
        }
        if (!notesOn)
            Z5MidiPart::handleMidi(message);
        return true;
    }
    if (noteOff) {
        if (record) {
            if (key == eraseNote) {
                eraseHeld = false;
            } else {
                Z5MidiPart::handleMidi(message);
                recordKey(false, key, 0);
            }
            return true;
        }
        // With Play on, the pattern runs without keys, so a release must not stop it.
        if (playLatched && notesOn)
            return true;
        if (!notesOn)
            Z5MidiPart::handleMidi(message);
        if (key == restartNote)
            return true;
        heldKeys.noteOffWithPedal(key, sustain);
        // The list answers with the key that takes over, or null when none is left; the pattern
        // then goes on from that key.
        const Z5MidiEvent* now = priority.noteOff(key);
        if (!gridIsNoteOn && state == 1) {
            if (now == nullptr && !sustain && heldKeys.getCount() == 0) {
                // Not stopped at once: process lets the current step reach its next event, and
                // advanceEvent then stops the pattern.
                state = 2;
            } else if (now != nullptr) {
                keyNote = now->data1;
                keyVelocity = now->data2;
                if (syncMode == kSyncOffRetrigger) {
                    step = 0;
                    samplesToEvent = 0;
                    ownPosition = 0.0;
                    if (sounding) {
                        sendNoteOff(lastSentNote);
                        lastSentNote = -1;
                        sounding = false;
                    }
                }
            }
        } else if (gridIsNoteOn && sounding) {
            releaseStepNotes(true);
            sounding = false;
            if (restartPending) {
                step = 0;
                restartPending = false;
            } else {
                int at = step % numSteps;
                // A joined chain counts as one key press: if steps 2 and 3 are joined and 4 is
                // not, a release at 2 moves on to 5. The counter ends the search when all steps
                // are joined.
                for (int k = 0; k < numSteps && steps[at].join != 0; ++k)
                    at = (at + 1) % numSteps;
                step = (at + 1) % numSteps;
            }
        }
        return true;
    }
    if (controller) {
        const int number = key;
        if (number == kStepSeqModWheel && record && modWheelMode != 0) {
            if (modWheelCountdown == 0) {
                // The first wheel movement of a recording is written for a whole pass of the
                // pattern, later ones for one step each, so an unmoved wheel does not overwrite
                // the lane again.
                modWheelCountdown = firstModWheel ? numSteps : 1;
                firstModWheel = false;
            }
            modWheelValue = static_cast<float>(velocity) / 127.0f;
            return true;
        }
        if (number == kStepSeqSustain) {
            sustain = velocity >= 64;
            if (!sustain) {
                heldKeys.sustainPedal(velocity);
                // Releasing the pedal lets go of the keys it held. If none is left, the pattern
                // stops at once, without finishing its step.
                if (heldKeys.getCount() == 0 && state == 1) {
                    stopAndReset();
                    sendAllNotesOff();
                }
            }
            // While the sequencer makes the notes, the pedal acts on its key list only; passing it
            // on would sustain the pattern's own notes.
            if (!(on && notesOn))
                Z5MidiPart::handleMidi(message);
            return true;
        }
    }
    Z5MidiPart::handleMidi(message);
    return true;
}

} // namespace Ysk::Z5M
