/*
 * Drives adapters through whole host blocks and checks the musical time the module sees: rate,
 * tempo, bar, song position and transport changes. Host time is set first, then a block is
 * rendered; the module logs each span with its position and each tempo call with a mask of what
 * changed, and the tests look only at entries after a remembered index. Between host positions the
 * record advances by the frames rendered, which is also what a jump is measured against. The idle
 * tests use the manual timer instead and check which locks that work respects.
 */
#include "engine/modules/effects/library/VorZ5Effect.h"

#include "engine/instrument/VorLayer.h"
#include "tests/support/HostEventList.h"
#include "tests/support/MutexProbe.h"
#include "tests/support/Z5InstrumentRig.h"
#include "tests/support/TestModules.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

using namespace Felu::Test;

namespace {

namespace Change = Ysk::Z5M::TransportChange;

namespace VorZ5EffectTimingTestHelpers {
constexpr float kRate = Z5InstrumentRig::kRate;
constexpr int kBlock = Z5InstrumentRig::kBlock;
} // namespace VorZ5EffectTimingTestHelpers
constexpr double kBeatsPerSample = Z5InstrumentRig::kBeatsPerSample;

class VorZ5EffectTimingTest : public ::testing::Test, protected Z5InstrumentRig {};

} // namespace

// ---- Sample rate and tempo

TEST_F(VorZ5EffectTimingTest, ARateChangeReachesTheRecordAndPreparesOnceEvenWhenUnchanged)
{
    RecordingZ5Effect* effect = addInstrumentEffect();
    const int prepares = z5ModuleLog().prepares.load();
    effect->setSampleRate(48000.0f);
    const Ysk::Z5M::vqStreamInfo& info = effect->getStreamInfo();
    // The inverse and the beats per sample are derived from the rate, so all three must change
    // together; the tempo and the period stay.
    EXPECT_EQ(info.sampleRate, 48000.0f);
    EXPECT_EQ(info.invSampleRate, 1.0f / 48000.0f);
    EXPECT_DOUBLE_EQ(info.beatsPerSample, info.tempo / (60.0 * 48000.0));
    EXPECT_EQ(info.blockSize, 128);
    EXPECT_EQ(info.numInputs, 2);
    EXPECT_EQ(info.tempo, 120.0);
    EXPECT_EQ(z5ModuleLog().prepares.load(), prepares + 1) << "no voice rate change or clear besides";
    // Setting the same rate prepares again, so a caller can count on a cleared module after each
    // of these calls.
    effect->setSampleRate(48000.0f);
    EXPECT_EQ(z5ModuleLog().prepares.load(), prepares + 2);
}

TEST_F(VorZ5EffectTimingTest, ATempoChangeGivesOneCallAtTheNextTickAndTheNearestFloat)
{
    RecordingZ5Effect* effect = addInstrumentEffect();
    // Lets the adapter use up the changes pending from its creation, so that the calls counted
    // from here on come from setTempo.
    rig.process(block);
    const std::size_t start = z5ModuleLog().tempoCount;

    rig.plugin->setTempo(140.0f);
    rig.process(block);
    // Nothing changes before this second block, so it must add no call.
    rig.process(block);
    auto calls = tempoCallsFrom(start);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].mask, Change::kTempo);
    EXPECT_EQ(calls[0].jump, 0.0);
    EXPECT_EQ(effect->getStreamInfo().tempo, 140.0);

    rig.plugin->setTempo(128.3f);
    rig.process(block);
    // The tempo is set as a float and widened, so the record holds the float nearest to 128.3 and
    // not the double 128.3.
    EXPECT_EQ(effect->getStreamInfo().tempo, static_cast<double>(128.3f));

    const std::size_t before = z5ModuleLog().tempoCount;
    // Away and back before a tick: the tempo ends where the record already has it, and only the
    // host's changed flag is left to notice.
    rig.plugin->setTempo(100.0f);
    rig.plugin->setTempo(128.3f);
    ASSERT_TRUE(rig.plugin->hasTempoChanged());
    rig.process(block);
    EXPECT_EQ(tempoCallsFrom(before).size(), 1u) << "the flag alone calls, the tempo unchanged";
}

