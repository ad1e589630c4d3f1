// Every part the patch host's factory builds, rendered through a real patch and compared with
// its stored render (tests/dsp/host/PartStoredRenders.txt): effects hear the fixed signal
// through an "AudioInput" part before them, instruments play the fixed phrase, MIDI parts play
// it into a "TestSynth" after them; each at its defaults and with its visible parameters moved.
// Instruments that play content get it from the fixtures of their own tests.
// A part added to the factory fails until it is stored or listed below.
//
// A changed stored render is a reviewed change, never a routine update: rewrite the file only
// for a change meant to alter the sound, and say which parts changed in the commit. To rewrite
// both files: scripts/update-stored-renders.sh (only this test's file:
// FELU_UPDATE_STORED_RENDERS=1 build/tests/dsp_host_tests --gtest_filter='PartStoredRenders*').

#include "dsp/base/math/RandomGenerators.h"
#include "dsp/effects/delays/ProDelay.h"
#include "dsp/effects/patch-parts/TuningReference.h"
#include "dsp/host/Z5ModuleFactory.h"
#include "dsp/instruments/modernanalog/instrument/ModernAnalogV2.h"
#include "tests/dsp/instruments/drum/DrumRig.h"
#include "tests/dsp/instruments/organ/OrganRig.h"
#include "tests/dsp/instruments/physicalmodel/PhysicalModelRig.h"
#include "tests/dsp/instruments/sampler/SamplerRig.h"
#include "tests/dsp/instruments/scratcher/ScratcherRig.h"
#include "tests/support/StoredRenders.h"
#include "tests/support/SynthPartRig.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace Felu::Test;
using Ysk::Z5M::Z5ModuleFactory;
namespace ModuleKind = Ysk::Z5M::ModuleKind;

