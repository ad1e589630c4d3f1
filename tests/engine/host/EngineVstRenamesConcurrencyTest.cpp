// Renames on the UI thread while the song plays, as the editor's scripts make them (a module's
// uid set, the script API's adders naming what they create, removals through the engine's
// request, a module's program state set again), beside the audio thread's blocks, which render
// the renamed modules, strike notes and carry out the host's resets, and beside a host thread
// writing the engine's parameters, which drive modules named by uid: neither reads a name, a
// uid lookup or anything else the UI thread rewrites or frees meanwhile. Names alternate between
// short ones and ones past a string's small buffer, so that a rename reallocates the name a
// block would otherwise be reading.

#include "framework/platform/Vst2Interface.h"
#include "framework/plugin/StructureLock.h"
#include "tests/engine/host/LatencyFixture.h"
#include "tests/support/HangGuard.h"
#include "tests/support/SignalLevels.h"
#include "tests/support/TestInstrument.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Felu::Test {
namespace {

// A layer that sounds and draws: an Ombra-K oscillator, a noise oscillator (its notes' streams
// named by its uid), a grain cloud (a library effect drawing from its uid's stream) that an LFO
// modulates, and a MIDI player; the instrument's rack holds a Maximizer at LookAhead 0.5.
const std::string kRenamedRack = latencyState(
    R"({"path":"@VorLayer","uid":"layerA","oscs":[{"path":"@OmbraKOsc","uid":"oscA"},)"
    R"({"path":"@Noise","uid":"noiseA"}],"fxs":[{"path":"@Z5GrainCloud","uid":"grainsA"}],)"
    R"("mods":[{"path":"lLFX","uid":"lfoA","links":[{"uid":"grainsA","p":5}]}],)"
    R"("midiPlayers":[{"path":"@MidiNoteFilter","uid":"notesA"}]})",
    latencyMaximizer("maxB", "0.5"));
const std::vector<std::string> kRenamedRackUids = { "layerA", "layerA.oscGlobalParameters", "oscA", "noiseA",
                                                    "grainsA", "lfoA", "notesA", "maxB" };

// Names past the small-string buffer (15 characters), and a longer one, so that each rename from
// one to the next frees the buffer the name was in.
const std::string kLongGrains = "grainsA.renamed.past.the.small.buffer";
const std::string kLongerGrains = kLongGrains + ".and.longer.still";
const std::string kLongMaximizer = "maxB.renamed.past.the.small.buffer";
const std::string kLongNoise = "noiseA.renamed.past.the.small.buffer";
const std::string kLongLayer = "layerA.renamed.past.the.small.buffer";
const std::string kLongModulator = "lfoA.renamed.past.the.small.buffer";
const std::string kLongPlayer = "notesA.renamed.past.the.small.buffer";
const std::string kAddedMaximizer = "maximizer.added.past.the.small.buffer";
const std::string kAddedLayerMaximizer = "maximizer.added.to.the.layer.past.the.small.buffer";
const std::string kAddedNoise = "noise.added.past.the.small.buffer";
const std::string kAddedModulator = "lfo.added.past.the.small.buffer";
const std::string kAddedPlayer = "notes.added.past.the.small.buffer";
const std::string kAddedLayer = "layer.added.past.the.small.buffer";

// The engine's parameters: the instrument's level, the grain cloud's first own parameter (a
// module renamed back and forth), the first own parameter of "maxI" (a name an added Maximizer
// takes for a while) and of "Fx" (a module that never exists).
const std::string kRenamedRackParameters = R"({"p":[{"id":"level","m":{"t":"@VorInstrument","p":0}},)"
    R"({"id":"grains","m":{"t":"grainsA","p":5}},{"id":"added","m":{"t":"maxI","p":5}},)"
    R"({"id":"absent","m":{"t":"Fx","p":5}}]})";
constexpr int kRenamedRackParameterCount = 4;
constexpr int kGrainsParameter = 1;
constexpr int kGrainsTarget = 5;
constexpr float kWrittenValue = 0.25f;
// The values the host thread writes in turn, all of them sounding.
constexpr float kLowestWrittenValue = 0.5f;
constexpr int kWrittenSteps = 50;
constexpr float kWrittenStep = 0.01f;

std::string renaming(const std::string& from, const std::string& to)
{
    return "plugin.instrument.getModule('" + from + "').uid = '" + to + "'";
}

// The module's own program state set again by a script (its values, settings and voices rewritten).
std::string programStateSetAgain(const std::string& uid)
{
    return "var m = plugin.instrument.getModule('" + uid + "'); m.setProgramState(m.getProgramState())";
}

// One edit: the script that makes it, and the uids it adds and takes away.
struct NameEdit {
    const char* what;
    std::string script;
    std::vector<std::string> added;
    std::vector<std::string> removed;
};

// Renames of the modules a block renders or ticks (the grain cloud, a link's target, among them),
// long and back, and their program states set again; every adder of the script API naming
// what it creates past the small buffer (the instrument's adders rename a module already in its
// rack); renames of added modules; then every added module taken away: the rack ends as it began.
const std::vector<NameEdit> kNameEdits = {
    { "the layer's grain cloud named long", renaming("grainsA", kLongGrains), { kLongGrains }, { "grainsA" } },
    { "the grain cloud named longer", renaming(kLongGrains, kLongerGrains), { kLongerGrains }, { kLongGrains } },
    { "the grain cloud named back", renaming(kLongerGrains, "grainsA"), { "grainsA" }, { kLongerGrains } },
    { "the grain cloud's program state set again", programStateSetAgain("grainsA"), {}, {} },
    { "the noise oscillator's program state set again", programStateSetAgain("noiseA"), {}, {} },
    { "the instrument's Maximizer named long", renaming("maxB", kLongMaximizer), { kLongMaximizer }, { "maxB" } },
    { "the Maximizer named back", renaming(kLongMaximizer, "maxB"), { "maxB" }, { kLongMaximizer } },
    { "the noise oscillator named long", renaming("noiseA", kLongNoise), { kLongNoise }, { "noiseA" } },
    { "the noise oscillator named back", renaming(kLongNoise, "noiseA"), { "noiseA" }, { kLongNoise } },
    { "the LFO named long", renaming("lfoA", kLongModulator), { kLongModulator }, { "lfoA" } },
    { "the LFO named back", renaming(kLongModulator, "lfoA"), { "lfoA" }, { kLongModulator } },
    { "the MIDI player named long", renaming("notesA", kLongPlayer), { kLongPlayer }, { "notesA" } },
    { "the MIDI player named back", renaming(kLongPlayer, "notesA"), { "notesA" }, { kLongPlayer } },
    { "the layer named long", renaming("layerA", kLongLayer), { kLongLayer, kLongLayer + ".oscGlobalParameters" },
      { "layerA", "layerA.oscGlobalParameters" } },
    { "the layer named back", renaming(kLongLayer, "layerA"), { "layerA", "layerA.oscGlobalParameters" },
      { kLongLayer, kLongLayer + ".oscGlobalParameters" } },
    { "a Maximizer added to the instrument's rack",
      "plugin.instrument.addEffect('@Z5Maximizer', '" + kAddedMaximizer + "', '')", { kAddedMaximizer }, {} },
    { "a Maximizer added to the layer",
      "plugin.instrument.addEffect('@Z5Maximizer', '" + kAddedLayerMaximizer + "', 'layerA')",
      { kAddedLayerMaximizer }, {} },
    { "a noise oscillator added to the layer",
      "plugin.instrument.addOscillator('@Noise', '" + kAddedNoise + "', 'layerA')", { kAddedNoise }, {} },
    { "a modulator added to the instrument", "plugin.instrument.addModulator('lLFX', '" + kAddedModulator + "', '')",
      { kAddedModulator }, {} },
    { "a MIDI player added to the instrument",
      "plugin.instrument.addMidiPlayer('@MidiNoteFilter', '" + kAddedPlayer + "', '')", { kAddedPlayer }, {} },
    { "a layer added", "plugin.instrument.addLayer('', '" + kAddedLayer + "')",
      { kAddedLayer, kAddedLayer + ".oscGlobalParameters" }, {} },
    { "the added Maximizer named short", renaming(kAddedMaximizer, "maxI"), { "maxI" }, { kAddedMaximizer } },
    { "the added Maximizer named long again", renaming("maxI", kAddedMaximizer), { kAddedMaximizer }, { "maxI" } },
    { "the added noise oscillator named short", renaming(kAddedNoise, "noiseI"), { "noiseI" }, { kAddedNoise } },
    { "the added modules taken away",
      "plugin.removeModule('" + kAddedMaximizer + "'); plugin.removeModule('" + kAddedLayerMaximizer
          + "'); plugin.removeModule('noiseI'); plugin.removeModule('" + kAddedModulator + "'); plugin.removeModule('"
          + kAddedPlayer + "'); plugin.removeModule('" + kAddedLayer + "')",
      {},
      { kAddedMaximizer, kAddedLayerMaximizer, "noiseI", kAddedModulator, kAddedPlayer, kAddedLayer,
        kAddedLayer + ".oscGlobalParameters" } },
};

// Rounds of the table.
constexpr int kRenameRounds = 3;
// The audio thread strikes a note every kStrikeEvery blocks and asks for a reset after every
// kResetEvery blocks, which the next block carries out.
constexpr int kStrikeEvery = 3;
constexpr int kResetEvery = 2;

class EngineRenames : public EngineLatency {
protected:
    // Makes the edits on this (the UI) thread, kRenameRounds times over, each once the audio
    // thread has rendered a block and carried out a reset since the one before, while the audio
    // thread renders blocks, strikes notes and asks for resets and a host thread writes every
    // parameter in turn. After each edit, holding the structure: the modules are in place under
    // their names. At the end: every block was finite, a reset was carried out for each edit, a
    // host's write still reaches the grain cloud and the LFO still modulates it, and, its modules
    // named long, the instrument plays as its state loaded afresh (each module draws from the
    // stream its current uid names).
    void renameBesideBlocksAndResets()
    {
        content.write("parameters.json", kRenamedRackParameters);
        EngineVst& opened = createAndOpen();
        ASSERT_EQ(opened.applyState(kRenamedRack), 1);
        VorInstrument* instrument = opened.getInstrument();
        std::set<std::string> placed(kRenamedRackUids.begin(), kRenamedRackUids.end());
        for (const std::string& uid : placed)
            ASSERT_NE(opened.findPluginByUid(uid), nullptr) << uid;
        // Counts only, relaxed on purpose: the threads order nothing else through them, so that
        // an edit meets the blocks and resets around it as a user's edit does.
        std::atomic<int> blocks { 0 };
        std::atomic<bool> editsDone { false };
        int unfiniteBlocks = 0;
        std::thread audio([this, &opened, &blocks, &editsDone, &unfiniteBlocks]() {
            for (int block = 0; !editsDone.load(std::memory_order_relaxed); ++block) {
                if (!isFinite(processBlockStriking(block % kStrikeEvery == 0)))
                    ++unfiniteBlocks;
                if (block % kResetEvery == 0)
                    opened.dispatcher(effVendorSpecific, kVstResetVendorIndex, kVstResetVendorValue, nullptr, 0.0f);
                blocks.fetch_add(1, std::memory_order_relaxed);
            }
        });
        std::thread writer([&opened, &editsDone]() {
            for (int step = 0; !editsDone.load(std::memory_order_relaxed); ++step)
                opened.setParameter(step % kRenamedRackParameterCount,
                                    kLowestWrittenValue + static_cast<float>(step % kWrittenSteps) * kWrittenStep);
        });
        bool awaited = true;
        for (int round = 0; round < kRenameRounds && awaited; ++round) {
            for (const NameEdit& edit : kNameEdits) {
                const int blocksSeen = blocks.load(std::memory_order_relaxed);
                const std::uint64_t resetsSeen = opened.getBlockResetCount();
                awaited = waitUntil(
                    [&blocks, &opened, blocksSeen, resetsSeen]() {
                        return blocks.load(std::memory_order_relaxed) > blocksSeen
                            && opened.getBlockResetCount() > resetsSeen;
                    },
                    "a block and a reset since the last edit");
                if (!awaited)
                    break;
                eval(edit.script);
                for (const std::string& uid : edit.removed)
                    placed.erase(uid);
                for (const std::string& uid : edit.added)
                    placed.insert(uid);
                const Vudarar::StructureLock structure(instrument);
                for (const std::string& uid : placed)
                    EXPECT_NE(opened.findPluginByUid(uid), nullptr) << edit.what << ", round " << round << ": " << uid;
                for (const std::string& uid : edit.removed)
                    EXPECT_EQ(opened.findPluginByUid(uid), nullptr) << edit.what << ", round " << round << ": " << uid;
            }
        }
        editsDone.store(true, std::memory_order_relaxed);
        audio.join();
        writer.join();
        EXPECT_EQ(unfiniteBlocks, 0);
        EXPECT_EQ(opened.getFailedBlockCount(), 0u);
        EXPECT_GE(opened.getBlockResetCount(), static_cast<std::uint64_t>(kRenameRounds * kNameEdits.size()));

        for (const auto& [from, to] : { std::pair { "grainsA", kLongGrains }, std::pair { "maxB", kLongMaximizer },
                                        std::pair { "noiseA", kLongNoise } })
            eval(renaming(from, to));
        for (const std::string& uid : { kLongGrains, kLongMaximizer, kLongNoise })
            ASSERT_NE(opened.findPluginByUid(uid), nullptr) << uid;
        // The grain cloud's parameter and the LFO's link followed it through every rename.
        std::thread([&opened]() { opened.setParameter(kGrainsParameter, kWrittenValue); }).join();
        EXPECT_EQ(opened.findPluginByUid(kLongGrains)->getParameter(kGrainsTarget), kWrittenValue);
        EXPECT_EQ(eval("plugin.instrument.getModule('lfoA').numLinks"), "1");
        expectPlaysAsItsStateLoadedAfresh("the renamed rack");
    }