TEST_F(VorZ5EffectTimingTest, ASkippedTickIsCaughtUpAtTheNextOne)
{
    auto effect = makeRunningModule<RecordingZ5Effect>(VorPlugin::kGlobalLevel, rig.instrument.get(), "z5");
    // This tick takes over what is pending, and the flag is cleared after it, so the adapter
    // starts level with the host.
    effect->processControlRate();
    rig.plugin->clearTempoChanged();
    const std::size_t start = z5ModuleLog().tempoCount;
    rig.plugin->setTempo(150.0f);
    // With the flag gone, the adapter can find the change only by comparing the host's tempo with
    // its record. Together with the test above, either sign is enough for a call.
    rig.plugin->clearTempoChanged(); // the instrument ticked without this effect
    effect->processControlRate();
    const auto calls = tempoCallsFrom(start);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].mask, Change::kTempo);
    EXPECT_EQ(effect->getStreamInfo().tempo, 150.0);
}

TEST_F(VorZ5EffectTimingTest, WithoutAnActiveVoiceTheTickLeavesTheRecordAndKeepsTheChange)
{
    ModuleHandle<RecordingZ5Effect> effect(new RecordingZ5Effect(rig.instrument.get(), "z5"));
    effect->start();
    // The manager exists but holds no active voice until startGlobalVoice below.
    effect->recreateVoiceManager();
    const std::size_t start = z5ModuleLog().tempoCount;
    rig.plugin->setTempo(150.0f);
    effect->processControlRate();
    EXPECT_EQ(z5ModuleLog().tempoCount, start);
    // The record must stay at 120 here. Had it taken 150 without telling the module, the later
    // comparison would find no difference and the call would be lost.
    EXPECT_EQ(effect->getStreamInfo().tempo, 120.0);
    rig.plugin->clearTempoChanged();
    effect->startGlobalVoice();
    effect->processControlRate();
    // One call in all since the start: none at the tick without a voice, one at the first tick
    // with it.
    ASSERT_EQ(tempoCallsFrom(start).size(), 1u);
    EXPECT_EQ(effect->getStreamInfo().tempo, 150.0);
}

// ---- Transport clear

TEST_F(VorZ5EffectTimingTest, TransportChangesPrepareAsTheSettingsSayInTheInstrumentStackOnly)
{
    struct Case {
        bool onStart;
        bool onStop;
        int startPrepares;
        int stopPrepares;
    };
    // Both adapters write to the same log and get the same settings, so a count of 1 means that
    // one of the two prepared and the other did not.
    const Case cases[] = { { true, false, 1, 0 }, { false, true, 0, 1 }, { false, false, 0, 0 } };
    // Has to come before addLayer, which needs the creator to make the layer the cast below
    // expects.
    VorInstrument::installLayerCreator(&VorLayer::create);
    auto* layer = dynamic_cast<VorLayer*>(rig.instrument->addLayer());
    ASSERT_NE(layer, nullptr);
    RecordingZ5Effect* inRack = addInstrumentEffect();
    auto* inLayer = static_cast<RecordingZ5Effect*>(layer->addEffect("@Z5Delay", "layerZ5"));
    ASSERT_NE(inLayer, nullptr);
    for (const auto& c : cases) {
        for (RecordingZ5Effect* effect : { inRack, inLayer }) {
            picojson::object state;
            state[VorZ5Settings::kClearOnStartKey] = picojson::value(c.onStart);
            state[VorZ5Settings::kClearOnStopKey] = picojson::value(c.onStop);
            effect->getZ5Settings().setState(picojson::value(state));
        }
        int prepares = z5ModuleLog().prepares.load();
        // Changed together with playing is a start; changed alone, further down, is a stop. Each
        // case ends stopped, so the next one begins with a real start.
        hostTime(kVstTransportChanged | kVstTransportPlaying, 0.0);
        hostBlock();
        EXPECT_EQ(z5ModuleLog().prepares.load() - prepares, c.startPrepares) << c.onStart << c.onStop;
        prepares = z5ModuleLog().prepares.load();
        hostTime(kVstTransportChanged, 0.0);
        hostBlock();
        EXPECT_EQ(z5ModuleLog().prepares.load() - prepares, c.stopPrepares) << c.onStart << c.onStop;
    }
}

// ---- Song position

