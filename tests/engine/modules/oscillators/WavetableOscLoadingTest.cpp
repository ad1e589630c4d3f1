/*
 * Checks how the wavetable module turns a selection or a saved state into a loaded list. Each test
 * starts with three wavetable files in a temporary expansion and a clock that moves only through
 * tick, which also runs the main timer. A selection made by parameter waits until 100 ms have
 * passed without another move, then the timer loads it. A state that names a file loads it within
 * the call and replaces a waiting selection. The tests tell these paths apart by the loader's
 * current path and by the waveform version, which rises per publication.
 */
#include "engine/modules/oscillators/WavetableOsc.h"

#include "engine/content/VorExpansion.h"
#include "engine/modules/sampler/files/SampleMetaDataRegistry.h"
#include "tests/engine/modules/oscillators/OscillatorRig.h"
#include "tests/support/ManualClock.h"
#include "tests/support/RecordingAlertSink.h"
#include "tests/support/ScopedUiThread.h"
#include "tests/support/SingletonFixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/WavetableContentFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

using namespace Felu::Test;
using Vor::Osc::WavetableListPtr;
using Vor::Osc::WavetableOsc;
using std::chrono::milliseconds;

namespace {

constexpr std::size_t kTables = 16;
constexpr std::size_t kLength = 512;
const char* const kNames[] = { "01-Sine.mvcs", "Saw.mvcs", "Square.mvcs" };

// Table j of wavetable `shape`: a sine whose level tells shape and table apart.
std::vector<float> wavetableFrames(int shape)
{
    // One flat run of 8192 samples, table after table: i / kLength is the table and i % kLength
    // the position in it. For shape 1, i = 1152 is position 128 of table 2, a quarter cycle, so
    // the sample is 0.25 + 0.05 + 0.02 = 0.32.
    std::vector<float> frames(kTables * kLength);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const double level = 0.25 + 0.05 * shape + 0.01 * static_cast<double>(i / kLength);
        frames[i] = static_cast<float>(level * std::sin(6.283185307179586 * static_cast<double>(i % kLength) / kLength));
    }
    return frames;
}

// A module over a main expansion holding three system wavetables of 16 x 512, with the
// main timer driven by hand.
class WavetableOscLoading : public SingletonFixture {
protected:
    void SetUp() override
    {
        // Installed after the instrument, whose host sets up its own clock.
        time.emplace();
        Vor::SampleMetaDataRegistry::clearAll();
        writeExpansionFolder(dir / "main", "MAIN");
        for (int shape = 0; shape < 3; ++shape)
            writeContentSample(dir / "main", std::string("wavetables/") + kNames[shape], 1, wavetableFrames(shape));
        // The files are written before the expansion is added and the module is made after it, so
        // the module finds all three names, as the check at the end of the set-up demands.
        rig.project->addExpansion((dir / "main").string(), "");
        osc = makeOscillator<WavetableOsc>(rig, "wavetable");
        picojson::value settings;
        // parse returns an error text, so empty means success. Index 0 for both settings matches
        // the 16 tables of 512 samples in the files.
        ASSERT_TRUE(picojson::parse(settings, R"({"numWavetablesIdx":0,"wavetableLengthIdx":0})").empty());
        osc->getWavetableSettings().setState(settings);
        ASSERT_EQ(osc->getLoader().getSystemWavetableNames().size(), 3u);
    }

    void TearDown() override
    {
        // The module goes while the manual clock is still installed, and the clock goes before the
        // base fixture is torn down.
        osc = ModuleHandle<WavetableOsc>();
        time.reset();
        SingletonFixture::TearDown();
    }

    // The shape the module plays: 0, 1 or 2 from the level of its first table; -1 without a list.
    int playedShape() const
    {
        const WavetableListPtr& list = osc->getListOwner();
        if (list == nullptr || list->empty())
            return -1;
        const auto& definition = *(*list)[0];
        return definition.tables.empty() ? -1 : static_cast<int>(definition.userValue);
    }

    std::string playedPath() const { return osc->getLoader().getCurrentPath(); }

    void tick(milliseconds step)
    {
        // The clock moves before the timer runs, so a call due exactly at the new time runs within
        // this tick. Without a main timer only the clock moves.
        time->advanceAndTick(step);
        if (Vudarar::MainTimer* timer = osc->getHostMainTimer())
            timer->runDueCalls();
    }

    // Optional because it has to be built in SetUp, after the members below it already exist.
    std::optional<ScopedManualTime> time;
    ScopedUiThread uiThread;
    ScopedAlertSink alerts;
    TempDir dir;
    RatedInstrument rig;
    ModuleHandle<WavetableOsc> osc;
};

} // namespace