namespace {
namespace PartStoredRendersTestHelpers {
const std::filesystem::path kFile =
    std::filesystem::path(FELU_TESTS_SOURCE_DIR) / "dsp" / "host" / "PartStoredRenders.txt";

const char* const kHeader =
    "Stored renders of every part the patch host builds, written by PartStoredRendersTest.cpp.\n"
    "A changed line is a reviewed change, never a routine update. To rewrite: scripts/update-stored-renders.sh\n"
    "Columns: part, frames, fingerprint, probes (left, right), segment RMS (left, right).";
} // namespace PartStoredRendersTestHelpers
constexpr const char* kPartInputType = "AudioInput";
constexpr const char* kPartPlayedSynthType = "TestSynth";
constexpr std::uint32_t kPartRandomSeed = 7919;
const std::string kPartFactoryContent = FELU_TESTS_SOURCE_DIR "/../content/data.mvcz";

// Parts the patch host builds that are not rendered here, and why.
const std::map<std::string, std::string> kPartsNotRendered = {};

// Plays the fixed phrase (unless `phrase` is false) into the driver's patch, block by block,
// from its recording's end: the left and right host outputs.
StoredRenders::Summary playThrough(SynthPatchDriver& driver, bool phrase)
{
    driver.out.clear();
    std::size_t next = 0;
    for (std::size_t at = 0; at < StoredRenders::kFrames; at += StoredRenders::kBlock) {
        const std::size_t end = at + StoredRenders::kBlock;
        for (; phrase && next < std::size(StoredRenders::kPhrase) && StoredRenders::kPhrase[next].frame < end; ++next) {
            const StoredRenders::PhraseEvent& e = StoredRenders::kPhrase[next];
            driver.midi(e.status, e.data1, e.data2, static_cast<int>(e.frame - at));
        }
        driver.block(StoredRenders::kBlock);
    }
    driver.patch.idle();
    return StoredRenders::summarise(driver.out.left, driver.out.right);
}

// Every visible parameter of part `index` moved, when asked.
void moveParameters(SynthPatchDriver& driver, int index, bool moved)
{
    Ysk::Z5M::vqDSP* part = driver.part(index);
    for (int i = 0; moved && part != nullptr && i < static_cast<int>(part->getNumParameters(0)); ++i)
        driver.setParameter(index, i, StoredRenders::movedValue(i));
}

SynthStream::Settings partSettings()
{
    SynthStream::Settings settings;
    settings.rate = StoredRenders::kRate;
    settings.block = StoredRenders::kBlock;
    settings.playing = true;
    return settings;
}

// What a part needs besides its defaults: room per voice, a content folder, parameters set
// over the defaults or the moved values.
struct PartSetup {
    std::uint64_t voiceBlockBytes = SynthPatchDriver::kVoiceBlockBytes;
    std::string contentFolder;
    std::vector<std::pair<int, float>> parameters;
};

// The part of `typeName` through a patch, as its kind plays, at its defaults or moved.
StoredRenders::Summary renderPart(const char* typeName, std::uint32_t kind, bool moved, const PartSetup& setup = {})
{
    Ysk::Z5M::RandomTesting::seedThisThread(kPartRandomSeed);
    SynthPatchDriver driver(partSettings(), setup.contentFolder, setup.voiceBlockBytes);
    const bool hearsInput = kind == ModuleKind::kEffect || kind == ModuleKind::kInstrumentEffect;
    if (hearsInput) {
        EXPECT_NE(driver.insert(kPartInputType), nullptr) << kPartInputType;
        driver.hostInput = { StoredRenders::fixedInput(0), StoredRenders::fixedInput(1) };
    }
    EXPECT_NE(driver.insert(typeName), nullptr) << typeName;
    const int index = driver.patch.getNumParts() - 1;
    moveParameters(driver, index, moved);
    for (const auto& [parameter, value] : setup.parameters)
        driver.setParameter(index, parameter, value);
    if (kind == ModuleKind::kMidiPart) {
        EXPECT_NE(driver.insert(kPartPlayedSynthType), nullptr);
    }
    driver.prepare();
    return playThrough(driver, kind != ModuleKind::kEffect);
}

// Instruments that play content or need more room per voice, with the rigs of their own tests.
using PartRender = std::function<StoredRenders::Summary(bool moved)>;
const std::map<std::string, PartRender>& partFixtures()
{
    static const std::map<std::string, PartRender> fixtures = {
        { "ModernAnalogV2",
          [](bool moved) {
              PartSetup setup;
              setup.voiceBlockBytes = Ysk::Z5M::ModernAnalogV2::VoiceState::kBlockBytes;
              return renderPart("ModernAnalogV2", ModuleKind::kInstrument, moved, setup);
          } },
        // The reference tone sounds once switched on.
        { "TuningReference",
          [](bool moved) {
              PartSetup setup;
              setup.parameters = { { Ysk::Z5M::TuningReference::kOn, 1.0f } };
              return renderPart("TuningReference", ModuleKind::kInstrument, moved, setup);
          } },
        // Echoes that come back within the render.
        { "ProDelay",
          [](bool moved) {
              constexpr float kShortTime = 0.02f;
              PartSetup setup;
              setup.parameters = { { Ysk::Z5M::ProDelay::kSync, 0.0f },
                                   { Ysk::Z5M::ProDelay::kTime, kShortTime },
                                   { Ysk::Z5M::ProDelay::kTime2, 2.0f * kShortTime } };
              return renderPart("ProDelay", ModuleKind::kEffect, moved, setup);
          } },
        // The rotor's responses and the sequencer's patterns are factory content.
        { "ConvolutionLeslie",
          [](bool moved) {
              PartSetup setup;
              setup.contentFolder = kPartFactoryContent;
              return renderPart("ConvolutionLeslie", ModuleKind::kEffect, moved, setup);
          } },
        { "StepSequencerV2",
          [](bool moved) {
              PartSetup setup;
              setup.contentFolder = kPartFactoryContent;
              return renderPart("StepSequencerV2", ModuleKind::kMidiPart, moved, setup);
          } },
        { "Sampler",
          [](bool moved) {
              Ysk::Z5M::RandomTesting::seedThisThread(kPartRandomSeed);
              SamplerPatch rig(StoredRenders::kRate, StoredRenders::kBlock);
              EXPECT_TRUE(rig.useTone());
              moveParameters(*rig.driver, 0, moved);
              return playThrough(*rig.driver, true);
          } },
        { "Scratcher",
          [](bool moved) {
              constexpr double kScratchedTone = 330.0;
              Ysk::Z5M::RandomTesting::seedThisThread(kPartRandomSeed);
              ScratchPatch rig(StoredRenders::kRate, StoredRenders::kBlock);
              rig.addSine("tone", kScratchedTone);
              EXPECT_TRUE(rig.choose("tone"));
              moveParameters(*rig.driver, 0, moved);
              return playThrough(*rig.driver, true);
          } },
        { "PhysicalModel",
          [](bool moved) {
              Ysk::Z5M::RandomTesting::seedThisThread(kPartRandomSeed);
              PluckPatch rig(StoredRenders::kRate, StoredRenders::kBlock);
              rig.addExciter("pluck");
              EXPECT_TRUE(rig.choose("pluck"));
              moveParameters(*rig.driver, 0, moved);
              return playThrough(*rig.driver, true);
          } },
        { "TonewheelOrgan",
          [](bool moved) {
              Ysk::Z5M::RandomTesting::seedThisThread(kPartRandomSeed);
              OrganPatch rig(StoredRenders::kRate, StoredRenders::kBlock);
              EXPECT_TRUE(rig.load("wheels.bin", OrganWheelFile::bytes()));
              moveParameters(*rig.driver, 0, moved);
              return playThrough(*rig.driver, true);
          } },
        { "DrumSynth",
          [](bool moved) {
              Ysk::Z5M::RandomTesting::seedThisThread(kPartRandomSeed);
              DrumPatch rig(StoredRenders::kBlock);
              rig.folder.writeAllNoises();
              EXPECT_NE(rig.add(), nullptr);
              rig.useKit(drumKickKit());
              moveParameters(rig.driver, 0, moved);
              return playThrough(rig.driver, true);
          } },
    };
    return fixtures;
}

} // namespace