TEST_F(VorZ5EffectTimingTest, WithoutHostPositionsTheRecordAdvancesBySpanAndBlock)
{
    // No hostTime call in this test: the host gives no position, and the record has to count for
    // itself.
    addInstrumentEffect();
    hostBlock();
    const std::size_t first = z5ModuleLog().processCount;
    hostBlock();
    hostBlock();
    const Z5ModuleLog& log = z5ModuleLog();
    // Eight spans in two blocks are four of 128 frames each, so a block is 512 frames.
    ASSERT_EQ(log.processCount - first, 8u) << "spans of one control period";
    for (std::size_t i = first; i < log.processCount; ++i) {
        // Counting begins one block in, as the first block has already moved the record: span 0
        // starts at frame 512, span 5 at 512 + 640 = 1152, each times the beats per sample.
        const double expected = static_cast<double>(VorZ5EffectTimingTestHelpers::kBlock + 128 * static_cast<int>(i - first)) * kBeatsPerSample;
        EXPECT_NEAR(log.process(i).songPosition, expected, 1e-9) << i;
        EXPECT_EQ(log.process(i).playing, 0);
        EXPECT_EQ(log.process(i).beatsPerBar, 4.0);
    }
    // Advancing by its own count is the expected course and must not be reported as a move.
    for (const auto& call : tempoCallsFrom(0))
        EXPECT_EQ(call.mask & Change::kPositionMoved, 0u);
}

TEST_F(VorZ5EffectTimingTest, APlayingHostPositionIsTakenAndARelocationIsReportedOnce)
{
    addInstrumentEffect();
    const Z5ModuleLog& log = z5ModuleLog();
    // Playback starts at beat 16 although the record stood at 0. This counts as a start and not as
    // a move, as the check over all calls below shows.
    hostTime(kVstTransportChanged | kVstTransportPlaying | kVstPpqPosValid, 16.0);
    std::size_t first = log.processCount;
    hostBlock();
    EXPECT_EQ(log.process(first).songPosition, 16.0);
    // The host gives one position per block; the spans inside it are advanced by their frames.
    EXPECT_NEAR(log.process(first + 1).songPosition, 16.0 + 128 * kBeatsPerSample, 1e-9);
    EXPECT_EQ(log.process(first).playing, 1);

    const std::size_t afterStart = log.tempoCount;
    // Exactly where the last block ended, so the host only confirms the record's own count.
    hostTime(kVstTransportPlaying | kVstPpqPosValid, 16.0 + VorZ5EffectTimingTestHelpers::kBlock * kBeatsPerSample);
    first = log.processCount;
    hostBlock();
    EXPECT_NEAR(log.process(first).songPosition, 16.0 + VorZ5EffectTimingTestHelpers::kBlock * kBeatsPerSample, 1e-12);
    for (const auto& call : tempoCallsFrom(0))
        EXPECT_EQ(call.mask & Change::kPositionMoved, 0u);
    bool sawStart = false;
    // The mask can carry several changes in one call, so single bits are tested instead of
    // comparing the whole value.
    for (const auto& call : tempoCallsFrom(0))
        sawStart = sawStart || (call.mask & Change::kStarted) != 0;
    EXPECT_TRUE(sawStart);

    // Two blocks have played since beat 16, so this is where the record expects the next one to
    // begin.
    const double predicted = 16.0 + 2 * VorZ5EffectTimingTestHelpers::kBlock * kBeatsPerSample;
    hostTime(kVstTransportPlaying | kVstPpqPosValid, 4.0);
    first = log.processCount;
    const std::size_t beforeJump = log.tempoCount;
    hostBlock();
    // Continues from the new position, so a second report would mean the adapter still measured
    // against the old one.
    hostTime(kVstTransportPlaying | kVstPpqPosValid, 4.0 + VorZ5EffectTimingTestHelpers::kBlock * kBeatsPerSample);
    hostBlock();
    EXPECT_EQ(log.process(first).songPosition, 4.0);
    int jumps = 0;
    for (const auto& call : tempoCallsFrom(beforeJump)) {
        if ((call.mask & Change::kPositionMoved) != 0) {
            ++jumps;
            // The jump is new minus expected and keeps its sign: going back to 4 gives a little
            // less than -12.
            EXPECT_NEAR(call.jump, 4.0 - predicted, 1e-9);
        }
    }
    EXPECT_EQ(jumps, 1);
    EXPECT_GE(afterStart, 1u);

    const std::size_t beforeStop = log.tempoCount;
    // No position and no playing flag: the stop has to be recognised from the transport flags
    // alone.
    hostTime(kVstTransportChanged, 0.0);
    first = log.processCount;
    hostBlock();
    EXPECT_EQ(log.process(first).playing, 0);
    const auto calls = tempoCallsFrom(beforeStop);
    ASSERT_FALSE(calls.empty());
    EXPECT_NE(calls[0].mask & Change::kStopped, 0u);
}

