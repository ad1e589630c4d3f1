/*
 * Fills the FM6 parameter table row by row and builds, once per process, the shared parameter
 * types those rows point to. The matrix target list is made of the rows' own display names, so
 * fm6ParameterTypes first fills a throwaway table from draft types, joins the names and then
 * builds the final types. buildFm6ParameterTable runs the same fill with the finished types. Rows
 * hold plain pointers to types and names, so the types, the name store and an attack list passed
 * in have to outlive the table.
 */
#include "dsp/instruments/fm6/Fm6ParameterTable.h"

#include "dsp/instruments/fm6/Fm6EffectKinds.h"

#include <memory>
#include <mutex>
#include <string>

namespace Ysk::Z5M::FM6 {

namespace {

constexpr float kFm6RatioOne = 0.015625f; // ratio 1.0 of 0..64
constexpr const char* kFm6PlaceholderText = "--";
constexpr const char* kFm6StretchHelp = "%";

// Writes rows into a table; a row without a literal id gets its row number as id.
class Fm6RowWriter {
public:
    Fm6RowWriter(ParameterNameStore& store, vqParameterInfo* table) : table(table), store(store) {}

    // Overwrites the fields of row r, so anything special, such as a help text, has to be set
    // afterwards. r is not checked and must lie inside the table. Literal ids and names are stored
    // as pointers, while the text from to_string dies with its statement, which is why the id is
    // the pointer the store returns. A row without a literal id changes its id when its number
    // changes.
    void row(int r, const char* id, const char* name, const vqParameterType* type, unsigned hint, float value)
    {
        vqParameterInfo& info = table[r];
        info.id = id != nullptr ? id : storeParameterName(store, std::to_string(r).c_str());
        info.name = name;
        info.type = type;
        info.help = "";
        info.index = static_cast<std::uint32_t>(r);
        info.hint = hint;
        info.defaultValue = value;
        info.flags = 0;
    }
    const char* numbered(const char* prefix, int number) { return storeNumberedParameterName(store, prefix, number); }
    const char* pair(const char* prefix, int first, int second)
    {
        return storeNumberedPairName(store, prefix, first, second);
    }
    const char* suffixed(const char* prefix, int number, const char* suffix)
    {
        return storeNumberedSuffixName(store, prefix, number, suffix);
    }

