/*
 * Exercises a modulator that keeps eight input values in each cell of a grid, blends cells by X
 * and Y, and stores the current inputs into a cell when Snapshot changes to 1. Tests write
 * parameters on the module, run processControlRate() as the control tick, then read the inputs,
 * the outputs or the grid. Moving X or Y makes the next tick overwrite the inputs from the grid,
 * so tests that set inputs by hand let that tick pass first. The settings own the grid, which the
 * render side writes and the UI side saves.
 */
#include "engine/modules/modulators/macros/VorSnapshotModulator.h"

#include "engine/instrument/VorLayer.h"
#include "engine/model/registry/PluginFactory.h"
#include "framework/threading/Executionner.h"
#include "tests/engine/modules/modulators/EnvelopeRig.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>

using namespace Felu::Test;
using Vor::SnapshotGrid;
using Vor::VorSnapshotModulator;

namespace {

using Snap = VorSnapshotModulator;
constexpr int kInput1 = Snap::kFirstInput;

class VorSnapshotModulatorTest : public ::testing::Test {
protected:
    RatedInstrument rig { 44100.0f };

    ModuleHandle<Snap> snapshots(const std::string& uid = "snap")
    {
        return makeModulator<Snap>(rig, VorPlugin::kGlobalLevel, uid);
    }
    static Snap::Voice* voiceOf(Snap& module) { return firstVoice<Snap::Voice>(module); }
    static void writeSettings(Snap& module, const std::string& text)
    {
        ScopedProcessingSuspension suspension(module.getOwnerInstrument());
        ASSERT_TRUE(module.getSnapshotSettings().setState(text));
        module.notifyVoicesSettingsChanged();
    }
    // One control tick of the module as the audio thread runs it.
    static void tick(Snap& module, int ticks = 1)
    {
        for (int i = 0; i < ticks; ++i)
            module.processControlRate();
    }
    // Input 1 is 0 in column 0 and 1 in column 1 of a 2 × 2 grid; row 1 equals row 0.
    static void rampGrid(Snap& module)
    {
        // setCell takes column, row, input and value. The write goes straight to the live grid,
        // with no suspension or notification, and the following ticks read it from there.
        SnapshotGrid& grid = module.getSnapshotSettings().getGrid();
        for (int row = 0; row < 2; ++row) {
            grid.setCell(0, row, 0, 0.0f);
            grid.setCell(1, row, 0, 1.0f);
        }
    }
};

} // namespace

TEST_F(VorSnapshotModulatorTest, NamesDefaultsAndOutputs)
{
    auto module = snapshots();
    EXPECT_EQ(module->getNumParameters(), 20);
    EXPECT_EQ(module->getNumModulationOutputs(), 8);
    const char* names[] = { "X", "Y", "Snapshot", "Select X", "Select Y", "Input1", "Input2", "Input3",
                            "Input4", "Input5", "Input6", "Input7", "Input8" };
    // The names start at kX, not at parameter 0. Thirteen names ending at index 19 put kX at 7 and
    // the first input at 12.
    for (int index = Snap::kX; index < Snap::kNumParameters; ++index) {
        EXPECT_EQ(module->getParameterName(index), names[index - Snap::kX]);
        EXPECT_EQ(module->getParameterDefault(index), 0.0f) << index;
    }
    EXPECT_EQ(module->getParameterName(4), "Freeze");
    EXPECT_EQ(module->getDefaultOutputName(7), "V8");
}

// The position along a row is X * (width - 1), so on two columns X itself is the blend: 0.25 gives
// 0.75 * 0 + 0.25 * 1 = 0.25. With equal rows Y has nothing to change.
TEST_F(VorSnapshotModulatorTest, MovingXMorphsBetweenColumnsAndYHasNoEffectOnEqualRows)
{
    auto module = snapshots();
    rampGrid(*module);
    struct Case {
        float x;
        float y;
        float input1;
    };
    const Case cases[] = { { 0.25f, 0.0f, 0.25f }, { 0.25f, 0.9f, 0.25f }, { 1.0f, 0.3f, 1.0f },
                           { 0.999f, 0.0f, 0.999f }, { 0.0f, 1.0f, 0.0f } };
    for (const Case& c : cases) {
        module->setParameter(Snap::kX, c.x);
        module->setParameter(Snap::kY, c.y);
        tick(*module);
        EXPECT_NEAR(module->getParameter(kInput1), c.input1, 1e-6) << c.x << " " << c.y;
        EXPECT_NEAR(voiceOf(*module)->getOutputValue(0), c.input1, 1e-6);
    }
}

