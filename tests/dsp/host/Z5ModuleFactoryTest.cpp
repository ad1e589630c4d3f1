/*
 * Checks how modules get from a type name into a part slot, and how slots and part entries then
 * hold them. A factory keeps its own list of types and adds the built-in table to it on the first
 * create, while the creators in that table are static and shared by all factories. A slot receives
 * the module, type name and kind, and builds its parameter values from the module. A part entry
 * may own its slot or merely point to it, and the tests check that the slot's module is released
 * exactly once.
 */
#include "dsp/host/Z5ModuleFactory.h"
#include "dsp/host/Z5Part.h"
#include "dsp/host/Z5PartSlot.h"

#include "tests/support/DspTestModules.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using Felu::Test::DspTestEffect;
using Felu::Test::DspTestModule;
using Ysk::Z5M::vqDSP;
using Ysk::Z5M::vqDSP_Parent;
using Ysk::Z5M::vqStreamInfo;
using Ysk::Z5M::Z5ModuleFactory;
using Ysk::Z5M::Z5Part;
using Ysk::Z5M::Z5PartEntry;
using Ysk::Z5M::Z5PartSlot;
namespace ModuleKind = Ysk::Z5M::ModuleKind;
namespace ProcessFlags = Ysk::Z5M::ProcessFlags;

namespace {

// The two test classes take parent and info in opposite order; these wrappers give both the one
// signature that registerType expects.
vqDSP* createTestEffect(vqDSP_Parent* parent, vqStreamInfo* info) { return new DspTestEffect(info, parent); }
vqDSP* createTestModule(vqDSP_Parent* parent, vqStreamInfo* info) { return new DspTestModule(parent, info); }

// A module without visible parameters.
class EmptyModule : public vqDSP {
public:
    EmptyModule() : vqDSP(nullptr, nullptr) {}
};

} // namespace

TEST(Z5ModuleFactory, CreateFillsTheSlotFromTheRegisteredType)
{
    Z5ModuleFactory factory;
    const char* effectName = "TestEffect";
    factory.registerType(effectName, createTestEffect, ModuleKind::kEffect);
    factory.registerType("TestMidi", createTestModule, ModuleKind::kMidiPart);
    vqStreamInfo info;

    Z5PartSlot effect;
    const std::string lookup = "TestEffect"; // a different string with the same text
    factory.create(&effect, lookup.c_str(), nullptr, &info);
    ASSERT_NE(effect.module, nullptr);
    EXPECT_NE(dynamic_cast<DspTestEffect*>(effect.module), nullptr);
    // This compares addresses, not text: the slot keeps the pointer given at registration and not
    // the one used for the lookup. The registered name must therefore live as long as the slot
    // uses it.
    EXPECT_EQ(effect.typeName, effectName);
    EXPECT_EQ(effect.kind, ModuleKind::kEffect);
    EXPECT_FALSE(effect.receivesMidi);

    Z5PartSlot midi;
    factory.create(&midi, "TestMidi", nullptr, &info);
    EXPECT_EQ(midi.kind, ModuleKind::kMidiPart);
    // receivesMidi follows from the kind: it is set for a MIDI part and stays false for the effect
    // above.
    EXPECT_TRUE(midi.receivesMidi);

    // Names must match exactly, including case and trailing blanks. A failed lookup leaves the
    // slot's fields at their defaults.
    for (const char* wrong : { "testeffect", "", "TestEffect ", "Nothing" }) {
        Z5PartSlot untouched;
        factory.create(&untouched, wrong, nullptr, &info);
        EXPECT_EQ(untouched.module, nullptr) << wrong;
        EXPECT_EQ(untouched.typeName, nullptr) << wrong;
        EXPECT_EQ(untouched.kind, 0u) << wrong;
        EXPECT_FALSE(untouched.receivesMidi) << wrong;
    }
    Z5PartSlot group;
    // This name was never registered here; it comes from the built-in table that the factory adds
    // itself.
    factory.create(&group, "Z5Part", nullptr, &info);
    EXPECT_NE(dynamic_cast<Z5Part*>(group.module), nullptr);
    // Built-ins without a module yet are registered but create nothing.
    for (int i = 0; i < Z5ModuleFactory::kBuiltInCount; ++i) {
        // Only table rows without a creator are checked, so the loop needs no change when a module
        // is added.
        if (Z5ModuleFactory::builtInCreator(i) != nullptr)
            continue;
        Z5PartSlot missing;
        factory.create(&missing, Z5ModuleFactory::builtInName(i), nullptr, &info);
        EXPECT_EQ(missing.module, nullptr) << Z5ModuleFactory::builtInName(i);
        EXPECT_EQ(missing.typeName, nullptr) << Z5ModuleFactory::builtInName(i);
    }
}

