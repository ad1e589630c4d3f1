/*
 * Fills the parameter table of the granular synth, one record per row number, and holds the beat
 * divisions used for synced grain intervals. buildGranularTable clears the table, writes the
 * individually listed rows, then generates the repeated ones for envelopes, LFOs, random sources
 * and modulation slots. The list of modulation targets is made from the names in the first rows,
 * so it comes last, and all tables share it through one global pointer. targetList builds a
 * temporary table if that pointer is still null.
 */
#include "dsp/instruments/granular/GranularParameters.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

namespace Ysk::Z5M::Granular {

namespace {

// In rising order, from one cycle in eight beats to eight cycles in one. GrainEngine divides by an
// entry, so none may be zero; a list shorter than kDivisionSteps would be padded with zeros and
// still compile.
constexpr float kGranularCyclesPerBeat[kDivisionSteps] = {
    1.0f / 8.0f, 1.0f / 7.0f, 1.0f / 6.0f, 1.0f / 5.0f, 1.0f / 4.0f, 1.0f / 3.0f,
    3.0f / 8.0f, 1.0f / 2.0f, 2.0f / 3.0f, 3.0f / 4.0f, 1.0f, 4.0f / 3.0f,
    3.0f / 2.0f, 2.0f, 8.0f / 3.0f, 3.0f, 4.0f, 8.0f,
};

// One individually listed parameter. row decides where it lands, so the listing order is free, but
// of two entries with the same row only the later survives.
struct GranularFixedRow {
    int row;
    const char* id;
    const char* name;
    const vqParameterType* type;
    std::uint32_t group;
    float defaultValue;
};

constexpr float kGranularBendDefault = 2.0f / 12.0f;

// Replaces the whole record, so a field set separately has to be set after this call. The row
// number is also stored in the record and thus matches its position.
void granularSetRow(vqParameterInfo* rows, int row, const char* id, const char* name, const vqParameterType* type,
                    const char* help, std::uint32_t group, float defaultValue)
{
    rows[row] = vqParameterInfo{id, name, type, help, static_cast<std::uint32_t>(row), group, defaultValue, 0};
}

// The flag lets a single caller build the target list, and the pointer hands it to everyone else.
// The pointer changes once, from null to the finished list.
std::once_flag gGranularTargetsOnce;
std::atomic<const vqParameterTypeString*> gGranularTargets{nullptr};

} // namespace

const GranularTypes& GranularTypes::get()
{
    // A function-local static is built on first use, once even if threads race for it, and keeps
    // its address, so table rows can point at its members.
    static const GranularTypes types;
    return types;
}

// Steps outside the table take the nearest end: -1 gives 1/8 and kDivisionSteps gives 8.
float cyclesPerBeat(int divisionStep)
{
    if (divisionStep < 0)
        divisionStep = 0;
    if (divisionStep >= kDivisionSteps)
        divisionStep = kDivisionSteps - 1;
    return kGranularCyclesPerBeat[divisionStep];
}

void buildGranularTable(ParameterNameStore& store, vqParameterInfo* rows)
{
    const GranularTypes& t = GranularTypes::get();
    // Rows that nothing below writes stay zero. The caller must provide room for kParameterCount
    // records.
    std::memset(rows, 0, sizeof(vqParameterInfo) * kParameterCount);
    // Defaults are control positions from 0 to 1, not plain units. For grain transpose, tune, skew
    // and slope 0.5 is the neutral middle, which GrainEngine turns into 0 semitones or an unbent
    // spread curve.
    const GranularFixedRow fixed[] = {
        {kGlideTime, "GlideTime", "Glide Time", &t.glide, Group::kGlobal, 0.0f},
        {kGrainInterval, "GrainInterval", "Grain Interval", &t.interval, Group::kGrains, 0.5f},
        {kGrainLength, "GrainLength", "Grain Length", &t.length, Group::kGrains, 0.75f},
        {kGrainPosition, "GrainPosition", "Grain Position", &t.percent, Group::kGrains, 0.1f},
        {kGrainSpread, "GrainSpread", "Grain Spread", &t.percent, Group::kGrains, 0.1f},
        {kGrainSpreadSkew, "GrainSpreadSkew", "Grain Spread Skew", &t.biPercent, Group::kGrains, 0.5f},
        {kGrainSpreadSlope, "GrainSpreadSlope", "Grain Spread Slope", &t.biPercent, Group::kGrains, 0.5f},
        {kGrainStereoSpread, "GrainStereoSpread", "Grain Stereo Spread", &t.percent, Group::kGrains, 0.5f},
        {kReverseProbability, "ReverseProbability", "Grain Reverse %", &t.percent, Group::kGrains, 0.0f},
        {kGrainTranspose, "GrainTranspose", "Grain Transpose", &t.semis24, Group::kGrains, 0.5f},
        {kGrainTune, "GrainTune", "Grain Tune", &t.biPercent, Group::kGrains, 0.5f},
        {kGrainLevel, "GrainLevel", "Grain Level", &t.percent, Group::kGrains, 1.0f},
        {kPositionStart, "PositionStart", "Position Start", &t.percent, Group::kGrains, 0.0f},
        {kPositionEnd, "PositionEnd", "Position End", &t.percent, Group::kGrains, 1.0f},
        {kVaLevel, "VaLevel", "VA Level", &t.percent, Group::kVa, 0.25f},
        {kVaShape, "VaShape", "VA Shape", &t.percent, Group::kVa, 0.0f},
        {kNoiseLevel, "NoiseLevel", "Noise Level", &t.percent, Group::kNoise, 0.0f},
        {kFilterCutoff, "FilterCutoff", "Cutoff", &t.cutoff, Group::kFilter, 0.5f},
        {kFilterResonance, "FilterResonance", "Resonance", &t.percent, Group::kFilter, 0.5f},
        {kFilterMode, "FilterMode", "Filter Mode", &t.percent, Group::kFilter, 0.0f},
        {kGlideMode, "GlideMode", "Glide Mode", &t.glideMode, Group::kGlobal, 0.0f},
        {kOutputVolume, "OutputVolume", "Volume", &t.percent, Group::kGlobal, 0.5f},
        {kPolyphony, "Polyphony", "Polyphony", &t.polyphony, Group::kGlobal, 0.5f},
        {kSampleFile, "SampleFile", "Sample", &t.emptySamples, Group::kSample, 0.0f},
        {kSampleBaseNote, "SampleBaseNote", "Sample Base Note", &t.notes, Group::kSample, 0.0f},
        {kSampleTranspose, "SampleTranspose", "Sample Transpose", &t.semis36, Group::kSample, 0.5f},
        {kSampleFineTune, "SampleFineTune", "Sample Fine Tune", &t.biPercent, Group::kSample, 0.5f},
        {kSampleNormalize, "SampleNormalize", "Normalize", &t.onOff, Group::kSample, 1.0f},
        {kSamplePlaybackMode, "SamplePlaybackMode", "Sample Playback Mode", &t.playbackMode, Group::kSample, 0.0f},
        {kModWheel, "ModWheelParameter", "ModWheel", &t.percent, Group::kControllers, 0.0f},
        {kBendUpRange, "PitchBendUpRange", "Pitch Bend Up", &t.bendRange, Group::kControllers, kGranularBendDefault},
        {kBendDownRange, "PitchBendDownRange", "Pitch Bend Down", &t.bendRange, Group::kControllers,
         kGranularBendDefault},
        {kGrainLag, "GrainLag", "Grain Position Lag", &t.percent, Group::kGrains, 0.1f},
        {kGrainShapeAttack, "GrainShapeAttack", "Grain Envelope Attack", &t.percent, Group::kGrains, 0.1f},
        {kGrainShapeDecay, "GrainShapeDecay", "Grain Envelope Decay", &t.percent, Group::kGrains, 0.1f},
        {kGrainShapeCurve, "GrainShapeCurve", "Grain Envelope Curve", &t.percent, Group::kGrains, 0.0f},
        {kSteadyState, "SteadyStateTriggerMode", "Initial Triggering", &t.trigger, Group::kGrains, 0.0f},
        {kVaOperation, "VaOperation", "VA Mode", &t.vaMode, Group::kVa, 0.0f},
        {kVaTranspose, "VaTranspose", "VA Transpose", &t.semis36, Group::kVa, 0.5f},
        {kVaFineTune, "VaFineTune", "VA Fine Tune", &t.biPercent, Group::kVa, 0.5f},
        {kNoiseColor, "NoiseColor", "Noise Color", &t.noise, Group::kNoise, 0.0f},
        {kGrainSync, "GrainIntervalSync", "Grain Sync", &t.onOff, Group::kGrains, 0.0f},
    };
    for (const GranularFixedRow& f : fixed)
        granularSetRow(rows, f.row, f.id, f.name, f.type, nullptr, f.group, f.defaultValue);
    // Has to follow the loop, which writes a null help text for this row.
    rows[kSampleFile].help = "";

    // Generated rows take their row number as id, so row 95 gets the text 95. Moving such a row
    // changes its id, while the rows listed above have theirs written out.
    auto id = [&store](int row) { return storeParameterName(store, std::to_string(row).c_str()); };

    const vqParameterType* envTimes[] = {&t.envDelay, &t.envAttack, &t.envDecay, &t.envRelease};
    for (int e = 0; e < kEnvelopes; ++e) {
        const int n = e + 1;
        // Relies on the envelope groups being numbered consecutively; the LFO, random and slot
        // groups below are computed the same way.
        const std::uint32_t group = Group::kEnvelope1 + static_cast<std::uint32_t>(e);
        struct Member {
            int offset;
            const char* prefix;
            const vqParameterType* type;
            float defaultValue;
        };
        // The first envelope has a mode list of its own; the other settings are alike for each
        // envelope. Every entry carries its offset, so the order here is free.
        const Member members[] = {
            {kEnvMode, "Mode", e == 0 ? &t.env1Mode : &t.envMode, 0.0f},
            {kEnvSync, "Tempo Sync", &t.envSync, 0.0f},
            {kEnvDelay, "Delay", envTimes[0], 0.0f},
            {kEnvAttack, "Attack", envTimes[1], 0.1f},
            {kEnvDecay, "Decay", envTimes[2], 0.5f},
            {kEnvSustain, "Sustain", &t.percent, 1.0f},
            {kEnvRelease, "Release", envTimes[3], 0.25f},
            {kEnvAttackCurve, "Attack Curve", &t.percent, 0.5f},
            {kEnvDecayCurve, "Decay Curve", &t.percent, 0.5f},
            {kEnvReleaseCurve, "Release Curve", &t.percent, 0.5f},
        };
        for (const Member& m : members) {
            const int row = envelopeRow(e, m.offset);
            granularSetRow(rows, row, id(row), storeNumberedParameterName(store, m.prefix, n), m.type, nullptr,
                           group, m.defaultValue);
        }
    }
    for (int k = 0; k < kLfos; ++k) {
        const int n = k + 1;
        const std::uint32_t group = Group::kLfo1 + static_cast<std::uint32_t>(k);
        // prefixes and types are matched by position, and m is also the offset passed to lfoRow. A
        // new member needs an entry at the same place in both arrays, and kLfoStride must not
        // exceed their length.
        const char* prefixes[] = {"Shape", "Speed", "Delay", "Ramp", "Steps"};
        const vqParameterType* types[] = {&t.lfoShape, &t.lfoRate, &t.lfoTime, &t.lfoTime, &t.stepCount};
        for (int m = 0; m < kLfoStride; ++m) {
            const int row = lfoRow(k, m);
            granularSetRow(rows, row, id(row), storeNumberedParameterName(store, prefixes[m], n), types[m], "",
                           group, 0.0f);
        }
        const int sync = lfoSwitchRow(k, kLfoSync);
        granularSetRow(rows, sync, id(sync), storeNumberedParameterName(store, "Sync", n), &t.onOff, "", group, 0.0f);
        const int oneShot = lfoSwitchRow(k, kLfoOneShot);
        granularSetRow(rows, oneShot, id(oneShot), storeNumberedParameterName(store, "One-Shot", n), &t.onOff, "",
                       group, 0.0f);
        for (int s = 0; s < kLfoSteps; ++s) {
            // Step rows follow one another from kLfoStepValue; s counts from 0 while the name
            // counts from 1.
            const int row = lfoSwitchRow(k, kLfoStepValue + s);
            granularSetRow(rows, row, id(row), storeNumberedInfixName(store, "Lfo", n, " Step", s + 1), &t.stepValue,
                           "", group, 0.5f);
        }
    }
    for (int r = 0; r < kRandomSources; ++r) {
        const int n = r + 1;
        const std::uint32_t group = Group::kRandom1 + static_cast<std::uint32_t>(r);
        const int skew = kRandomSkewFirst + r;
        granularSetRow(rows, skew, id(skew), storeNumberedSuffixName(store, "Random", n, " Skew"), &t.biPercent, "",
                       group, 0.5f);
        // Each source owns two neighbouring mode rows: source 0 uses offsets 0 and 1, source 1
        // uses 2 and 3. Skew takes one row per source, in a range of its own.
        const int boolean = kRandomModeFirst + 2 * r;
        granularSetRow(rows, boolean, id(boolean), storeNumberedSuffixName(store, "Random", n, " Boolean Mode"),
                       &t.onOff, "", group, 0.0f);
        const int noteOn = boolean + 1;
        granularSetRow(rows, noteOn, id(noteOn), storeNumberedSuffixName(store, "Random", n, " Note-on Mode"),
                       &t.onOff, "", group, 0.0f);
    }
    for (int m = 0; m < kSlots; ++m) {
        const int n = m + 1;
        const std::uint32_t group = Group::kSlot1 + static_cast<std::uint32_t>(m);
        const int amount = kSlotAmountFirst + m;
        granularSetRow(rows, amount, id(amount), storeNumberedParameterName(store, "Modulation Amount", n),
                       &t.percent, "", group, 1.0f);
        // Min 0 and Max 1 leave a source unchanged, as the matrix computes min + x × (max - min).
        struct Member {
            int offset;
            const char* prefix;
            const vqParameterType* type;
            float defaultValue;
        };
        // The target list is filled below, once the names of rows 0..71 exist.
        const Member members[] = {
            {kSlotScale, "Scale", &t.scale, 0.0f},       {kSlotSource, "Source", &t.sources, 0.0f},
            {kSlotTarget, "Target", nullptr, 0.0f},      {kSlotEnabled, "Enabled", &t.onOff, 0.0f},
            {kSlotMin, "Min", &t.percent, 0.0f},         {kSlotMax, "Max", &t.percent, 1.0f},
            {kSlotPolarity, "Type", &t.polarity, 0.0f},
        };
        for (const Member& mm : members) {
            const int row = slotRow(m, mm.offset);
            granularSetRow(rows, row, id(row), storeNumberedParameterName(store, mm.prefix, n), mm.type, "", group,
                           mm.defaultValue);
        }
    }
    // Runs once per process on the first caller's rows, and a thread arriving meanwhile waits for
    // it to finish. Later tables can share the result because they carry the same names.
    std::call_once(gGranularTargetsOnce, [rows] {
        std::string joined;
        // Names are joined in row order, so an entry's place in the list equals its row number.
        // Each of these rows must have its name by now.
        for (int r = 0; r < kTargetCount; ++r) {
            if (r > 0)
                joined += vqParameterTypeString::kSeparator;
            joined += rows[r].name;
        }
        // Static, so the list outlives this call and the stored pointer stays valid.
        static const vqParameterTypeString targets(joined.c_str(), -1);
        gGranularTargets.store(&targets);
    });
    // Stays outside the one-time block, since every table has its own target rows to fill in;
    // their type is null until here.
    for (int m = 0; m < kSlots; ++m)
        rows[slotRow(m, kSlotTarget)].type = gGranularTargets.load();
}

const vqParameterTypeString& targetList()
{
    if (gGranularTargets.load() == nullptr) {
        // This table is built only to get the shared list made; the store and rows are dropped at
        // the end of the block.
        ParameterNameStore store;
        vqParameterInfo rows[kParameterCount];
        buildGranularTable(store, rows);
    }
    // Not null by now: buildGranularTable returns only after the list has been stored, whichever
    // thread stored it.
    return *gGranularTargets.load();
}

} // namespace Ysk::Z5M::Granular