// With three columns, X = 0.9 lies at 0.9 * 2 = 1.8, which blends 0.2 of column 1 with 0.8 of
// column 2: 0.04 + 0.48 = 0.52. X = 1 lies exactly on column 2, which has no right-hand neighbour,
// so the value must come from that column alone.
TEST_F(VorSnapshotModulatorTest, TheLastColumnAloneAtOneAndTheLastTwoJustBelow)
{
    auto module = snapshots();
    writeSettings(*module, R"({"gridWidth": 3, "gridHeight": 1})");
    SnapshotGrid& grid = module->getSnapshotSettings().getGrid();
    grid.setCell(0, 0, 1, 0.0f);
    grid.setCell(1, 0, 1, 0.2f);
    grid.setCell(2, 0, 1, 0.6f);
    module->setParameter(Snap::kX, 1.0f);
    tick(*module);
    EXPECT_EQ(module->getParameter(kInput1 + 1), 0.6f);
    module->setParameter(Snap::kX, 0.9f);
    tick(*module);
    EXPECT_NEAR(module->getParameter(kInput1 + 1), 0.2f + 0.4f * 0.8f, 1e-5) << "between columns 1 and 2";
}

// The default grid holds zeros, so once X and Y move, the morph replaces the inputs set by hand
// with 0.
TEST_F(VorSnapshotModulatorTest, TheDefaultsGiveZeros)
{
    auto module = snapshots();
    for (int j = 0; j < 8; ++j)
        module->setParameter(kInput1 + j, 0.7f);
    module->setParameter(Snap::kX, 0.6f);
    module->setParameter(Snap::kY, 0.3f);
    tick(*module, 2);
    for (int j = 0; j < 8; ++j)
        EXPECT_EQ(module->getParameter(kInput1 + j), 0.0f) << j;
}

// The target column is X * (width - 1) rounded to the nearest: 0.5 * 2 = 1 and 1.0 * 3 = 3, while
// the tie 0.5 * 1 = 0.5 goes to column 0.
TEST_F(VorSnapshotModulatorTest, SnapshotStoresIntoTheNearestCellOnExactlyOne)
{
    struct Case {
        const char* settings;
        float x;
        int column;
    };
    const Case cases[] = { { R"({"gridWidth": 2})", 0.5f, 0 }, { R"({"gridWidth": 3})", 0.5f, 1 },
                           { R"({"gridWidth": 4})", 1.0f, 3 } };
    for (const Case& c : cases) {
        auto module = snapshots();
        writeSettings(*module, c.settings);
        module->setParameter(Snap::kX, c.x);
        tick(*module);
        // The input is set after the tick that handled the new X. Set before it, the value would
        // be overwritten by the morph, and the store would pick up the grid's own value.
        module->setParameter(kInput1 + 2, 0.75f);
        tick(*module);
        module->setParameter(Snap::kSnapshot, 1.0f);
        tick(*module);
        EXPECT_EQ(module->getSnapshotSettings().getGrid().getCell(c.column, 0, 2), 0.75f) << c.settings;
    }
}

// The trigger is a change to exactly 1. Changing the input to 0.9 before repeating 1.0 makes a
// second store visible: the cell would then read 0.9 instead of 0.4.
TEST_F(VorSnapshotModulatorTest, OnlyAChangeToOneStoresAgain)
{
    auto module = snapshots();
    const SnapshotGrid& grid = module->getSnapshotSettings().getGrid();
    module->setParameter(kInput1, 0.4f);
    module->setParameter(Snap::kSnapshot, 0.99f);
    tick(*module);
    EXPECT_EQ(grid.getCell(0, 0, 0), 0.0f) << "0.99 stores nothing";
    module->setParameter(Snap::kSnapshot, 1.0f);
    tick(*module);
    EXPECT_EQ(grid.getCell(0, 0, 0), 0.4f);
    module->setParameter(kInput1, 0.9f);
    module->setParameter(Snap::kSnapshot, 1.0f);
    tick(*module);
    EXPECT_EQ(grid.getCell(0, 0, 0), 0.4f) << "1.0 again without a change stores nothing";
}