TEST(Z5ModuleFactory, KindsAreKnownOnlyAfterTheFirstCreate)
{
    Z5ModuleFactory factory;
    // Before the first create the factory's list is empty, so even a built-in name gives -1.
    EXPECT_EQ(factory.getKind(nullptr), -1);
    EXPECT_EQ(factory.getKind("Harmonizer"), -1);
    EXPECT_EQ(factory.getTypeCount(), 0);
    Z5PartSlot slot;
    // This call is made only so that the factory registers its built-ins; the slot is not looked
    // at.
    factory.create(&slot, "", nullptr, nullptr);
    struct Case { const char* name; int kind; };
    // The numbers are the raw kinds: 1 is a MIDI part, 2 an instrument, 3 an instrument effect and
    // 4 an effect. The lower-case "chorus" is unknown because names are case-sensitive.
    const Case cases[] = { { "Harmonizer", 3 }, { "StepSequencerV2", 1 }, { "FM6", 2 }, { "Chorus", 4 },
                           { "Z5Part", 4 },     { "chorus", -1 },         { nullptr, -1 } };
    for (const auto& c : cases)
        EXPECT_EQ(factory.getKind(c.name), c.kind) << (c.name != nullptr ? c.name : "null");
    EXPECT_EQ(factory.getTypeCount(), Z5ModuleFactory::kBuiltInCount);
}

TEST(Z5ModuleFactory, BuiltInTableListsEveryNameInOrderWithItsKind)
{
    // Position matters, since entry i is compared with row i of the table. Too many names would
    // not compile, and too few leave null entries at the end that fail the comparison.
    const char* const expected[Z5ModuleFactory::kBuiltInCount] = {
        "Z5Part", "VintageBassline", "ElectricPianoModel", "DrumSynth", "FMSynth", "PhysicalModel", "Sampler",
        "Scratcher", "SuperAnalog", "TestSynth", "TonewheelOrgan", "VocalCords", "AnaloguePoly", "ModernAnalogV2",
        "FMBass", "AmpSimulator", "AudioInput", "AudioRecorder", "BeatCutter", "ChannelRouter", "Chorus",
        "ChordDisplay", "Compressor", "ConvolutionLeslie", "DattorroReverb", "DattorroReverbSimplified",
        "Decimator", "DeEsser", "Delay", "DimensionChorus", "Distortion", "Dyn3Compressor", "DynamicDelay",
        "EconomyReverb", "Enhancer", "Expander", "Ensemble", "FilterTapDelay", "Flanger", "FrequencyShifter",
        "PitchShift", "PitchShifter", "FuzzWah", "Gate", "GrainCloud", "GraphicEQ", "Harmonizer", "JunoChorus",
        "KillEQ", "Maximizer", "Metronome", "ModReverb", "MultiChorus", "MultiTapDelay", "MultiTapSurround",
        "NonLinearReverb", "Oscilloscope", "ParametricEQ", "Jexo", "Phaser", "Pumper", "RotarySpeaker",
        "SafetyLimiter", "SaturationFilter", "Spectral", "SpringReverb", "StereoPanTrim", "StereoReverb",
        "StereoReverbSimplified", "StereoSurroundPan", "StereoWidth", "SurroundDownmix", "SurroundPan",
        "SurroundParametricEQ", "SurroundReverb", "SurroundTester", "TalkBox", "TapeDelay", "ThreeBandEQ",
        "TranceGate", "TubeDrive", "TuningReference", "VintageChorus", "VintageFilter", "VintageFlanger",
        "VintagePhaser", "VintageTremolo", "Vinyl", "Vocoder", "PlimsyDelay", "FinalDelay", "DiffuserDelay",
        "NoiseGate", "HighpassFilter", "Gain", "Transient", "Stutter", "VocalDoubler", "AutoTune", "DiodeClip",
        "DiffusorDelayMKII", "HalfSpeed", "VocalHarmonizer", "TrindleMKII", "ProfiledDistortion", "ProfiledEQ",
        "VolumeMods", "DoubleVibrato", "VinylNoise", "DigitalDistortion", "AnimatedReverb", "DJDelay", "DJReverb",
        "ProDelay", "SynthMulti", "SynthMultiV2", "DJPlatter", "DeEsserPro", "SoftClipper", "AlgorithmicReverb",
        "StepSequencerV2", "FM6", "MiniClone", "OBSynth", "J106", "SH101", "DaxSynthDemo", "GranularSynth",
    };
    const std::vector<std::string> instruments = { "VintageBassline", "ElectricPianoModel", "DrumSynth", "FMSynth",
                                                   "PhysicalModel", "Sampler", "Scratcher", "SuperAnalog",
                                                   "TestSynth", "TonewheelOrgan", "VocalCords", "AnaloguePoly",
                                                   "ModernAnalogV2", "FMBass", "TuningReference", "FM6",
                                                   "MiniClone", "OBSynth", "J106", "SH101", "DaxSynthDemo",
                                                   "GranularSynth" };
    // Names not listed as an exception count as effects, so a new built-in instrument must be
    // added to the instruments list as well as to the expected names.
    auto expectedKind = [&](const std::string& name) -> std::uint32_t {
        if (name == "StepSequencerV2")
            return ModuleKind::kMidiPart;
        if (name == "AmpSimulator" || name == "Harmonizer")
            return ModuleKind::kInstrumentEffect;
        for (const auto& instrument : instruments)
            if (instrument == name)
                return ModuleKind::kInstrument;
        return ModuleKind::kEffect;
    };
    for (int i = 0; i < Z5ModuleFactory::kBuiltInCount; ++i) {
        ASSERT_NE(Z5ModuleFactory::builtInName(i), nullptr) << i;
        EXPECT_STREQ(Z5ModuleFactory::builtInName(i), expected[i]) << i;
        EXPECT_EQ(Z5ModuleFactory::builtInKind(i), expectedKind(expected[i])) << expected[i];
    }
    // An index just past the end and a negative one both give null.
    EXPECT_EQ(Z5ModuleFactory::builtInName(Z5ModuleFactory::kBuiltInCount), nullptr);
    EXPECT_EQ(Z5ModuleFactory::builtInName(-1), nullptr);
}