    ScopedSteppingUidTime uidTime;
};

// A note rings through a noise oscillator and a Maximizer from a reset; between its blocks the UI
// thread renames both, past the small buffer and back. What plays is, sample for sample, what
// plays without the renames: a rename restarts no voice, prepares nothing again and changes no
// draw of a note already sounding.
constexpr int kRingingBlocks = 12;
const std::string kRingingRack = latencyState(
    R"({"path":"@VorLayer","uid":"layerA","oscs":[{"path":"@Noise","uid":"noiseA"}],"fxs":[)"
        + latencyMaximizer("maxA", "0.5") + "]}",
    "");
const std::vector<std::pair<int, std::string>> kRingingRenames = {
    { 2, renaming("noiseA", kLongNoise) },
    { 3, renaming("maxA", kLongMaximizer) },
    { 6, renaming(kLongNoise, "noiseA") },
    { 7, renaming(kLongMaximizer, "maxA") },
    { 9, renaming("noiseA", kLongNoise) + "; " + renaming("maxA", kLongMaximizer) },
};

// ThreadSanitizer sees a block read a name a rename writes; AddressSanitizer sees a block read a
// name's buffer a rename freed.
class EngineRenamesConcurrency : public EngineRenames {};
class EngineRenamesSanitized : public EngineRenames {};

} // namespace