// With no voice running, the parameters are only remembered. The starting voice finds Snapshot at
// 1 and stores the inputs, and X = 1 on the default width of 2 selects column 1.
TEST_F(VorSnapshotModulatorTest, AStoredSnapshotOfOneStoresAtVoiceStart)
{
    auto module = makeModulator<Snap>(rig, VorPlugin::kPerVoiceLevel, "snap");
    module->setParameter(Snap::kX, 1.0f);
    module->setParameter(kInput1 + 4, 0.3f);
    module->setParameter(Snap::kSnapshot, 1.0f);
    ASSERT_EQ(module->getSnapshotSettings().getGrid().getCell(1, 0, 4), 0.0f);
    ASSERT_NE(playNote<Snap::Voice>(*module), nullptr);
    EXPECT_EQ(module->getSnapshotSettings().getGrid().getCell(1, 0, 4), 0.3f);
}

TEST_F(VorSnapshotModulatorTest, AProgramStateKeepsItsInputsOnlyWithTheIgnoreFlag)
{
    for (bool ignore : { true, false }) {
        auto module = snapshots();
        writeSettings(*module, ignore ? R"({"ignoreXYAfterSettingsState": true})"
                                      : R"({"ignoreXYAfterSettingsState": false})");
        rampGrid(*module);
        // A program state restores "Select X" after "X", and it sets "X" again.
        module->setParameter(Snap::kSelectX, 0.5f);
        tick(*module);
        // The input now differs from what the grid gives at X = 0.5, so the saved state can tell
        // kept inputs (0.9) from recomputed ones (0.5).
        module->setParameter(kInput1, 0.9f);
        tick(*module);
        picojson::value state;
        module->getProgramState(state, false);

        // Moves X away from 0.5 so that restoring the state really changes it. Without that change
        // there might be no morph to suppress, and both flag settings could give the same result.
        module->setParameter(Snap::kSelectX, 0.0f);
        tick(*module);
        ASSERT_TRUE(module->setProgramStateFromJson(state, false));
        ASSERT_EQ(module->getParameter(Snap::kX), 0.5f);
        tick(*module, 3);
        EXPECT_NEAR(module->getParameter(kInput1), ignore ? 0.9f : 0.5f, 1e-6)
            << (ignore ? "stored inputs survive" : "recomputed from the grid");
        if (ignore) {
            // The flag holds morphing off for a limited number of ticks after a restore. Once they
            // have passed, a new X takes effect as usual, and 0.25 on the ramp gives 0.25.
            tick(*module, static_cast<int>(Snap::kHoldOffTicks));
            module->setParameter(Snap::kX, 0.25f);
            tick(*module);
            EXPECT_NEAR(module->getParameter(kInput1), 0.25f, 1e-6) << "after the hold-off X morphs again";
        }
    }
}

// The default differs by path: a fresh settings object has the flag off, but loading a state that
// lacks the key turns it on. Only an explicit false keeps it off after a load.
TEST_F(VorSnapshotModulatorTest, SettingsWithoutTheIgnoreKeyTurnItOn)
{
    auto module = snapshots();
    auto& settings = module->getSnapshotSettings();
    EXPECT_FALSE(settings.isIgnoringXYAfterState()) << "off by default";
    ASSERT_TRUE(settings.setState(std::string(R"({"gridWidth": 5})")));
    EXPECT_TRUE(settings.isIgnoringXYAfterState());
    ASSERT_TRUE(settings.setState(std::string(R"({"ignoreXYAfterSettingsState": false})")));
    EXPECT_FALSE(settings.isIgnoringXYAfterState());
}

TEST_F(VorSnapshotModulatorTest, DisplaysCellNumbersSwitchAndInputRules)
{
    auto module = snapshots();
    writeSettings(*module, R"({"gridWidth": 4, "gridHeight": 1, "d2": "[\"lo\",\"hi\"]"})");
    struct Case {
        int index;
        float value;
        const char* text;
    };
    // X shows the nearest column counted from 1: with four columns 0.34 * 3 = 1.02 gives "2" and
    // 0.66 * 3 = 1.98 gives "3". With a single row Y shows "1" at both ends. Input 2 has two
    // labels, so 0.9 rounds to index 1, "hi".
    const Case cases[] = { { Snap::kX, 0.0f, "1" },        { Snap::kX, 0.34f, "2" },      { Snap::kX, 0.66f, "3" },
                           { Snap::kX, 1.0f, "4" },        { Snap::kY, 0.0f, "1" },       { Snap::kY, 1.0f, "1" },
                           { Snap::kSnapshot, 0.5f, "OFF" }, { Snap::kSnapshot, 1.0f, "ON" },
                           { kInput1 + 1, 0.9f, "hi" } };
    for (const Case& c : cases)
        EXPECT_EQ(module->getParameterDisplay(c.index, c.value), c.text) << c.index << " " << c.value;
    EXPECT_EQ(module->getParameterDisplay(kInput1, 0.5f), module->VorModulator::getParameterDisplay(kInput1, 0.5f));
    EXPECT_EQ(module->getParameterDisplay(Snap::kSelectX, 0.5f),
              module->VorModulator::getParameterDisplay(Snap::kSelectX, 0.5f));
}