TEST(Z5ModuleFactory, TheFirstRecordOfANameStaysAndUnknownBuiltInsAreRefused)
{
    Z5ModuleFactory factory;
    factory.registerType("Twice", createTestEffect, ModuleKind::kEffect);
    // The second record differs in creator and kind, so the checks below show that neither
    // replaces the first.
    factory.registerType("Twice", createTestModule, ModuleKind::kInstrument);
    EXPECT_EQ(factory.getKind("Twice"), static_cast<int>(ModuleKind::kEffect));
    Z5PartSlot slot;
    factory.create(&slot, "Twice", nullptr, nullptr);
    EXPECT_NE(dynamic_cast<DspTestEffect*>(slot.module), nullptr);

    EXPECT_FALSE(Z5ModuleFactory::setBuiltInCreator("NoSuchModule", createTestEffect));
    EXPECT_FALSE(Z5ModuleFactory::setBuiltInCreator(nullptr, createTestEffect));
    // The refused calls must not have written their creator into any row of the shared table.
    for (int i = 0; i < Z5ModuleFactory::kBuiltInCount; ++i)
        EXPECT_NE(Z5ModuleFactory::builtInCreator(i), createTestEffect) << i;
}

TEST(Z5ModuleFactory, ABuiltInCreatorFilledBeforeTheFirstCreateIsUsed)
{
    int index = 0;
    // The search relies on Gain being in the table, because builtInName returns null past the last
    // row.
    while (std::strcmp(Z5ModuleFactory::builtInName(index), "Gain") != 0)
        ++index;
    // The table is shared by the whole process, so the old creator is saved here and put back at
    // the end; otherwise later tests would get the test effect for Gain.
    const auto previous = Z5ModuleFactory::builtInCreator(index);
    ASSERT_TRUE(Z5ModuleFactory::setBuiltInCreator("Gain", createTestEffect));
    {
        // The replacement creator is already in place when this factory registers the built-ins
        // during its first create.
        Z5ModuleFactory factory;
        Z5PartSlot slot;
        factory.create(&slot, "Gain", nullptr, nullptr);
        EXPECT_NE(dynamic_cast<DspTestEffect*>(slot.module), nullptr);
        EXPECT_EQ(slot.kind, ModuleKind::kEffect);
    }
    Z5ModuleFactory::setBuiltInCreator("Gain", previous);
}

TEST(Z5ModuleFactoryConcurrency, EightThreadsRegisterTheBuiltInsOnce)
{
    constexpr int kThreads = 8;
    Z5ModuleFactory factory;
    std::atomic<int> ready { 0 };
    std::vector<std::thread> threads;
    // The vector has its full size before any thread starts, so its elements do not move, and each
    // thread writes only to its own slot.
    std::vector<Z5PartSlot> slots(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        // The index is captured by value because the loop goes on changing t while the threads
        // run.
        threads.emplace_back([&, t] {
            ++ready;
            // Each thread waits until all eight have arrived, so that their first create calls
            // overlap as closely as possible.
            while (ready.load() < kThreads) {
            }
            factory.create(&slots[static_cast<std::size_t>(t)], "Z5Part", nullptr, nullptr);
        });
    }
    for (auto& thread : threads)
        thread.join();
    // The total must equal one pass over the table, although eight threads may each have found the
    // list empty.
    EXPECT_EQ(factory.getTypeCount(), Z5ModuleFactory::kBuiltInCount);
    for (const auto& slot : slots)
        EXPECT_NE(slot.module, nullptr);
}

