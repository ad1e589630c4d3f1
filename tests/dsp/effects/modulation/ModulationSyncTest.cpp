/*
 * Checks how tempo sync ties the LFO phase of the tremolo, flanger and phaser to the song
 * position, and how switching a controlling parameter changes another one's type. The phase tests
 * set a song position in the rig's stream info, render one block at a time and compare the
 * module's phase with a value worked out from the beats since the bar start. Some feed silent
 * input, where the phase comes straight from the position. The last test watches descriptors,
 * observer events and the shared parameter table.
 */
#include "dsp/effects/modulation/Flanger.h"
#include "dsp/effects/modulation/ModulationTypes.h"
#include "dsp/effects/modulation/Phaser.h"
#include "dsp/effects/modulation/VintagePhaser.h"
#include "dsp/effects/modulation/VintageTremolo.h"

#include "tests/dsp/effects/modulation/ModulationRig.h"
#include "tests/support/DspTestModules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

// Two beats a second: at 44100 Hz a beat lasts 22050 samples, so a block of 128 moves the song by
// about 0.0058 beats.
constexpr double kSyncTempo = 120.0;
constexpr float kSyncRateQuarter = 0.6f; // "4": one cycle per beat
constexpr int kSyncBlocks = 64;

// The distance of two phases on a circle of `cycle` units.
double syncPhaseDistance(double a, double b, double cycle)
{
    // The shorter way round is taken, so phases on either side of the wrap count as close: 0.99
    // and 0.01 on a cycle of 1 differ by 0.98, which becomes 0.02.
    const double d = std::fmod(std::fabs(a - b), cycle);
    return std::min(d, cycle - d);
}

// The result is negative in a pre-roll, while the song is still before the bar start.
double syncBeatsIntoBar(const vqStreamInfo& info) { return info.songPosition - info.barStart; }

} // namespace

TEST(ModulationSync, TheSyncedTremoloPhaseFollowsTheSongAcrossBlocks)
{
    ModulationRig rig;
    Conformance::SongPosition::start(rig.info, kSyncTempo, 0.3);
    VintageTremolo tremolo(nullptr, nullptr);
    tremolo.setParameter(VintageTremolo::kSync, 1.0f);
    tremolo.setParameter(VintageTremolo::kRate, kSyncRateQuarter);
    tremolo.prepare(&rig.info);
    const ModulationSignal block = rig.noise(0.5f, 128.0 / rig.rate());
    float previous = -1.0f;
    for (int i = 0; i < kSyncBlocks; ++i) {
        rig.render(tremolo, block, 0, true);
        // render() has already moved the song, so the phase is compared with the position at the
        // block's end. At one cycle per beat, 1.3 beats and a sync phase of 0 give 0.3. A phase
        // one block behind would be off by about 0.0058 and miss the 1e-3 bound.
        const double expected = std::fmod(syncBeatsIntoBar(rig.info) * 1.0 + tremolo.getSyncPhase(), 1.0);
        EXPECT_LT(syncPhaseDistance(tremolo.getLfoPhase(), expected, 1.0), 1e-3) << "block " << i;
        EXPECT_NE(tremolo.getLfoPhase(), previous) << "block " << i;
        previous = tremolo.getLfoPhase();
    }
}

