// Rack edits on the UI thread outside any load, as the editor's scripts make them (modules and
// layers added through the instrument's script API, renamed, removed through the engine's
// removal request, re-voiced, their settings rewritten), beside the host's prepares at changing
// rates and block sizes on its own thread: each edit holds the instrument's structure, so no
// prepare walks a rack, the uid registry or a module while it changes.

#include "engine/model/registry/PluginFactories.h"
#include "framework/plugin/StructureLock.h"
#include "tests/engine/host/LatencyFixture.h"
#include "tests/support/HangGuard.h"
#include "tests/support/TestInstrument.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace Felu::Test {
namespace {

// A test effect (it passes its input on) whose suspend, the first step of a host's prepare (mains
// off), runs `onSuspend` with the structure and the processing mutex held.
class PrepareGateEffect : public InstrumentTestEffect {
public:
    using InstrumentTestEffect::InstrumentTestEffect;
    void suspend() override
    {
        InstrumentTestEffect::suspend();
        if (onSuspend)
            onSuspend();
    }

    // Set before the host's thread starts, cleared once it has ended.
    std::function<void()> onSuspend;
};
const VorPluginInfo kPrepareGateInfo { "@RackEditGate", "Rack Edit Gate", "Tests", 0x1e, 0, 0.1f };
constexpr const char* kGateUid = "gate";

// The rack the edits start from and come back to: a sounding layer through one Maximizer and a
// filter, the gate and one Maximizer in the instrument's rack, each Maximizer at LookAhead 0.5.
const std::string kEditedRack = latencyState(
    soundingLayer("layerA", "oscA", latencyMaximizer("maxA", "0.5") + R"(,{"path":"@TRF","uid":"filterA"})"),
    std::string(R"({"path":")") + kPrepareGateInfo.key + R"(","uid":")" + kGateUid + R"("},)"
        + latencyMaximizer("maxB", "0.5"));
const std::vector<std::string> kEditedRackUids = { "layerA", "layerA.oscGlobalParameters", "oscA", "maxA", "filterA",
                                                   kGateUid, "maxB" };
// Maximizers the signal passes in the edited rack: the longest layer's, then the instrument's.
constexpr int kEditedRackMaximizers = 2;

// Script helpers the edits call, defined once in the engine's context: a Maximizer at LookAhead
// 0.5 added to a layer or (with '') to the instrument's rack.
const std::string kEditScripts =
    "function addMaximizer(uid, layer) {\n"
    "    var added = plugin.instrument.addEffect('@Z5Maximizer', uid, layer);\n"
    "    added.setParameter(" + std::to_string(kLookAheadIndex) + ", " + std::to_string(kHalfLookAhead) + ");\n"
    "    return added.uid;\n"
    "}\n"
    "function rewriteSettings(uid) { var m = plugin.instrument.getModule(uid); m.settings = m.settings; }\n";

// One edit: the script that makes it, the uids it adds and takes away, the Maximizers the signal
// passes after it (the longest layer's chain, then the instrument's rack), and a script whose
// answer shows the edit made (none: the uids show it).
struct RackEdit {
    const char* what;
    std::string script;
    std::vector<std::string> added;
    std::vector<std::string> removed;
    int maximizers;
    std::string probe = {};
    std::string answer = {};
};

// Every adder, a layer's and the instrument's, renames, then every module and the layer taken
// away again through the removal request: the rack ends as it began.
const std::vector<RackEdit> kAddsAndRemovals = {
    { "a Maximizer in the instrument's rack", "addMaximizer('maxI', '')", { "maxI" }, {}, 3 },
    { "a layer", "plugin.instrument.addLayer('', 'layerB')", { "layerB", "layerB.oscGlobalParameters" }, {}, 3 },
    { "a Maximizer in the new layer", "addMaximizer('maxL1', 'layerB')", { "maxL1" }, {}, 3 },
    { "a second Maximizer in the new layer", "addMaximizer('maxL2', 'layerB')", { "maxL2" }, {}, 4 },
    { "an oscillator in the new layer", "plugin.instrument.addOscillator('@OmbraKOsc', 'oscB', 'layerB')", { "oscB" },
      {}, 4 },
    { "a modulator in the new layer", "plugin.instrument.addModulator('lLFX', 'lfoB', 'layerB')", { "lfoB" }, {}, 4 },
    { "a modulator in the instrument", "plugin.instrument.addModulator('lLFX', 'lfoI', '')", { "lfoI" }, {}, 4 },
    { "a MIDI player in the new layer", "plugin.instrument.addMidiPlayer('@MidiNoteFilter', 'notesB', 'layerB')",
      { "notesB" }, {}, 4 },
    { "a MIDI player in the instrument", "plugin.instrument.addMidiPlayer('@MidiNoteFilter', 'notesI', '')",
      { "notesI" }, {}, 4 },
    { "a utility", "plugin.instrument.addUtility('lppres', 'panelI')", { "panelI" }, {}, 4 },
    { "the added Maximizer renamed", "plugin.instrument.getModule('maxI').uid = 'maxR'", { "maxR" }, { "maxI" }, 4 },
    { "the added Maximizer named back", "plugin.instrument.getModule('maxR').uid = 'maxI'", { "maxI" }, { "maxR" }, 4 },
    // A layer's own oscillator parameters are named after it and move with it.
    { "the new layer renamed", "plugin.instrument.getModule('layerB').uid = 'layerR'",
      { "layerR", "layerR.oscGlobalParameters" }, { "layerB", "layerB.oscGlobalParameters" }, 4 },
    { "the new layer named back", "plugin.instrument.getModule('layerR').uid = 'layerB'",
      { "layerB", "layerB.oscGlobalParameters" }, { "layerR", "layerR.oscGlobalParameters" }, 4 },
    { "a Maximizer taken out of the new layer", "plugin.removeModule('maxL2')", {}, { "maxL2" }, 3 },
    { "the new layer with its modules", "plugin.removeModule('layerB')", {},
      { "layerB", "layerB.oscGlobalParameters", "maxL1", "oscB", "lfoB", "notesB" }, 3 },
    { "the instrument's modulator, MIDI player and utility",
      "plugin.removeModule('lfoI'); plugin.removeModule('notesI'); plugin.removeModule('panelI')", {},
      { "lfoI", "notesI", "panelI" }, 3 },
    { "the instrument's added Maximizer", "plugin.removeModule('maxI')", {}, { "maxI" }, 2 },
};

// The filter's processing level: 1 (the layer's) as loaded and put back, 0 per voice.
const std::string kFilterLevel = "plugin.instrument.getModule('filterA').processingLevel";

// Changes that run inside a suspension of processing: re-voices, a rewrite of settings the audio
// thread reads, and removals (put back by the adders, so the rack ends as it began).
const std::vector<RackEdit> kSuspendedChanges = {
    { "the filter re-voiced per voice", "plugin.instrument.getModule('filterA').processingLevel = 0", {}, {}, 2,
      kFilterLevel, "0" },
    { "the filter re-voiced for the layer", "plugin.instrument.getModule('filterA').processingLevel = 1", {}, {}, 2,
      kFilterLevel, "1" },
    { "the instrument's Maximizer's settings rewritten", "rewriteSettings('maxB')", {}, {}, 2 },
    { "the layer's Maximizer taken out", "plugin.removeModule('maxA')", {}, { "maxA" }, 1 },
    { "the layer's Maximizer put back", "addMaximizer('maxA', 'layerA')", { "maxA" }, {}, 2 },
    { "the instrument's Maximizer taken out", "plugin.removeModule('maxB')", {}, { "maxB" }, 1 },
    { "the instrument's Maximizer put back", "addMaximizer('maxB', '')", { "maxB" }, {}, 2 },
    { "the filter taken out", "plugin.removeModule('filterA')", {}, { "filterA" }, 2 },
    { "the filter put back", "plugin.instrument.addEffect('@TRF', 'filterA', 'layerA')", { "filterA" }, {}, 2,
      kFilterLevel, "1" },
};

// Rounds of a table's edits.
constexpr int kEditRounds = 3;

class EngineRackEdits : public EngineLatency {
protected:
    EngineRackEdits()
    {
        Vudarar::GlobalFactory<VorEffect>::getInstance().registerCreator(
            kPrepareGateInfo.key, &createInstrumentTestKind<PrepareGateEffect, &kPrepareGateInfo>, &kPrepareGateInfo);
    }

    // Makes the edits on this (the UI) thread, kEditRounds times over, while the host's thread
    // prepares at changing rates and block sizes and renders blocks that strike a note after each
    // prepare. Each edit starts while a prepare is held at the gate as it begins, inside the
    // structure, and lets it go on: an edit that holds the structure waits for the rest of that
    // prepare, one that does not runs beside its rate and block size changes; prepares that come
    // while an edit runs pass the gate. After each edit, holding the structure so that
    // no prepare runs meanwhile: the modules are in place and the racks delay by their
    // Maximizers at the rate prepared last. At the end: every block was finite, the host is told
    // the rack's delay, and the instrument plays as its state loaded afresh.
    void editBesidePrepares(const std::vector<RackEdit>& edits)
    {
        EngineVst& opened = createAndOpen();
        ASSERT_EQ(opened.applyState(kEditedRack), 1);
        eval(kEditScripts);
        VorInstrument* instrument = opened.getInstrument();
        auto* gate = dynamic_cast<PrepareGateEffect*>(opened.findPluginByUid(kGateUid));
        ASSERT_NE(gate, nullptr);
        std::set<std::string> placed(kEditedRackUids.begin(), kEditedRackUids.end());
        // Counts only, relaxed on purpose: the hand-over orders nothing else between the threads,
        // so an edit that takes no lock meets the prepares before it as well as the one beside it.
        std::atomic<int> heldPrepares { 0 };
        std::atomic<int> startedEdits { 0 };
        std::atomic<int> finishedEdits { 0 };
        std::atomic<bool> editsDone { false };
        // A prepare that finds the UI thread between edits is held until the next edit starts.
        gate->onSuspend = [&heldPrepares, &startedEdits, &finishedEdits, &editsDone]() {
            const int started = startedEdits.load(std::memory_order_relaxed);
            if (editsDone.load(std::memory_order_relaxed) || finishedEdits.load(std::memory_order_relaxed) != started)
                return;
            heldPrepares.fetch_add(1, std::memory_order_relaxed);
            waitUntil(
                [&startedEdits, &editsDone, started]() {
                    return startedEdits.load(std::memory_order_relaxed) != started
                        || editsDone.load(std::memory_order_relaxed);
                },
                "the UI thread's next edit");
        };
        int unfiniteBlocks = 0;
        std::thread hostThread([this, &opened, &unfiniteBlocks, &editsDone]() {
            while (!editsDone.load(std::memory_order_relaxed)) {
                for (const HostSetup& setup : kHostSetups) {
                    prepareFor(opened, setup);
                    for (int block = 0; block < kBlocksPerPrepare; ++block)
                        if (!isFinite(processBlockStriking(block == 0)))
                            ++unfiniteBlocks;
                }
            }
        });
        bool held = true;
        for (int round = 0; round < kEditRounds && held; ++round) {
            for (const RackEdit& edit : edits) {
                const int started = startedEdits.load(std::memory_order_relaxed);
                held = waitUntil(
                    [&heldPrepares, started]() { return heldPrepares.load(std::memory_order_relaxed) > started; },
                    "a prepare held at the gate");
                if (!held)
                    break;
                startedEdits.store(started + 1, std::memory_order_relaxed);
                eval(edit.script);
                if (!edit.probe.empty()) {
                    EXPECT_EQ(eval(edit.probe), edit.answer) << edit.what << ", round " << round;
                }
                for (const std::string& uid : edit.added)
                    placed.insert(uid);
                for (const std::string& uid : edit.removed)
                    placed.erase(uid);
                const Vudarar::StructureLock structure(instrument);
                for (const std::string& uid : placed)
                    EXPECT_NE(opened.findPluginByUid(uid), nullptr) << edit.what << ", round " << round << ": " << uid;
                for (const std::string& uid : edit.removed)
                    EXPECT_EQ(opened.findPluginByUid(uid), nullptr) << edit.what << ", round " << round << ": " << uid;
                const float rate = opened.getSampleRate();
                EXPECT_EQ(opened.computeLatency(), kDescriptionDelay + edit.maximizers * halfDelayAt(rate))
                    << edit.what << ", round " << round << ", at " << rate << " Hz";
                finishedEdits.store(started + 1, std::memory_order_relaxed);
            }
        }
        editsDone.store(true, std::memory_order_relaxed);
        hostThread.join();
        gate->onSuspend = nullptr;
        EXPECT_EQ(unfiniteBlocks, 0);
        EXPECT_EQ(opened.getFailedBlockCount(), 0u);
        // The host ends on its own setup; a change since its last prepare is taken once it has held.
        for (int i = 0; i < EngineVst::kLatencySettleTicks; ++i)
            tick();
        const VstInt32 expected = kDescriptionDelay + kEditedRackMaximizers * kDelayAtHalf;
        EXPECT_EQ(opened.getReportedLatency(), expected);
        EXPECT_EQ(opened.computeLatency(), expected);
        expectPlaysAsItsStateLoadedAfresh("the edited rack");
    }

    ScopedSteppingUidTime uidTime;
};

// ThreadSanitizer sees an edit meet a prepare; AddressSanitizer sees a prepare reach a module
// an edit freed.
class EngineRackEditsConcurrency : public EngineRackEdits {};
class EngineRackEditsSanitized : public EngineRackEdits {};

} // namespace

TEST_F(EngineRackEditsConcurrency, ModulesAndLayersAddedAndRemovedBesidePreparesStayInPlace)
{
    editBesidePrepares(kAddsAndRemovals);
}

TEST_F(EngineRackEditsSanitized, ModulesAndLayersAddedAndRemovedBesidePreparesStayInPlace)
{
    editBesidePrepares(kAddsAndRemovals);
}

TEST_F(EngineRackEditsConcurrency, ChangesInsideASuspensionBesidePreparesLeaveTheRackWhole)
{
    editBesidePrepares(kSuspendedChanges);
}

TEST_F(EngineRackEditsSanitized, ChangesInsideASuspensionBesidePreparesLeaveTheRackWhole)
{
    editBesidePrepares(kSuspendedChanges);
}

} // namespace Felu::Test