TEST_F(VorZ5EffectTimingTest, TheBarComesFromTheTimeSignatureAndTheHostsBarStartOrTheLastWholeBar)
{
    struct Case {
        VstInt32 extra;
        double ppq;
        double barStart;
        int numerator;
        int denominator;
        double beatsPerBar;
        double expectedBarStart;
    };
    // Beats are quarter notes, so 6/8 is 6 * 4 / 8 = 3 and 7/8 is 3.5. With a valid bar start the
    // host's is taken. Without it the last whole bar counts: two bars of 3.5 fit into 8, giving 7.
    // In the last row the signature is not marked valid, so 3/4 is ignored, the bar has 4 beats,
    // and beat 9 lies in the bar from 8.
    const Case cases[] = {
        { kVstTimeSigValid | kVstBarsValid, 13.0, 12.0, 3, 4, 3.0, 12.0 },
        { kVstTimeSigValid | kVstBarsValid, 13.0, 12.0, 6, 8, 3.0, 12.0 },
        { kVstTimeSigValid, 8.0, 0.0, 7, 8, 3.5, 7.0 },
        { 0, 9.0, 0.0, 3, 4, 4.0, 8.0 },
    };
    addInstrumentEffect();
    const Z5ModuleLog& log = z5ModuleLog();
    for (const auto& c : cases) {
        hostTime(kVstTransportPlaying | kVstPpqPosValid | c.extra, c.ppq, c.barStart, c.numerator, c.denominator);
        const std::size_t first = log.processCount;
        const std::size_t tempoFirst = log.tempoCount;
        hostBlock();
        EXPECT_EQ(log.process(first).beatsPerBar, c.beatsPerBar) << c.numerator << "/" << c.denominator;
        EXPECT_EQ(log.process(first).barStart, c.expectedBarStart) << c.numerator << "/" << c.denominator;
        (void)tempoFirst;
    }
    // The record begins with 4 beats, so the first row's 3 is already a change of bar length.
    bool sawBarChange = false;
    for (const auto& call : tempoCallsFrom(0))
        sawBarChange = sawBarChange || (call.mask & Change::kBarLength) != 0;
    EXPECT_TRUE(sawBarChange);
}

TEST_F(VorZ5EffectTimingTest, OversamplingAdvancesTheSameBeatsPerHostBlock)
{
    rig.plugin->setNumDecimators(1);
    // Set before the effect is added, so that its record is built with the doubled rate.
    rig.instrument->setSampleRate(2 * VorZ5EffectTimingTestHelpers::kRate);
    RecordingZ5Effect* effect = addInstrumentEffect();
    EXPECT_EQ(effect->getStreamInfo().sampleRate, 2 * VorZ5EffectTimingTestHelpers::kRate);
    hostBlock();
    const std::size_t first = z5ModuleLog().processCount;
    hostBlock();
    // Twice the frames at half the beats each make one block as long in beats as without
    // oversampling.
    EXPECT_NEAR(z5ModuleLog().process(first).songPosition, VorZ5EffectTimingTestHelpers::kBlock * kBeatsPerSample, 1e-9);
}

TEST_F(VorZ5EffectTimingTest, ALayerStackAdapterSeesTheSamePositionsAsOneInTheInstrumentStack)
{
    VorInstrument::installLayerCreator(&VorLayer::create);
    // No note is played in this test, yet the layer has to render for its adapter to log any
    // position.
    rig.instrument->setRule(rig.instrument->ruleDontRenderIdle(), false);
    auto* layer = dynamic_cast<VorLayer*>(rig.instrument->addLayer());
    ASSERT_NE(layer, nullptr);
    auto* inLayer = static_cast<RecordingZ5Effect*>(layer->addEffect("@Z5Delay", "layerZ5"));
    ASSERT_NE(inLayer, nullptr);
    addInstrumentEffect();
    hostTime(kVstTransportPlaying | kVstPpqPosValid, 32.0);
    hostBlock();
    // The comparison starts with the second block, after both stacks have already taken one host
    // position.
    const std::size_t first = z5ModuleLog().processCount;
    hostTime(kVstTransportPlaying | kVstPpqPosValid, 32.0 + VorZ5EffectTimingTestHelpers::kBlock * kBeatsPerSample);
    hostBlock();
    const Z5ModuleLog& log = z5ModuleLog();
    std::vector<double> layerPositions;
    std::vector<double> rackPositions;
    float** blockOutputs = block.outputs();
    for (std::size_t i = first; i < log.processCount; ++i) {
        // Both adapters share the log, so a span is told apart by where it writes: the
        // instrument's stack works directly on the host's output buffer.
        const bool rack = log.process(i).outputs[0] == blockOutputs[0];
        (rack ? rackPositions : layerPositions).push_back(log.process(i).songPosition);
        if (!rack) {
            EXPECT_LT(log.process(i).offset, 128) << "layers render each stretch from frame 0";
        }
    }
    // Needed because two empty lists would compare equal.
    ASSERT_FALSE(layerPositions.empty());
    // Compared without tolerance: both adapters must reach the same doubles, span by span.
    EXPECT_EQ(layerPositions, rackPositions);
}