TEST(ModulationSync, TheSyncedFlangerAndPhaserLockToTheSongAcrossBlocks)
{
    ModulationRig rig;
    Conformance::SongPosition::start(rig.info, kSyncTempo, 0.0);
    Flanger flanger(nullptr, nullptr);
    flanger.setParameter(Flanger::kSync, 1.0f);
    flanger.setParameter(Flanger::kRate, kSyncRateQuarter);
    flanger.prepare(&rig.info);
    Phaser phaser(nullptr, nullptr);
    phaser.setParameter(Phaser::kSync, 1.0f);
    phaser.setParameter(Phaser::kRate, kSyncRateQuarter);
    phaser.prepare(&rig.info);
    const ModulationSignal block = rig.noise(0.5f, 128.0 / rig.rate());
    // These two phases run from −1 to 1, a circle of 2 units, so one cycle per beat moves them 2
    // units per beat.
    const double doubledSpeed = 2.0;
    // The phaser starts off its lock (the Rate value shifts its phase) and pulls in within a second.
    for (int i = 0; i < 2 * 344; ++i) {
        // Both modules must render the same stretch of song, so the position is put back before
        // the phaser runs, and the phaser's render moves it on once per block. The 688 blocks make
        // about two seconds.
        const double start = rig.info.songPosition;
        rig.render(flanger, block);
        rig.info.songPosition = start;
        rig.render(phaser, block, 0, true);
    }
    // A value outside −1 to 1 keeps the first comparison with the previous phase from failing.
    float previousFlanger = 2.0f;
    float previousPhaser = 2.0f;
    for (int i = 0; i < kSyncBlocks; ++i) {
        const double start = rig.info.songPosition;
        rig.render(flanger, block);
        rig.info.songPosition = start;
        rig.render(phaser, block, 0, true);
        const double beats = syncBeatsIntoBar(rig.info);
        // The added 1 puts phase 0 on the bar start: 0 beats give 0, 0.3 give 0.6, and 0.75 give
        // 2.5, wrapped to 0.5, so −0.5.
        const double flangerExpected = std::fmod(doubledSpeed * beats + 1.0, 2.0) - 1.0;
        // The Rate value itself adds 1.2 units: 0 beats give 0.2, and 0.5 give 2.2, wrapped to
        // 0.2, so −0.8.
        const double phaserExpected = std::fmod(kSyncRateQuarter * doubledSpeed + doubledSpeed * beats, 2.0) - 1.0;
        // One block moves either phase by about 0.0116 units, so the 0.01 bound also catches a
        // phase that lags by a block.
        EXPECT_LT(syncPhaseDistance(flanger.getLfoPhase(), flangerExpected, 2.0), 0.01) << "block " << i;
        EXPECT_LT(syncPhaseDistance(phaser.getLfoPhase(), phaserExpected, 2.0), 0.01) << "block " << i;
        EXPECT_NE(flanger.getLfoPhase(), previousFlanger);
        EXPECT_NE(phaser.getLfoPhase(), previousPhaser);
        previousFlanger = flanger.getLfoPhase();
        previousPhaser = phaser.getLfoPhase();
    }
}

TEST(ModulationSync, BeforeTheBarStartTheFlangerPhaseIsTheSameSkippedOrProcessed)
{
    ModulationRig rig;
    Conformance::SongPosition::start(rig.info, kSyncTempo);
    // The song runs from six beats before a bar start at beat 4 to 2.7 beats before it.
    rig.info.songPosition = -2.0;
    rig.info.barStart = 4.0;
    Flanger sounding(nullptr, nullptr);
    sounding.setParameter(Flanger::kSync, 1.0f);
    sounding.setParameter(Flanger::kRate, kSyncRateQuarter);
    sounding.prepare(&rig.info);
    const ModulationSignal block = rig.noise(0.5f, 128.0 / rig.rate());
    while (syncBeatsIntoBar(rig.info) < -2.7) {
        rig.render(sounding, block);
        // The position is moved by hand so that the bar start stays at 4, ahead of the song, for
        // the whole run.
        rig.info.songPosition += 128.0 * rig.info.beatsPerSample;
    }
    Flanger skipped(nullptr, nullptr);
    skipped.setParameter(Flanger::kSync, 1.0f);
    skipped.setParameter(Flanger::kRate, kSyncRateQuarter);
    skipped.prepare(&rig.info);
    // This silent block starts where the last sounding one ended, and a skipped block leaves the
    // phase at its start position, so the two phases belong to the same point in the song. The
    // assertion below makes sure that the module did report silent output.
    rig.render(skipped, block, ProcessFlags::kInputSilent);
    ASSERT_NE(rig.lastFlags & ProcessFlags::kOutputSilent, 0u);
    EXPECT_GE(skipped.getLfoPhase(), -1.0f);
    EXPECT_LE(skipped.getLfoPhase(), 1.0f);
    EXPECT_LT(syncPhaseDistance(skipped.getLfoPhase(), sounding.getLfoPhase(), 2.0), 0.02);

    // From the bar start on, the skipped phase is the one the song position gives.
    for (const double beats : { 0.0, 0.3, 1.25, 7.9 }) {
        // Nothing accumulates between these jumps, which allows the tight 1e-6 bound. For 7.9
        // beats, 2 · 7.9 + 1 = 16.8 wraps to 0.8 and gives −0.2.
        rig.info.songPosition = rig.info.barStart + beats;
        rig.render(skipped, block, ProcessFlags::kInputSilent);
        EXPECT_NEAR(skipped.getLfoPhase(), static_cast<float>(std::fmod(2.0 * beats + 1.0, 2.0) - 1.0), 1e-6f) << beats;
    }
}