TEST(PartStoredRenders, EveryBuiltPartSoundsAsStored)
{
    std::map<std::string, StoredRenders::Summary> rendered;
    for (int i = 0; i < Z5ModuleFactory::kBuiltInCount; ++i) {
        const char* name = Z5ModuleFactory::builtInName(i);
        if (name == nullptr || Z5ModuleFactory::builtInCreator(i) == nullptr || kPartsNotRendered.count(name) != 0)
            continue;
        const auto fixture = partFixtures().find(name);
        for (const bool moved : { false, true }) {
            const std::string kind = moved ? std::string(name) + StoredRenders::kMovedSuffix : std::string(name);
            rendered[kind] = fixture != partFixtures().end() ? fixture->second(moved)
                                                             : renderPart(name, Z5ModuleFactory::builtInKind(i), moved);
        }
    }
    EXPECT_GE(rendered.size(), 100u) << "the part creators are linked";
    for (const auto& [name, reason] : kPartsNotRendered)
        EXPECT_GE(Z5ModuleFactory::shared().getKind(name.c_str()), 0) << name << " is listed as not rendered ("
                                                                       << reason << ") but no longer built";
    StoredRenders::expectAsStored(PartStoredRendersTestHelpers::kFile, rendered, PartStoredRendersTestHelpers::kHeader);
}

TEST(PartStoredRenders, AStoredSummaryReadsBackExactlyAndDiffersOnlyPastMinus120Dbfs)
{
    std::vector<float> left = StoredRenders::fixedInput(0);
    std::vector<float> right = StoredRenders::fixedInput(1);
    const StoredRenders::Summary stored = StoredRenders::summarise(left, right);

    TempDir folder;
    const std::filesystem::path file = folder.write("renders.txt", "# a comment\n" + StoredRenders::lineOf("kind", stored) + "\n");
    std::string error;
    const auto read = StoredRenders::readFile(file, error);
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_EQ(read.count("kind"), 1u);
    EXPECT_EQ(read.at("kind").fingerprint, stored.fingerprint);
    EXPECT_EQ(read.at("kind").probes, stored.probes);
    EXPECT_EQ(read.at("kind").levels, stored.levels);
    EXPECT_EQ(StoredRenders::difference(read.at("kind"), StoredRenders::summarise(left, right)), "");

    struct Case {
        const char* what;
        std::size_t frame;
        float change;
        bool differs;
    };
    const Case cases[] = {
        { "a probe moved below the tolerance", StoredRenders::kProbeSpacing, 0.5f * StoredRenders::kTolerance, false },
        { "a probe moved past it", StoredRenders::kProbeSpacing, 4.0f * StoredRenders::kTolerance, true },
        { "a loud click between probes", StoredRenders::kProbeSpacing + 1, 0.5f, true },
    };
    for (const Case& c : cases) {
        std::vector<float> changed = left;
        changed[c.frame] += c.change;
        const StoredRenders::Summary summary = StoredRenders::summarise(changed, right);
        EXPECT_NE(summary.fingerprint, stored.fingerprint) << c.what;
        EXPECT_EQ(!StoredRenders::difference(stored, summary).empty(), c.differs) << c.what;
    }
    EXPECT_FALSE(StoredRenders::difference(stored, StoredRenders::summarise(right, left)).empty()) << "channels swapped";

    folder.write("broken.txt", "kind\t12000\tnot enough columns\n");
    StoredRenders::readFile(folder.path() / "broken.txt", error);
    EXPECT_NE(error.find("broken.txt:1"), std::string::npos) << error;
}