TEST(Z5PartSlot, BuildParametersTakesTheVisibleValuesThenMuteAndSolo)
{
    Z5PartSlot empty;
    empty.module = new EmptyModule();
    empty.mute = true;
    empty.buildParameters();
    EXPECT_EQ(empty.parameterCount, 0);
    // Mute and solo follow the module's visible parameters at parameterCount and parameterCount +
    // 1. With no visible parameters they sit at 0 and 1, and a set flag is stored as 1.0.
    EXPECT_EQ(empty.parameterEntries[0].value, 1.0f);
    EXPECT_EQ(empty.parameterEntries[1].value, 0.0f);

    Z5PartSlot full;
    auto* module = new DspTestModule();
    // Setting 0.125 before the build shows that the entries take the module's current values;
    // parameter 0 is left alone and reads 0.5.
    module->setParameter(2, 0.125f);
    full.module = module;
    full.solo = true;
    full.buildParameters();
    ASSERT_EQ(full.parameterCount, Felu::Test::kDspTestVisible);
    EXPECT_EQ(full.parameterEntries[2].value, 0.125f);
    EXPECT_EQ(full.parameterEntries[0].value, 0.5f);
    EXPECT_EQ(full.parameterEntries[full.parameterCount].value, 0.0f);
    EXPECT_EQ(full.parameterEntries[full.parameterCount + 1].value, 1.0f);
    // The + 2 takes in the mute and solo entries, which must also start without an assignment.
    for (int i = 0; i < full.parameterCount + 2; ++i)
        EXPECT_EQ(full.parameterEntries[i].firstAssignment, nullptr);
    EXPECT_EQ(full.runState.load(), Z5PartSlot::kInitialRunState);
}

TEST(Z5PartEntry, AssignmentCopiesSlotAndDescendantsButNotOwnership)
{
    // These three are declared before the slot and the entries because the observer writes to them
    // when the module is released.
    std::vector<Felu::Test::DspObserverEvent> events;
    int idleCalls = 0;
    bool observerGone = false;
    Z5PartSlot* slot = new Z5PartSlot();
    auto* module = new DspTestModule();
    module->setObserver(new Felu::Test::RecordingDspObserver(events, idleCalls, observerGone));
    slot->module = module;
    {
        Z5PartEntry owner;
        owner.slot = slot;
        owner.descendants = 3;
        Z5PartEntry view;
        view.owned = false;
        // Assignment copies the slot pointer and the descendant count but leaves the target's own
        // owned flag, so view stays a plain reference.
        view = owner;
        EXPECT_EQ(view.slot, slot);
        EXPECT_EQ(view.descendants, 3);
        EXPECT_FALSE(view.owned);
        // Copy construction gives a non-owning entry even though its source owns the slot.
        Z5PartEntry copy(owner);
        EXPECT_FALSE(copy.owned);
        EXPECT_EQ(copy.slot, slot);
    }
    // Three entries pointed to the same slot, but only owner deletes it at the end of the scope.
    // One event therefore means one release, and the observer went with the module.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event, Ysk::Z5M::ObserverEvent::kReleased);
    EXPECT_TRUE(observerGone);
    EXPECT_EQ(Z5PartEntry::kDataId, Ysk::Z5M::fourCharCode("Z5pc"));
}

TEST(Z5Part, ProcessPassesTheInputSilenceOn)
{
    Z5Part part(nullptr, nullptr);
    struct Case { std::uint64_t in; std::uint64_t out; };
    // Output silence survives only when the input is silent too. In the second row the input is
    // not marked silent, so the flag is cleared and 0 remains; in the third kOutputsInvalid passes
    // through unchanged.
    const Case cases[] = {
        { ProcessFlags::kInputSilent | ProcessFlags::kOutputSilent, ProcessFlags::kInputSilent | ProcessFlags::kOutputSilent },
        { ProcessFlags::kOutputSilent, 0 },
        { ProcessFlags::kOutputSilent | ProcessFlags::kOutputsInvalid, ProcessFlags::kOutputsInvalid },
    };
    for (const auto& c : cases) {
        std::uint64_t flags = c.in;
        // The part has no modules and gets null buffers, so the flags are the only thing this call
        // can change.
        part.process(nullptr, nullptr, 64, &flags, 0);
        EXPECT_EQ(flags, c.out) << c.in;
    }
    EXPECT_EQ(part.getNumParameters(0), 0);
}