// Writing a Select parameter passes its value on to X or Y, but the reverse direction must stay
// closed: X can move on its own while Select X keeps 0.7.
TEST_F(VorSnapshotModulatorTest, SelectXAlsoSetsXButNotTheOtherWayRound)
{
    auto module = snapshots();
    module->setParameter(Snap::kSelectX, 0.7f);
    EXPECT_EQ(module->getParameter(Snap::kX), 0.7f);
    module->setParameter(Snap::kSelectY, 0.2f);
    EXPECT_EQ(module->getParameter(Snap::kY), 0.2f);
    module->setParameter(Snap::kX, 0.1f);
    EXPECT_EQ(module->getParameter(Snap::kSelectX), 0.7f);
}

// The outputs carry the module's input parameters, so a modulation value sent to the voice does
// not show there.
TEST_F(VorSnapshotModulatorTest, ModulatingAnInputLeavesItsOutputOnTheModuleValue)
{
    auto module = snapshots();
    tick(*module);
    module->setParameter(kInput1 + 2, 0.4f);
    tick(*module);
    auto* voice = voiceOf(*module);
    voice->setModulationValue(kInput1 + 2, 0.95f);
    EXPECT_EQ(voice->getOutputValue(2), 0.4f);
}

// Freeze stops the path from grid to inputs but not the one from inputs to grid. X still counts
// when the cell is chosen, although its move never reached the inputs.
TEST_F(VorSnapshotModulatorTest, FreezeStopsMorphingWhileStoresGoOn)
{
    auto module = snapshots();
    rampGrid(*module);
    module->setParameter(VorModulator::kFreezeParameter, 1.0f);
    module->setParameter(Snap::kX, 0.5f);
    tick(*module, 3);
    EXPECT_EQ(module->getParameter(kInput1), 0.0f) << "no morph while frozen";
    module->setParameter(kInput1 + 7, 0.6f);
    tick(*module);
    module->setParameter(Snap::kSnapshot, 1.0f);
    tick(*module);
    EXPECT_EQ(module->getSnapshotSettings().getGrid().getCell(0, 0, 7), 0.6f) << "X 0.5 on width 2: column 0";
    EXPECT_EQ(voiceOf(*module)->getOutputValue(7), 0.6f);
}

TEST_F(VorSnapshotModulatorTest, GridSettingsHoldAllCellsInTheirOrderAndRoundTrip)
{
    auto module = snapshots();
    auto& settings = module->getSnapshotSettings();
    picojson::array grid(SnapshotGrid::kCells);
    // Multiples of 1/1024 up to 511/1024 are exact in both float and double, so the cells survive
    // the conversions and can be compared with EXPECT_EQ.
    for (std::size_t i = 0; i < grid.size(); ++i)
        grid[i] = picojson::value(static_cast<double>(i) / 1024.0);
    picojson::object members;
    members["grid"] = picojson::value(grid);
    members["gridWidth"] = picojson::value(std::int64_t { 16 });
    members["gridHeight"] = picojson::value(std::int64_t { 4 });
    members["d3"] = picojson::value(std::string("[1,2]"));
    members["dt4"] = picojson::value(true);
    members["dtu5"] = picojson::value(std::string("other"));
    members["dtp5"] = picojson::value(std::int64_t { 9 });
    members["ignoreXYAfterSettingsState"] = picojson::value(false);
    ASSERT_TRUE(settings.setState(picojson::value(members)));
    // The flat order is row, then column, then input: 16 columns of 8 inputs make a row stride of
    // 128. Cell (3, 2, 5) is entry 256 + 24 + 5 = 285.
    EXPECT_EQ(settings.getGrid().getCell(3, 2, 5), static_cast<float>((128 * 2 + 8 * 3 + 5) / 1024.0));

    picojson::value written;
    settings.getState(written);
    EXPECT_EQ(written.get("grid").get<picojson::array>().size(), 512u);
    EXPECT_EQ(written.get("dtp1").get<std::int64_t>(), -1);
    ASSERT_TRUE(settings.setState(written));
    picojson::value again;
    settings.getState(again);
    EXPECT_EQ(again, written);
    EXPECT_EQ(written.get("d3").get<std::string>(), "[1,2]");
    EXPECT_EQ(written.get("dtu5").get<std::string>(), "other");
}