// ---- Idle work

TEST_F(VorZ5EffectTimingTest, IdleWorkRunsAtEveryTimerTickForHostEventKindsOnlyAndStopsWithTheModule)
{
    auto* idle = static_cast<IdleZ5Effect*>(rig.instrument->addEffect("@Z5PitchShifter", "idle"));
    auto* plain = addInstrumentEffect();
    ASSERT_TRUE(idle->isIdleScheduled());
    EXPECT_FALSE(plain->isIdleScheduled());
    for (int tick = 1; tick <= 3; ++tick) {
        rig.time.advanceAndTick(std::chrono::milliseconds(100));
        // Two modules are loaded but the count rises by one, so the plain one stays out of the
        // timer.
        EXPECT_EQ(z5ModuleLog().idles.load(), tick) << "one module idles, once per tick";
    }
    // Stopping must also end the timer's calls, as the tick after it shows.
    idle->stop();
    rig.time.advanceAndTick(std::chrono::milliseconds(100));
    EXPECT_EQ(z5ModuleLog().idles.load(), 3);
}

// The idle work takes no lock a block takes: inside it the processing mutex is free. It never
// runs beside a prepare or a rebuild on another thread, which hold the instrument's structure:
// that tick leaves it to the next one.
TEST_F(VorZ5EffectTimingTest, AnIdleTickTakesNoLockABlockTakesAndWaitsOutAPrepare)
{
    rig.instrument->addEffect("@Z5PitchShifter", "idle");
    int idlesWithTheMutexFree = 0;
    z5ModuleLog().onIdle = [&] {
        // Asked from another thread while the idle work is running, so the answer shows whether
        // the timer's thread holds the mutex at that moment.
        if (isFreeToAnotherThread(rig.plugin->getProcessingMutex()))
            ++idlesWithTheMutexFree;
    };
    rig.time.advanceAndTick(std::chrono::milliseconds(100));
    EXPECT_EQ(z5ModuleLog().idles.load(), 1);
    EXPECT_EQ(idlesWithTheMutexFree, 1);

    std::atomic<bool> held { false };
    std::atomic<bool> release { false };
    std::thread prepare([&] {
        // Stands in for a prepare on another thread by holding the structure lock that one would
        // hold.
        rig.instrument->lockStructure();
        held.store(true);
        while (!release.load())
            std::this_thread::yield();
        rig.instrument->unlockStructure();
    });
    // Waits until the lock is really held, so that the tick below cannot slip in ahead of it.
    while (!held.load())
        std::this_thread::yield();
    // Must return while the lock is still held. It is released only afterwards, so a tick that
    // waited for it here would never come back.
    rig.time.advanceAndTick(std::chrono::milliseconds(100));
    EXPECT_EQ(z5ModuleLog().idles.load(), 1);
    release.store(true);
    prepare.join();
    rig.time.advanceAndTick(std::chrono::milliseconds(100));
    // Two and not three: the skipped tick is not made up for, the next one simply does its own
    // work.
    EXPECT_EQ(z5ModuleLog().idles.load(), 2);
    EXPECT_EQ(idlesWithTheMutexFree, 2);
    // The callback refers to locals of this test, while the log lives on, so it is taken out
    // before they go.
    z5ModuleLog().onIdle = nullptr;
}

TEST_F(VorZ5EffectTimingTest, AStretchCutByAnEventAdvancesByTheFramesAlreadyProcessed)
{
    addInstrumentEffect();
    hostBlock();
    HostEventList<1> events;
    // An event at frame 64 falls in the middle of the first 128-frame period and splits it into
    // two spans.
    events.add(64, 0x90, 60, 100);
    rig.plugin->processEvents(events.get());
    const std::size_t first = z5ModuleLog().processCount;
    hostBlock();
    const Z5ModuleLog& log = z5ModuleLog();
    ASSERT_GE(log.processCount - first, 2u);
    EXPECT_EQ(log.process(first).frames, 64);
    EXPECT_EQ(log.process(first + 1).offset, 64);
    // The position follows the frames actually rendered, 64 here. Adding a full period at each
    // span would put the second one 64 frames too late.
    EXPECT_NEAR(log.process(first + 1).songPosition - log.process(first).songPosition, 64 * kBeatsPerSample, 1e-12);
}
