/*
 * Turns a module type name into a module placed in a part slot. A static table lists the built-in
 * names and kinds; module libraries put their creators into it, and the first create copies the
 * table into a linked list of records. Later lookups walk that list, not the table, so a creator
 * has to be set before the first create. Registrations run under a mutex and only append, while
 * readers take no lock: a record is complete before its pointer is published and stays in place
 * until the registry is destroyed.
 */
#include "dsp/host/Z5ModuleFactory.h"

#include "dsp/host/Z5Part.h"
#include "dsp/host/Z5PartSlot.h"

#include <cstring>

namespace Ysk::Z5M {

namespace {

using namespace ModuleKind;

// The one creator the table holds from the start; the other entries wait for setBuiltInCreator.
vqDSP* createGroupPart(vqDSP_Parent* parent, vqStreamInfo* info) { return new Z5Part(parent, info); }

// A null creator marks a type whose name and kind are known but which create passes over.
struct BuiltIn {
    const char* name;
    std::uint32_t kind;
    Z5ModuleCreator creator;
};

// Constant-initialised, so static registrars of other libraries may fill creators in any order.
BuiltIn builtIns[Z5ModuleFactory::kBuiltInCount] = {
    { "Z5Part", kEffect, createGroupPart },
    { "VintageBassline", kInstrument, nullptr },
    { "ElectricPianoModel", kInstrument, nullptr },
    { "DrumSynth", kInstrument, nullptr },
    { "FMSynth", kInstrument, nullptr },
    { "PhysicalModel", kInstrument, nullptr },
    { "Sampler", kInstrument, nullptr },
    { "Scratcher", kInstrument, nullptr },
    { "SuperAnalog", kInstrument, nullptr },
    { "TestSynth", kInstrument, nullptr },
    { "TonewheelOrgan", kInstrument, nullptr },
    { "VocalCords", kInstrument, nullptr },
    { "AnaloguePoly", kInstrument, nullptr },
    { "ModernAnalogV2", kInstrument, nullptr },
    { "FMBass", kInstrument, nullptr },
    { "AmpSimulator", kInstrumentEffect, nullptr },
    { "AudioInput", kEffect, nullptr },
    { "AudioRecorder", kEffect, nullptr },
    { "BeatCutter", kEffect, nullptr },
    { "ChannelRouter", kEffect, nullptr },
    { "Chorus", kEffect, nullptr },
    { "ChordDisplay", kEffect, nullptr },
    { "Compressor", kEffect, nullptr },
    { "ConvolutionLeslie", kEffect, nullptr },
    { "DattorroReverb", kEffect, nullptr },
    { "DattorroReverbSimplified", kEffect, nullptr },
    { "Decimator", kEffect, nullptr },
    { "DeEsser", kEffect, nullptr },
    { "Delay", kEffect, nullptr },
    { "DimensionChorus", kEffect, nullptr },
    { "Distortion", kEffect, nullptr },
    { "Dyn3Compressor", kEffect, nullptr },
    { "DynamicDelay", kEffect, nullptr },
    { "EconomyReverb", kEffect, nullptr },
    { "Enhancer", kEffect, nullptr },
    { "Expander", kEffect, nullptr },
    { "Ensemble", kEffect, nullptr },
    { "FilterTapDelay", kEffect, nullptr },
    { "Flanger", kEffect, nullptr },
    { "FrequencyShifter", kEffect, nullptr },
    { "PitchShift", kEffect, nullptr },
    { "PitchShifter", kEffect, nullptr },
    { "FuzzWah", kEffect, nullptr },
    { "Gate", kEffect, nullptr },
    { "GrainCloud", kEffect, nullptr },
    { "GraphicEQ", kEffect, nullptr },
    { "Harmonizer", kInstrumentEffect, nullptr },
    { "JunoChorus", kEffect, nullptr },
    { "KillEQ", kEffect, nullptr },
    { "Maximizer", kEffect, nullptr },
    { "Metronome", kEffect, nullptr },
    { "ModReverb", kEffect, nullptr },
    { "MultiChorus", kEffect, nullptr },
    { "MultiTapDelay", kEffect, nullptr },
    { "MultiTapSurround", kEffect, nullptr },
    { "NonLinearReverb", kEffect, nullptr },
    { "Oscilloscope", kEffect, nullptr },
    { "ParametricEQ", kEffect, nullptr },
    { "Jexo", kEffect, nullptr },
    { "Phaser", kEffect, nullptr },
    { "Pumper", kEffect, nullptr },
    { "RotarySpeaker", kEffect, nullptr },
    { "SafetyLimiter", kEffect, nullptr },
    { "SaturationFilter", kEffect, nullptr },
    { "Spectral", kEffect, nullptr },
    { "SpringReverb", kEffect, nullptr },
    { "StereoPanTrim", kEffect, nullptr },
    { "StereoReverb", kEffect, nullptr },
    { "StereoReverbSimplified", kEffect, nullptr },
    { "StereoSurroundPan", kEffect, nullptr },
    { "StereoWidth", kEffect, nullptr },
    { "SurroundDownmix", kEffect, nullptr },
    { "SurroundPan", kEffect, nullptr },
    { "SurroundParametricEQ", kEffect, nullptr },
    { "SurroundReverb", kEffect, nullptr },
    { "SurroundTester", kEffect, nullptr },
    { "TalkBox", kEffect, nullptr },
    { "TapeDelay", kEffect, nullptr },
    { "ThreeBandEQ", kEffect, nullptr },
    { "TranceGate", kEffect, nullptr },
    { "TubeDrive", kEffect, nullptr },
    { "TuningReference", kInstrument, nullptr },
    { "VintageChorus", kEffect, nullptr },
    { "VintageFilter", kEffect, nullptr },
    { "VintageFlanger", kEffect, nullptr },
    { "VintagePhaser", kEffect, nullptr },
    { "VintageTremolo", kEffect, nullptr },
    { "Vinyl", kEffect, nullptr },
    { "Vocoder", kEffect, nullptr },
    { "PlimsyDelay", kEffect, nullptr },
    { "FinalDelay", kEffect, nullptr },
    { "DiffuserDelay", kEffect, nullptr },
    { "NoiseGate", kEffect, nullptr },
    { "HighpassFilter", kEffect, nullptr },
    { "Gain", kEffect, nullptr },
    { "Transient", kEffect, nullptr },
    { "Stutter", kEffect, nullptr },
    { "VocalDoubler", kEffect, nullptr },
    { "AutoTune", kEffect, nullptr },
    { "DiodeClip", kEffect, nullptr },
    { "DiffusorDelayMKII", kEffect, nullptr },
    { "HalfSpeed", kEffect, nullptr },
    { "VocalHarmonizer", kEffect, nullptr },
    { "TrindleMKII", kEffect, nullptr },
    { "ProfiledDistortion", kEffect, nullptr },
    { "ProfiledEQ", kEffect, nullptr },
    { "VolumeMods", kEffect, nullptr },
    { "DoubleVibrato", kEffect, nullptr },
    { "VinylNoise", kEffect, nullptr },
    { "DigitalDistortion", kEffect, nullptr },
    { "AnimatedReverb", kEffect, nullptr },
    { "DJDelay", kEffect, nullptr },
    { "DJReverb", kEffect, nullptr },
    { "ProDelay", kEffect, nullptr },
    { "SynthMulti", kEffect, nullptr },
    { "SynthMultiV2", kEffect, nullptr },
    { "DJPlatter", kEffect, nullptr },
    { "DeEsserPro", kEffect, nullptr },
    { "SoftClipper", kEffect, nullptr },
    { "AlgorithmicReverb", kEffect, nullptr },
    { "StepSequencerV2", kMidiPart, nullptr },
    { "FM6", kInstrument, nullptr },
    { "MiniClone", kInstrument, nullptr },
    { "OBSynth", kInstrument, nullptr },
    { "J106", kInstrument, nullptr },
    { "SH101", kInstrument, nullptr },
    { "DaxSynthDemo", kInstrument, nullptr },
    { "GranularSynth", kInstrument, nullptr },
};

// Keeps the index accessors inside the table: -1 and kBuiltInCount are both refused, and the
// accessors then answer null or 0.
bool inBuiltInRange(int index) { return index >= 0 && index < Z5ModuleFactory::kBuiltInCount; }

} // namespace

Z5ModuleFactory::~Z5ModuleFactory()
{
    // Relaxed loads are enough because no other thread may use the registry during its
    // destruction. The next pointer is read before the delete, since it lives inside the record.
    Record* record = head.load(std::memory_order_relaxed);
    while (record != nullptr) {
        Record* following = record->next.load(std::memory_order_relaxed);
        delete record;
        record = following;
    }
}

Z5ModuleFactory& Z5ModuleFactory::shared()
{
    // A local static is initialised thread-safely on first use, so callers do not depend on the
    // order in which source files initialise their statics.
    static Z5ModuleFactory factory;
    return factory;
}

// The acquire loads pair with the release stores in registerType, so a reader that sees a record's
// pointer also sees its filled fields. Names must match exactly, case included, and a record
// counts even when its creator is null.
const Z5ModuleFactory::Record* Z5ModuleFactory::findRecord(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    for (const Record* record = head.load(std::memory_order_acquire); record != nullptr;
         record = record->next.load(std::memory_order_acquire))
        if (std::strcmp(record->name, name) == 0)
            return record;
    return nullptr;
}

void Z5ModuleFactory::registerType(const char* name, Z5ModuleCreator creator, std::uint32_t kind)
{
    if (name == nullptr)
        return;
    // The lock spans both the duplicate search and the append; otherwise two threads could both
    // miss a name and add it twice, or link behind the same tail and lose a record. The first
    // registration of a name wins.
    std::lock_guard<std::mutex> guard(writerLock);
    if (findRecord(name) != nullptr)
        return;
    Record* record = new Record { name, creator, kind };
    // An empty list has no tail, so the first record goes into head. Later ones go behind the
    // tail, which keeps the list in registration order.
    if (tail == nullptr)
        head.store(record, std::memory_order_release);
    else
        tail->next.store(record, std::memory_order_release);
    tail = record;
}

void Z5ModuleFactory::registerBuiltIns()
{
    // Copies each creator as it stands now; a name that was registered directly beforehand keeps
    // its earlier record.
    for (const BuiltIn& builtIn : builtIns)
        registerType(builtIn.name, builtIn.creator, builtIn.kind);
}

void Z5ModuleFactory::create(Z5PartSlot* slot, const char* typeName, vqDSP_Parent* parent, vqStreamInfo* info)
{
    // Runs before the argument check, so even a call with a null slot registers the built-ins.
    // Threads that arrive during the first run wait here until the list is filled.
    std::call_once(builtInsOnce, [this] { registerBuiltIns(); });
    if (slot == nullptr || typeName == nullptr)
        return;
    for (const Record* record = head.load(std::memory_order_acquire); record != nullptr;
         record = record->next.load(std::memory_order_acquire)) {
        if (record->creator == nullptr || std::strcmp(record->name, typeName) != 0)
            continue;
        // The name comes from the record rather than from the caller's argument, whose text may be
        // short-lived.
        slot->typeName = record->name;
        slot->module = record->creator(parent, info);
        slot->kind = record->kind;
        // Relies on the numeric order of the kinds: kInstrumentEffect (3) gives true, kEffect (4)
        // gives false.
        slot->receivesMidi = record->kind < kEffect;
        return;
    }
}

// Does not register the built-ins itself, so their names give -1 until the first create. A record
// without a creator still reports its kind, so a kind alone does not mean that create can build
// the type.
int Z5ModuleFactory::getKind(const char* typeName) const
{
    const Record* record = findRecord(typeName);
    return record != nullptr ? static_cast<int>(record->kind) : -1;
}

int Z5ModuleFactory::getTypeCount() const
{
    int count = 0;
    for (const Record* record = head.load(std::memory_order_acquire); record != nullptr;
         record = record->next.load(std::memory_order_acquire))
        ++count;
    return count;
}

// Changes the table only; records already copied from it keep their creators. The table has no
// lock, so calls must not overlap each other or that copy.
bool Z5ModuleFactory::setBuiltInCreator(const char* name, Z5ModuleCreator creator)
{
    if (name == nullptr)
        return false;
    for (BuiltIn& builtIn : builtIns) {
        if (std::strcmp(builtIn.name, name) == 0) {
            builtIn.creator = creator;
            return true;
        }
    }
    return false;
}

const char* Z5ModuleFactory::builtInName(int index) { return inBuiltInRange(index) ? builtIns[index].name : nullptr; }

std::uint32_t Z5ModuleFactory::builtInKind(int index) { return inBuiltInRange(index) ? builtIns[index].kind : 0; }

Z5ModuleCreator Z5ModuleFactory::builtInCreator(int index)
{
    return inBuiltInRange(index) ? builtIns[index].creator : nullptr;
}

} // namespace Ysk::Z5M