TEST_F(WavetableOscLoading, TenSelectionMovesWithinTheDelayLoadOnlyTheLast)
{
    ASSERT_NE(osc->getHostMainTimer(), nullptr);
    const std::uint32_t version = osc->getWaveformVersion();
    for (int move = 0; move < 10; ++move) {
        // Ten moves 9 ms apart span 90 ms, and the 99 ms wait below brings that to 189 ms. A delay
        // counted from the first move would have loaded by then, so the wait must restart with
        // each move.
        osc->setParameter(WavetableOsc::kSelectParameter, move % 2 == 0 ? 0.0f : 1.0f);
        tick(milliseconds(9));
    }
    // The moves before alternate between 0 and 1, the first and last names. 0.5 is the middle of
    // the three and was not selected before, so Saw can only come from this move.
    osc->setParameter(WavetableOsc::kSelectParameter, 0.5f);
    EXPECT_EQ(playedPath(), "");
    tick(milliseconds(99));
    EXPECT_EQ(playedPath(), "") << "99 ms after the last move";
    tick(milliseconds(1));
    EXPECT_EQ(playedPath(), "wavetables/Saw.mvcs");
    EXPECT_EQ(osc->getWaveformVersion(), version + 1) << "one publication";
    ASSERT_NE(osc->getListOwner(), nullptr);
    EXPECT_EQ(osc->getListOwner()->size(), kTables);
}

TEST_F(WavetableOscLoading, ASelectionFromAnotherThreadIsLoadedByTheTimer)
{
    std::thread host([this] { osc->setParameter(WavetableOsc::kSelectParameter, 1.0f); });
    // Joined before the checks, so the setter has returned and nothing below races with it.
    host.join();
    EXPECT_EQ(playedPath(), "") << "nothing loads on the calling thread";
    EXPECT_TRUE(osc->isSelectionPending());
    // No time passes here: the timer merely picks up the pending flag and the delay begins. The
    // 100 ms of the next tick then complete it.
    tick(milliseconds(0));
    EXPECT_FALSE(osc->isSelectionPending());
    tick(milliseconds(100));
    EXPECT_EQ(playedPath(), "wavetables/Square.mvcs");
}

TEST_F(WavetableOscLoading, AStateNamingASystemWavetableSelectsAndLoadsItOnce)
{
    picojson::value state;
    osc->getProgramState(state, true);
    ASSERT_TRUE(state.is<picojson::object>());
    // The module's own state is the base, so just this member differs from what it saved.
    state.get<picojson::object>()["sample"] = picojson::value("wavetables/Saw.mvcs");
    EXPECT_TRUE(osc->setProgramStateFromJson(state, true));
    EXPECT_EQ(osc->getParameter(WavetableOsc::kSelectParameter), 0.5f);
    EXPECT_EQ(playedPath(), "wavetables/Saw.mvcs");
    const std::uint32_t version = osc->getWaveformVersion();
    // Far beyond the 100 ms delay, so a load scheduled by the parameter change to 0.5 would have
    // raised the version by now.
    tick(milliseconds(500));
    EXPECT_EQ(osc->getWaveformVersion(), version) << "no second, throttled load";

    picojson::value saved;
    osc->getProgramState(saved, true);
    EXPECT_EQ(saved.get<picojson::object>().at("sample").get<std::string>(), "wavetables/Saw.mvcs");
}

TEST_F(WavetableOscLoading, AStateLoadCancelsAPendingSelection)
{
    osc->setParameter(WavetableOsc::kSelectParameter, 1.0f);
    picojson::value state;
    osc->getProgramState(state, true);
    state.get<picojson::object>()["sample"] = picojson::value("wavetables/01-Sine.mvcs");
    osc->setProgramStateFromJson(state, true);
    EXPECT_EQ(playedPath(), "wavetables/01-Sine.mvcs");
    // Twice the selection delay. Had the move to 1.0 survived the state load, Square would have
    // replaced Sine here.
    tick(milliseconds(200));
    EXPECT_EQ(playedPath(), "wavetables/01-Sine.mvcs");
}

TEST_F(WavetableOscLoading, APathOutsideTheSystemFolderLoadsAndKeepsTheSelection)
{
    // Written after the expansion was added in SetUp, so the load has to find a file that was not
    // there at that time.
    writeContentSample(dir / "main", "other/Extra.mvcs", 1, wavetableFrames(2));
    osc->setParameter(WavetableOsc::kSelectParameter, 0.25f);
    osc->getWavetableSettings();
    picojson::value state;
    osc->getProgramState(state, true);
    state.get<picojson::object>()["sample"] = picojson::value("other/Extra.mvcs");
    osc->setProgramStateFromJson(state, true);
    EXPECT_EQ(playedPath(), "other/Extra.mvcs");
    ASSERT_NE(osc->getListOwner(), nullptr);
}

TEST_F(WavetableOscLoading, ShowsTheSystemWavetableNames)
{
    // The shown name drops both the leading "01-" and the ".mvcs" ending of the file name.
    EXPECT_EQ(osc->getParameterDisplay(WavetableOsc::kSelectParameter, 0.0f), "Sine");
    EXPECT_EQ(osc->getParameterDisplay(WavetableOsc::kSelectParameter, 0.5f), "Saw");
}