// In a pre-roll the synced phaser sweeps forward, as it does after the bar start: its phase is the
// song position's, wrapped with a floored modulo (Rate 0.6 adds a phase term of 1.2).
TEST(ModulationSync, BeforeTheBarStartThePhaserSweepRunsForward)
{
    ModulationRig rig;
    Conformance::SongPosition::start(rig.info, kSyncTempo);
    rig.info.barStart = 4.0;
    Phaser phaser(nullptr, nullptr);
    phaser.setParameter(Phaser::kSync, 1.0f);
    phaser.setParameter(Phaser::kRate, kSyncRateQuarter);
    phaser.prepare(&rig.info);
    const ModulationSignal block = rig.noise(0.5f, 128.0 / rig.rate());
    const double term = 2.0 * kSyncRateQuarter;
    for (const double beats : { -3.7, -2.2, -1.05, -0.3, 0.0, 0.3, 1.25 }) {
        rig.info.songPosition = rig.info.barStart + beats;
        // With silent input the phaser takes its phase from the position at once, so one block per
        // position is enough and no settling run is needed.
        rig.render(phaser, block, ProcessFlags::kInputSilent);
        ASSERT_NE(rig.lastFlags & ProcessFlags::kOutputSilent, 0u) << beats;
        // std::fmod keeps the sign of its first argument, hence the added 2 and the second fmod.
        // At −3.7 beats, 1.2 − 7.4 = −6.2 leaves −0.2, which becomes 1.8 and gives 0.8; a single
        // fmod would give −1.2, outside the range.
        const double expected = std::fmod(std::fmod(term + 2.0 * beats, 2.0) + 2.0, 2.0) - 1.0;
        EXPECT_LT(syncPhaseDistance(phaser.getLfoPhase(), expected, 2.0), 1e-5) << beats;
    }
}

TEST(ModulationSync, SwitchingTypesNeverWritesTheSharedTablesAndTellsTheObserver)
{
    struct SwitchCase {
        const char* name;
        vqDSP* module;
        int controlling;
        int switched;
        const vqParameterType* whenOff;
        const vqParameterType* whenOn;
    };
    Flanger flanger(nullptr, nullptr);
    Phaser phaser(nullptr, nullptr);
    VintageTremolo tremolo(nullptr, nullptr);
    VintagePhaser vintagePhaser(nullptr, nullptr);
    const SwitchCase cases[] = {
        { "Flanger", &flanger, Flanger::kSync, Flanger::kRate, Z5Effect::typeLfoRate(), Flanger::typeDivisions() },
        { "Phaser", &phaser, Phaser::kSync, Phaser::kRate, Z5Effect::typeLfoRate(), Phaser::typeDivisions() },
        { "VintageTremolo", &tremolo, VintageTremolo::kSync, VintageTremolo::kRate, VintageTremolo::typeRate(),
          VintageTremolo::typeDivisions() },
        { "VintagePhaser", &vintagePhaser, VintagePhaser::kOffsetType, VintagePhaser::kOffset,
          ModulationTypes::degrees(), VintagePhaser::typeRatePercent() },
    };
    ModulationRig rig;
    for (const SwitchCase& c : cases) {
        std::vector<DspObserverEvent> events;
        int idleCalls = 0;
        bool destroyed = false;
        // The observer writes into `events`, a local of this loop pass, while the module lives on
        // after it. It therefore has to be detached at the end of the pass.
        c.module->setObserver(new RecordingDspObserver(events, idleCalls, destroyed));
        c.module->prepare(&rig.info);
        const auto total = static_cast<std::size_t>(c.module->getNumParameters(1));
        // The qualified call skips the module's override and returns the base class's table, while
        // the plain getParameterInfo() calls show the descriptor as switched. The table must be
        // contiguous, as all `total` entries are copied from this pointer.
        const vqParameterInfo* shared = c.module->vqDSP::getParameterInfo(0);
        std::vector<unsigned char> before(total * sizeof(vqParameterInfo));
        std::memcpy(before.data(), shared, before.size());
        EXPECT_TRUE(c.module->isParameterInfoDynamic(c.switched)) << c.name;
        EXPECT_EQ(c.module->getParameterInfo(c.switched)->type, c.whenOff) << c.name;
        // Events raised by prepare() must not count as the answer to the switch.
        events.clear();
        c.module->setParameter(c.controlling, 1.0f);
        EXPECT_EQ(c.module->getParameterInfo(c.switched)->type, c.whenOn) << c.name;
        bool told = false;
        for (const DspObserverEvent& e : events)
            told = told || (e.event == ObserverEvent::kDescriptorChanged && e.index == c.switched);
        EXPECT_TRUE(told) << c.name;
        c.module->setParameter(c.controlling, 0.0f);
        EXPECT_EQ(c.module->getParameterInfo(c.switched)->type, c.whenOff) << c.name;
        EXPECT_EQ(std::memcmp(before.data(), shared, before.size()), 0) << c.name << ": the shared table was written";
        // The byte comparison shows that the table has not changed since the snapshot; this shows
        // that it holds the type for the switched-off state.
        EXPECT_EQ(shared[c.switched].type, c.whenOff) << c.name;
        c.module->setObserver(nullptr);
    }
}