TEST_F(VorSnapshotModulatorTest, StoresMorphsAndTicksAllocateNothing)
{
    auto module = snapshots();
    writeSettings(*module, R"({"gridWidth": 16, "gridHeight": 4})");
    std::size_t allocations = 1;
    std::thread audio([&] {
        CountingAllocator::Scope scope;
        // X sweeps from 0 to 1 and Y goes through the four rows. Snapshot alternates between 0 and
        // 1, so odd rounds bring a fresh change to 1 and a store. Select X then pulls X to 0.5, so
        // the second tick has a morph to do as well.
        for (int round = 0; round < 32; ++round) {
            module->setParameter(Snap::kX, static_cast<float>(round) / 31.0f);
            module->setParameter(Snap::kY, static_cast<float>(round % 4) / 3.0f);
            module->setParameter(kInput1 + round % 8, 0.5f);
            module->setParameter(Snap::kSnapshot, round % 2 != 0 ? 1.0f : 0.0f);
            module->processControlRate();
            module->setParameter(Snap::kSelectX, 0.5f);
            module->processControlRate();
        }
        allocations = scope.allocations();
    });
    audio.join();
    EXPECT_EQ(allocations, 0u);
}

// A render thread stores and morphs while the UI thread saves the settings (bounded by rounds).
TEST_F(VorSnapshotModulatorTest, ConcurrencyStoresOnTheRenderThreadWhileTheUiThreadSavesTheSettings)
{
    constexpr int kSaves = 300;
    auto module = snapshots();
    writeSettings(*module, R"({"gridWidth": 4, "gridHeight": 2})");
    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 };
    std::thread audio([&] {
        int round = 0;
        while (!done.load(std::memory_order_acquire)) {
            {
                std::lock_guard<std::mutex> block(rig.processingMutex);
                module->setParameter(kInput1 + round % 8, static_cast<float>(round % 10) / 10.0f);
                // X takes 0, 1/3, 2/3 and 1, which are exactly the four columns. Snapshot rises in
                // odd rounds, so the stores fall on columns 1 and 3.
                module->setParameter(Snap::kX, static_cast<float>(round % 4) / 3.0f);
                module->setParameter(Snap::kSnapshot, round % 2 != 0 ? 1.0f : 0.0f);
                module->processControlRate();
            }
            ++round;
            blocks.fetch_add(1, std::memory_order_relaxed);
            std::this_thread::yield();
        }
    });
    while (blocks.load(std::memory_order_relaxed) == 0)
        std::this_thread::yield();
    std::size_t lengths = 0;
    for (int round = 0; round < kSaves; ++round) {
        picojson::value saved;
        // Unlike writeSettings(), this takes neither a suspension nor the block lock, so
        // getState() runs while the render thread may be storing.
        module->getSnapshotSettings().getState(saved);
        lengths += saved.get("grid").get<picojson::array>().size();
    }
    done.store(true, std::memory_order_release);
    audio.join();
    // The cell values depend on timing, so only the size is checked: a saved grid has its full 512
    // entries although the settings use just 4 by 2 cells.
    EXPECT_EQ(lengths, static_cast<std::size_t>(kSaves) * SnapshotGrid::kCells);
}

// ---- Registration

namespace {

class SnapshotsInALayer : public SingletonFixture {
protected:
    // Declared before the layer that is built on it, so the layer is destroyed first.
    RatedInstrument rig { 44100.0f };
    ModuleHandle<VorLayer> layer;
};

} // namespace

TEST_F(SnapshotsInALayer, TheFactoryCreatesTheModuleByTagAtOneGlobalVoiceOnly)
{
    Vudarar::Executionner<Vor::PluginFactory>::getInstance();
    layer.reset(new VorLayer(&rig, "layer1"));
    layer->start();
    auto* module = dynamic_cast<Snap*>(layer->addModulator(Snap::kTag, "snap"));
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(std::string(module->getPluginInfo()->displayName), "Snapshots");
    EXPECT_EQ(module->getProcessingLevel(), VorPlugin::kGlobalLevel);
    // Unlike the macro, this module refuses a move to the per-voice level. The voice start test
    // gets one there by passing the level to makeModulator().
    EXPECT_FALSE(module->canSetProcessingLevel(VorPlugin::kPerVoiceLevel));
}