TEST_F(EngineRenames, RenamesWhileANoteRingsChangeNoSampleOfIt)
{
    EngineVst& opened = createAndOpen();
    ASSERT_EQ(opened.applyState(kRingingRack), 1);
    // Both channels of kRingingBlocks blocks from a reset, the note struck in the first, each
    // rename made on this thread before the block it names.
    const auto ring = [this](const std::vector<std::pair<int, std::string>>& renames) {
        dispatch(effMainsChanged, 0, 0);
        dispatch(effMainsChanged, 0, 1);
        std::vector<float> samples;
        std::size_t next = 0;
        for (int block = 0; block < kRingingBlocks; ++block) {
            for (; next < renames.size() && renames[next].first == block; ++next)
                eval(renames[next].second);
            const auto& outputs = processBlockStriking(block == 0);
            for (const std::vector<float>& channel : outputs)
                samples.insert(samples.end(), channel.begin(), channel.end());
        }
        return samples;
    };
    const std::vector<float> plain = ring({});
    const std::vector<float> renamed = ring(kRingingRenames);
    EXPECT_GT(peakAbs(plain), kSoundingPeak);
    EXPECT_EQ(largestDifference(renamed, plain), 0.0f);
    EXPECT_NE(opened.findPluginByUid(kLongNoise), nullptr);
    EXPECT_NE(opened.findPluginByUid(kLongMaximizer), nullptr);
}

TEST_F(EngineRenamesConcurrency, RenamesAndAddersBesideBlocksAndResetsLeaveEveryModuleDrawingByItsName)
{
    renameBesideBlocksAndResets();
}

TEST_F(EngineRenamesSanitized, RenamesAndAddersBesideBlocksAndResetsLeaveEveryModuleDrawingByItsName)
{
    renameBesideBlocksAndResets();
}

} // namespace Felu::Test