    // Public because the placeholder rows and the stretch row's help are written past row().
    vqParameterInfo* table;

private:
    ParameterNameStore& store;
};

struct Fm6NamedRow {
    const char* suffix;
    float value;
};

// The defaults here and in the other fill functions are positions in 0..1, which the row's type
// turns into a real value; 0.5 is thus the middle of the pan range and not a pan of 0.5.
void fillFm6GlobalRows(Fm6RowWriter& w, const Fm6ParameterTypes& t)
{
    using namespace Fm6Row;
    const unsigned g = Fm6Group::kGlobal;
    w.row(kMasterLevel, "MasterLevel", "Global Level", &t.level, g, 0.25f);
    w.row(kMasterTranspose, "MasterTranspose", "Transpose", &t.semitones, g, 0.5f);
    w.row(kMasterTune, "MasterTune", "Tune", &t.cents, g, 0.5f);
    w.row(kMasterPan, "MasterPan", "Global Pan", &t.pan, g, 0.5f);
    static const char* const kFm6BusPanIds[] = {"Bus1Pan", "Bus2Pan", "Bus3Pan"};
    static const char* const kFm6BusPanNames[] = {"Bus1 Pan", "Bus2 Pan", "Bus3 Pan"};
    for (int bus = 0; bus < 3; ++bus)
        w.row(kBusPan + bus, kFm6BusPanIds[bus], kFm6BusPanNames[bus], &t.pan, g, 0.5f);
    w.row(kFmScaling, "FmScaling", "FM Scaling", &t.percent, g, 0.5f);
    // Rows count from 0 and the shown numbers from 1, so row kMacro carries the name for macro 1.
    // The null id makes the row number the id.
    for (int m = 0; m < 8; ++m)
        w.row(kMacro + m, nullptr, w.numbered("Macro ", m + 1), &t.percent, g, 0.0f);

    w.row(kFilter1Cutoff, "Filter1Cutoff", "Cutoff1", &t.cutoff, Fm6Group::kFilter1, 1.0f);
    w.row(kFilter1Resonance, "Filter1Resonance", "Res1", &t.resonance, Fm6Group::kFilter1, 0.0f);
    w.row(kFilter1Drive, "Filter1Drive", "Drive1", &t.percent, Fm6Group::kFilter1, 0.0f);
    w.row(kFilter2Cutoff, "Filter2Cutoff", "Cutoff2", &t.cutoff, Fm6Group::kFilter2, 1.0f);
    w.row(kFilter2Resonance, "Filter2Resonance", "Res2", &t.resonance, Fm6Group::kFilter2, 0.0f);
    w.row(kFilter2Drive, "Filter2Drive", "Drive2", &t.percent, Fm6Group::kFilter2, 0.0f);
}

void fillFm6OperatorRows(Fm6RowWriter& w, const Fm6ParameterTypes& t)
{
    using namespace Fm6Row;
    for (int k = 1; k <= kFm6Operators; ++k) {
        // Operators occupy equal blocks of kOperatorRows rows: operator 3 starts 2 × kOperatorRows
        // after the first. The group hint steps by one per operator in the same way, so the
        // operator groups have to be consecutive numbers.
        const int b = kOperator + kOperatorRows * (k - 1);
        const unsigned g = Fm6Group::kOperator + static_cast<unsigned>(k - 1);
        w.row(b + kOpRatio, nullptr, w.numbered("Ratio", k), &t.ratio, g, kFm6RatioOne);
        w.row(b + kOpOffset, nullptr, w.numbered("Offset", k), &t.offset, g, 0.5f);
        w.row(b + kOpPulseWidth, nullptr, w.numbered("PW", k), &t.percent, g, 0.0f);
        w.row(b + kOpFormant, nullptr, w.numbered("Formant", k), &t.formant, g, 0.0f);
        w.row(b + kOpLevel, nullptr, w.numbered("Level", k), &t.percent, g, 1.0f);
        // Three neighbouring rows, one per bus. By default an operator goes to bus 1 in full and
        // to the other two not at all.
        w.row(b + kOpMix, nullptr, w.numbered("Mix1-", k), &t.percent, g, 1.0f);
        w.row(b + kOpMix + 1, nullptr, w.numbered("Mix2-", k), &t.percent, g, 0.0f);
        w.row(b + kOpMix + 2, nullptr, w.numbered("Mix3-", k), &t.percent, g, 0.0f);
        // One row per source operator, the operator itself included. The name is built from the
        // receiving operator first and the source second.
        for (int source = 1; source <= kFm6Operators; ++source)
            w.row(b + kOpFm + source - 1, nullptr, w.pair("FM", k, source), &t.biPercent, g, 0.5f);
        w.row(b + kOpFmShaping, nullptr, w.numbered("FM Shaping-", k), &t.percent, g, 0.0f);
        w.row(b + kOpFmFiltering, nullptr, w.numbered("FM Filtering-", k), &t.percent, g, 0.5f);
    }
}

void fillFm6ModulationSourceRows(Fm6RowWriter& w, const Fm6ParameterTypes& t)
{
    using namespace Fm6Row;
    for (int j = 1; j <= kFm6Lfos; ++j) {
        // LFOs are laid out in blocks like the operators but share one group. Their type, sync and
        // global switches lie in a separate range starting at kLfoSwitches, which
        // fillFm6SampleAndMatrixRows fills.
        const int b = kLfo + kLfoRows * (j - 1);
        const unsigned g = Fm6Group::kLfos;
        w.row(b + kLfoSpeed, nullptr, w.suffixed("LFO", j, " Speed"), &t.lfoSpeed, g, 0.5f);
        w.row(b + kLfoPhase, nullptr, w.suffixed("LFO", j, " Phase"), &t.percent, g, 0.0f);
        w.row(b + kLfoLevel, nullptr, w.suffixed("LFO", j, " Level"), &t.percent, g, 1.0f);
        w.row(b + kLfoDelay, nullptr, w.suffixed("LFO", j, " Delay"), &t.delayTime, g, 0.0f);
        w.row(b + kLfoFadeIn, nullptr, w.suffixed("LFO", j, " Fadein"), &t.delayTime, g, 0.0f);
    }
    const unsigned sample = Fm6Group::kAttackSample;
    w.row(kSampleLevel, "SampleLevel", "Sample Level", &t.percent, sample, 1.0f);
    w.row(kSampleMix, "SampleMix1", "Sample Mix1", &t.percent, sample, 0.5f);
    w.row(kSampleMix + 1, "SampleMix2", "Sample Mix2", &t.percent, sample, 0.0f);
    w.row(kSampleMix + 2, "SampleMix3", "Sample Mix3", &t.percent, sample, 0.0f);

    struct ScaleRow {
        const char* id;
        const char* name;
    };
    // Entry i lands in row kGlobalEnvelopeScale + i, so the order here has to follow the row
    // order, and the loop's 7 has to match the number of entries.
    static const ScaleRow kFm6ScaleRows[] = {
        {"GlobalEnvDelay", "Env Delay Scale"},
        {"GlobalEnvAttack", "Env Attack Scale"},
        {"GlobalEnvDecay1", "Env Decay1 Scale"},
        {"GlobalEnvDecay1Level", "Env Decay1 Level Scale"},
        {"GlobalEnvDecay2", "Env Decay2 Scale"},
        {"GlobalEnvSustain", "Env Sustain Scale"},
        {"GlobalEnvRelease", "Env Release Scale"},
    };
    for (int i = 0; i < 7; ++i)
        w.row(kGlobalEnvelopeScale + i, kFm6ScaleRows[i].id, kFm6ScaleRows[i].name, &t.percent, Fm6Group::kGlobal,
              1.0f);

    for (int e = 1; e <= kFm6Envelopes; ++e) {
        // Twelve rows are written per envelope. The mode and tempo sync of the same envelope sit
        // in another range but use the same group hint, kEnvelope + e − 1.
        const int b = kEnvelope + kEnvelopeRows * (e - 1);
        const unsigned g = Fm6Group::kEnvelope + static_cast<unsigned>(e - 1);
        w.row(b + kEnvDelay, nullptr, w.numbered("Delay", e), &t.delayTime, g, 0.0f);
        w.row(b + kEnvAttack, nullptr, w.numbered("Attack", e), &t.attackTime, g, 0.0f);
        w.row(b + kEnvDecay1, nullptr, w.numbered("Decay1", e), &t.decayTime, g, 0.0f);
        w.row(b + kEnvDecay1Level, nullptr, w.numbered("Decay1 Level", e), &t.percent, g, 0.5f);
        w.row(b + kEnvDecay2, nullptr, w.numbered("Decay2", e), &t.decayTime, g, 0.5f);
        w.row(b + kEnvSustain, nullptr, w.numbered("Sustain", e), &t.percent, g, 0.5f);
        w.row(b + kEnvRelease, nullptr, w.numbered("Release", e), &t.releaseTime, g, 0.5f);
        w.row(b + kEnvAttackCurve, nullptr, w.numbered("Attack Curve", e), &t.percent, g, 0.0f);
        w.row(b + kEnvDecay1Curve, nullptr, w.numbered("Decay1 Curve", e), &t.percent, g, 0.0f);
        w.row(b + kEnvDecay2Curve, nullptr, w.numbered("Decay2 Curve", e), &t.percent, g, 0.0f);
        w.row(b + kEnvReleaseCurve, nullptr, w.numbered("Release Curve", e), &t.percent, g, 0.0f);
        w.row(b + kEnvTimeScale, nullptr, w.numbered("Time Scale", e), &t.timeScale, g, 1.0f);
    }

    // Indexed by effect slot: the three bus slots come first, then the two global ones.
    // kFm6EffectSlotNames and kindLists further down use the same order and must change together
    // with this one.
    static const char* const kFm6EffectModNames[kFm6EffectSlots] = {
        "Effect1 Mod", "Effect2 Mod", "Effect3 Mod", "Global Effect1 Mod", "Global Effect2 Mod"};
    for (int slot = 0; slot < kFm6EffectSlots; ++slot)
        w.row(kEffectMod + slot, nullptr, kFm6EffectModNames[slot], &t.percent,
              Fm6Group::kEffectSlot + static_cast<unsigned>(slot), 0.0f);
    // Slot s belongs to group kRamps + s, so slot 1 takes the group right after the one the ramp
    // rows use. The slot's source, target and shaper rows are filled elsewhere with the same hint,
    // which ties the scattered rows of one slot together.
    for (int s = 1; s <= kFm6MatrixSlots; ++s)
        w.row(kModulationAmount + s - 1, nullptr, w.numbered("Modulation Amount", s), &t.percent,
              Fm6Group::kRamps + static_cast<unsigned>(s), 1.0f);
    for (int ramp = 1; ramp <= 2; ++ramp) {
        // Three rows per ramp, time, curve and global switch, so ramp 2 starts at kRamp + 3.
        const int b = kRamp + 3 * (ramp - 1);
        w.row(b, nullptr, w.suffixed("Ramp", ramp, " Time"), &t.rampTime, Fm6Group::kRamps, 0.0f);
        w.row(b + 1, nullptr, w.suffixed("Ramp", ramp, " Curve"), &t.biPercent, Fm6Group::kRamps, 0.5f);
        w.row(b + 2, nullptr, w.suffixed("Ramp", ramp, " Global"), &t.onOff, Fm6Group::kRamps, 0.0f);
    }
}

void fillFm6SampleAndMatrixRows(Fm6RowWriter& w, const Fm6ParameterTypes& t, const vqParameterType* attackList)
{
    using namespace Fm6Row;
    const unsigned glide = Fm6Group::kGlide;
    const unsigned sample = Fm6Group::kAttackSample;
    w.row(kGlideTime, "GlideTime", "GlideTime", &t.glideTime, glide, 0.0f);
    w.row(kGlideLegato, "GlideLegatoMode", "GlideLegato", &t.onOff, glide, 1.0f);
    w.row(kGlideEnabled, "GlideEnabled", "GlideEnable", &t.onOff, glide, 0.0f);
    w.row(kSampleTranspose, "SampleTranspose", "Sample Transpose", &t.semitones, sample, 0.5f);
    w.row(kSampleFineTune, "SampleFineTune", "Sample FineTune", &t.cents, sample, 0.5f);
    w.row(kSampleKeyTrack, "SamplePitchKeyTrack", "Sample KeyTrack", &t.percent, sample, 1.0f);
    w.row(kSampleDecay, "SampleDecay", "Sample Decay/Release", &t.sampleDecay, sample, 1.0f);
    w.row(kSampleVelocity, "SampleVelSense", "Sample Vel", &t.percent, sample, 0.0f);

    // The target list does not exist yet while the shared types are being built.
    const vqParameterType* targets = &t.matrixTargets;
    // A list entry is addressed by its index divided by the number of entries. The target list has
    // one entry per modulatable row, so the row number serves as the index; this is the same
    // target a new Fm6ModSlot starts with.
    const float defaultTarget = static_cast<float>(kFmScaling) / static_cast<float>(kMatrixTargetCount);
    for (int s = 1; s <= kFm6MatrixSlots; ++s) {
        const int b = kMatrix + kMatrixRows * (s - 1);
        const unsigned g = Fm6Group::kRamps + static_cast<unsigned>(s);
        // Source 0 is "None" and the enabled row starts at 0; fm6ApplyModMatrix skips a slot on
        // either, so a new table modulates nothing.
        w.row(b + kMatrixSource, nullptr, w.numbered("Source", s), &t.matrixSources, g, 0.0f);
        w.row(b + kMatrixTarget, nullptr, w.numbered("Target", s), targets, g, defaultTarget);
        w.row(b + kMatrixEnabled, nullptr, w.numbered("Enabled", s), &t.onOff, g, 0.0f);
        w.row(b + kMatrixMin, nullptr, w.numbered("Min", s), &t.percent, g, 0.0f);
        w.row(b + kMatrixMax, nullptr, w.numbered("Max", s), &t.percent, g, 1.0f);
        w.row(b + kMatrixType, nullptr, w.numbered("Type", s), &t.matrixTypes, g, 0.0f);
    }
    for (int e = 1; e <= kFm6Envelopes; ++e) {
        const unsigned g = Fm6Group::kEnvelope + static_cast<unsigned>(e - 1);
        // Mode and sync rows alternate: envelope 3 has its mode at kEnvelopeMode + 4 and its sync
        // at kEnvelopeMode + 5.
        w.row(kEnvelopeMode + 2 * (e - 1), nullptr, w.numbered("EnvMode", e), &t.envelopeModes, g, 0.0f);
        w.row(kEnvelopeMode + 2 * (e - 1) + 1, nullptr, w.numbered("TempoSync", e), &t.syncWithOff, g, 0.0f);
    }
    w.row(kFilter1Type, "Filter1Type", "Filter1", &t.filterModes, Fm6Group::kFilter1, 0.0f);
    w.row(kFilter2Type, "Filter2Type", "Filter2", &t.filterModes, Fm6Group::kFilter2, 0.0f);
    for (int j = 1; j <= kFm6Lfos; ++j) {
        // Three switches per LFO, so those of LFO 2 start at kLfoSwitches + 3.
        const int b = kLfoSwitches + 3 * (j - 1);
        w.row(b, nullptr, w.suffixed("LFO", j, " Type"), &t.lfoWaves, Fm6Group::kLfos, 0.0f);
        w.row(b + 1, nullptr, w.suffixed("LFO", j, " Sync"), &t.onOff, Fm6Group::kLfos, 0.0f);
        w.row(b + 2, nullptr, w.suffixed("LFO", j, " Global"), &t.onOff, Fm6Group::kLfos, 0.0f);
    }
    w.row(kVelocityCurve1, "VelocityScaling1", "VelCurve1", &t.biPercent, Fm6Group::kGlobal, 0.5f);
    w.row(kVelocityCurve2, "VelocityScaling2", "VelCurve2", &t.biPercent, Fm6Group::kGlobal, 0.75f);
    // Without an attack list the row falls back to the shared noAttacks type, so its type pointer
    // is not null. That is also the case while the throwaway table is filled, where the names
    // alone matter.
    w.row(kAttackSample, "SampleLayerSample", "Sample", attackList != nullptr ? attackList : &t.noAttacks, sample,
          0.0f);
    w.row(kAttackLooped, "SampleLayerLooped", "Sample Looped", &t.onOff, sample, 0.0f);
}

vqParameterInfo fm6PlaceholderRow(int row, const Fm6ParameterTypes& t)
{
    // Integer division finds the slot: with n rows per slot, the row at kEffectParameters + 2n + 1
    // belongs to slot 2, counted from 0. The row must lie in the effect parameter range, or the
    // hint names a wrong group.
    const int slot = (row - Fm6Row::kEffectParameters) / Fm6Row::kEffectSlotRows;
    // The braces zero members that are not assigned below.
    vqParameterInfo info{};
    // Placeholders share one id, so index is what tells them apart.
    info.id = kFm6PlaceholderText;
    info.name = kFm6PlaceholderText;
    info.type = &t.percent;
    info.help = "";
    info.index = static_cast<std::uint32_t>(row);
    info.hint = Fm6Group::kEffectSlot + static_cast<unsigned>(slot);
    info.defaultValue = 0.0f;
    info.flags = 0;
    return info;
}

void fillFm6EffectAndSwitchRows(Fm6RowWriter& w, const Fm6ParameterTypes& t)
{
    using namespace Fm6Row;
    static const char* const kFm6EffectSlotNames[kFm6EffectSlots] = {"Effect1", "Effect2", "Effect3",
                                                                     "Global Effect1", "Global Effect2"};
    // The bus slots share one list. The row keeps the address of the type, so a slot's choice of
    // kinds is fixed by which member it points to here.
    const vqParameterType* kindLists[kFm6EffectSlots] = {&t.busEffects, &t.busEffects, &t.busEffects,
                                                         &t.fullEffects, &t.secondGlobalEffects};
    for (int slot = 0; slot < kFm6EffectSlots; ++slot)
        w.row(kEffectKind + slot, nullptr, kFm6EffectSlotNames[slot], kindLists[slot],
              Fm6Group::kEffectSlot + static_cast<unsigned>(slot), 0.0f);
    // These rows are written directly because row() would give a null id the row number instead of
    // the placeholder text.
    for (int r = kEffectParameters; r < kEffectParameters + kFm6EffectSlots * kEffectSlotRows; ++r)
        w.table[r] = fm6PlaceholderRow(r, t);

    const unsigned g = Fm6Group::kGlobal;
    w.row(kNoteCounterRange, "NoteCounterRange1", "NoteCounter1 Range", &t.noteCounterRange, g, 0.0f);
    w.row(kNoteCounterRange + 1, "NoteCounterRange2", "NoteCounter2 Range", &t.noteCounterRange, g, 0.2f);
    w.row(kNoteCounterMode, "NoteCounterMode1", "NoteCounter1 Mode", &t.counterModes, g, 0.0f);
    w.row(kNoteCounterMode + 1, "NoteCounterMode2", "NoteCounter2 Mode", &t.counterModes, g, 1.0f);
    w.row(kPolyphony, "Polyphony", "Polyphony", &t.polyphony, g, 0.75f);
    // Operator 1 alone starts enabled.
    for (int k = 1; k <= kFm6Operators; ++k)
        w.row(kOperatorEnabled + k - 1, nullptr, w.numbered("OpEnabled", k), &t.onOff,
              Fm6Group::kOperator + static_cast<unsigned>(k - 1), k == 1 ? 1.0f : 0.0f);
    for (int s = 1; s <= kFm6MatrixSlots; ++s) {
        const unsigned slotGroup = Fm6Group::kRamps + static_cast<unsigned>(s);
        w.row(kShaper + s - 1, nullptr, w.numbered("Shaper", s), &t.shapes, slotGroup, 0.0f);
        w.row(kShapingAmount + s - 1, nullptr, w.numbered("Shaping Amount", s), &t.percent, slotGroup, 1.0f);
    }
    w.row(kEnvelopeTimeStretch, "GlobalEnvelopeTimeStretch", "Env Time Stretch", &t.timeStretch, g, 0.0f);
    // Set after row(), which has just reset help to an empty text.
    w.table[kEnvelopeTimeStretch].help = kFm6StretchHelp;
    for (int slot = 0; slot < kFm6EffectSlots; ++slot)
        w.row(kEffectEnabled + slot, nullptr, w.suffixed("FX", slot + 1, " Enable"), &t.onOff,
              Fm6Group::kEffectSlot + static_cast<unsigned>(slot), 1.0f);
}

// Serves both the throwaway table and the real one, so the names read for the target list match
// those in the finished table. The table needs room for Fm6Row::kCount rows, even when the caller
// reads just the first few.
void fillFm6Rows(ParameterNameStore& store, vqParameterInfo* table, const Fm6ParameterTypes& types,
                 const vqParameterType* attackList)
{
    Fm6RowWriter writer(store, table);
    fillFm6GlobalRows(writer, types);
    fillFm6OperatorRows(writer, types);
    fillFm6ModulationSourceRows(writer, types);
    fillFm6SampleAndMatrixRows(writer, types, attackList);
    fillFm6EffectAndSwitchRows(writer, types);
}

// The position of a name is the source number the matrix uses, so the order must follow the
// Fm6Source constants: "None" to "Pitch Bend" are 0 to 10, the envelopes start at 11, the ramps at
// 17, the macros at 19, the LFOs at 27 and "Note" is 29. Inserting a name in the middle would
// shift the meaning of those after it.
std::string fm6MatrixSourceList()
{
    std::string list = "None|Mod Wheel|Expression|Breath Control|CC4|CC68|CC65 (FS2)|CC66|Channel Pressure|"
                       "Poly Aftertouch|Pitch Bend";
    for (int e = 1; e <= kFm6Envelopes; ++e)
        list += "|Env" + std::to_string(e);
    for (int r = 1; r <= 2; ++r)
        list += "|Ramp" + std::to_string(r);
    for (int m = 1; m <= 8; ++m)
        list += "|Macro" + std::to_string(m);
    for (int j = 1; j <= kFm6Lfos; ++j)
        list += "|Lfo" + std::to_string(j);
    list += "|Note|Velocity1|Velocity2|Random1|Random2|NoteCount1|NoteCount2";
    return list;
}

// The target names are the display names of the first rows, so a throwaway table is built
// first with the list still empty.
std::string fm6MatrixTargetList(const Fm6ParameterTypes& types)
{
    ParameterNameStore store;
    // Sized for the whole table although only the first kMatrixTargetCount names are read, because
    // the fill writes far beyond them.
    std::unique_ptr<vqParameterInfo[]> table(new vqParameterInfo[Fm6Row::kCount]());
    fillFm6Rows(store, table.get(), types, nullptr);
    std::string list;
    // Entry r is the name of row r, so the chosen list index can be used directly as the row in
    // the offset and scale arrays. Renaming one of these rows renames the target too, and a
    // separator inside a name would shift the entries after it.
    for (int r = 0; r < Fm6Row::kMatrixTargetCount; ++r) {
        if (r > 0)
            list += vqParameterTypeString::kSeparator;
        // Appending copies the text, so the list stays valid when the local store and table are
        // gone.
        list += table[r].name;
    }
    return list;
}

// The flag guards the pointer: it is written inside call_once, and a caller returning from
// call_once sees that write, so the read afterwards needs no lock. If building throws, the flag
// stays open and the next caller tries again.
std::once_flag gFm6ParameterTypesOnce;
Fm6ParameterTypes* gFm6ParameterTypes = nullptr;

} // namespace

// Runs twice, for the draft and for the final object. Only the target list differs between the
// two; the effect lists come from Fm6EffectKinds, so an entry's position is the kind number.
Fm6ParameterTypes::Fm6ParameterTypes(const char* sourceList, const char* targetList)
    : matrixSources(sourceList, -1), busEffects(Fm6EffectKinds::busList(), -1),
      fullEffects(Fm6EffectKinds::fullList(), -1), secondGlobalEffects(Fm6EffectKinds::secondGlobalList(), -1),
      matrixTargets(targetList, -1)
{
}

const Fm6ParameterTypes& fm6ParameterTypes()
{
    std::call_once(gFm6ParameterTypesOnce, [] {
        const std::string sources = fm6MatrixSourceList();
        // Built twice: once without targets to read the row names, then whole. The finished
        // object is published only when complete and never changed again.
        const Fm6ParameterTypes draft(sources.c_str(), "");
        // The draft has to stay alive during this call, since the throwaway rows point into it.
        const std::string targets = fm6MatrixTargetList(draft);
        // Static, so the type addresses stored in tables stay valid after this function returns.
        static Fm6ParameterTypes types(sources.c_str(), targets.c_str());
        gFm6ParameterTypes = &types;
    });
    return *gFm6ParameterTypes;
}

// The first call in the process also builds the shared types; later calls reuse them. The caller
// keeps ownership of the store, the table and the attack list.
void buildFm6ParameterTable(ParameterNameStore& store, vqParameterInfo* table, const vqParameterType* attackList)
{
    fillFm6Rows(store, table, fm6ParameterTypes(), attackList);
}

// Returns by value what the fill writes for an effect parameter row, so a caller can put a single
// row back to its empty state without rebuilding the table. The row must be one of the effect
// parameter rows.
vqParameterInfo fm6EffectPlaceholderRow(int row)
{
    return fm6PlaceholderRow(row, fm6ParameterTypes());
}

} // namespace Ysk::Z5M::FM6
