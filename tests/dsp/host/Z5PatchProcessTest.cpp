/*
 * Runs small blocks through a patch of test modules that write known values, then checks the
 * meters, levels, LFOs, fades and call counts that result. The fixture builds the stream info, the
 * voice and stream managers and a patch that points at them; a test then adds parts, sets their
 * fields, calls prepare and renders. Several tests render two blocks before measuring, because the
 * first is spent on the fade-in. A part slot's run state is read as a number: 0 while it plays, 1
 * while it fades, 2 once faded out and 3 after idle has reset it.
 */
#include "dsp/host/Z5Patch.h"

#include "dsp/host/Z5StreamManager.h"
#include "dsp/host/Z5VoiceManager.h"

#include "tests/support/Z5PatchTestModules.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using namespace Felu::Test;
using Ysk::Z5M::vqStreamInfo;
using Ysk::Z5M::Z5Assignment;
using Ysk::Z5M::Z5Patch;
using Ysk::Z5M::Z5StreamManager;
using Ysk::Z5M::Z5VoiceManager;
namespace Flags = Ysk::Z5M::ProcessFlags;

namespace {
namespace Z5PatchProcessTestHelpers {
constexpr int kFrames = 64;
} // namespace Z5PatchProcessTestHelpers
constexpr int kChannels = 8;
// The ramp step is the smaller of 1 / blockSize and 32 / rate. Here those are 1/64 and 0.032, so a
// ramp takes exactly one block of 64 frames. A rate above 2048 would make 32 / rate the smaller
// one and stretch fades over several blocks, which breaks the tests that expect a fade to end in
// one.
constexpr float kSlowRate = 1000.0f;

class Z5PatchProcessTest : public ::testing::Test {
protected:
    Z5PatchProcessTest() : voices(256, 16), patch(nullptr, &info, nullptr, &voices, &streams)
    {
        registerPatchTestModules();
        // A rate this low makes every ramp end within one block of Z5PatchProcessTestHelpers::kFrames.
        info.setSampleRate(kSlowRate);
        info.blockSize = Z5PatchProcessTestHelpers::kFrames;
        streams.prepare(Z5PatchProcessTestHelpers::kFrames, 2);
        // process takes a table of channel pointers, so each entry is aimed at its own fixed
        // buffer. The buffers are fixture members and do not move, so the table holds for the
        // whole test.
        for (int c = 0; c < kChannels; ++c)
            channels[static_cast<std::size_t>(c)] = buffers[static_cast<std::size_t>(c)].data();
    }

    // Inserts at the current part count, which appends: the first call makes part 0, the next part
    // 1, and the tests address slots by those numbers. The result is null if the insert fails or
    // the module is of another class.
    PatchTestModule* add(const char* type)
    {
        const std::string text = partText(type);
        const int index = patch.getNumParts();
        if (!patch.insertPart(index, text.c_str(), static_cast<int>(text.size()), true))
            return nullptr;
        return dynamic_cast<PatchTestModule*>(patch.getPartModule(index));
    }

    // Renders one block over silence. Zeroing the buffers keeps the output of one block from
    // becoming the input of the next, and the flags start at 0 so that a layout or fold flag can
    // only come from a part in this block.
    void block()
    {
        for (auto& channel : buffers)
            channel.fill(0.0f);
        std::uint64_t ignored = 0;
        patch.process(nullptr, channels.data(), Z5PatchProcessTestHelpers::kFrames, &ignored, 0);
    }

    // The patch receives the addresses of info, voices and streams, so these are declared ahead of
    // it: members are built in this order and destroyed in reverse, and the patch goes first.
    vqStreamInfo info;
    Z5VoiceManager voices;
    Z5StreamManager streams;
    Z5Patch patch;
    std::array<std::array<float, Z5PatchProcessTestHelpers::kFrames>, kChannels> buffers{};
    std::array<float*, kChannels> channels{};
};

// Layout bits accumulate: six channels set the bits for 4, 5 and 6 together. Counts without a
// layout of their own round up, so 1 comes back as 2 and 3 comes back as 4, which is why the table
// holds the expected count apart from the input.
TEST_F(Z5PatchProcessTest, FlagsNameTheirChannelCountsAndBack)
{
    struct Case {
        int channels;
        std::uint64_t bits;
        int counted;
    };
    const Case cases[] = {{1, 0, 2}, {2, 0, 2}, {3, Flags::kLayout4, 4}, {4, Flags::kLayout4, 4},
                          {5, Flags::kLayout4 | Flags::kLayout5, 5},
                          {6, Flags::kLayout4 | Flags::kLayout5 | Flags::kLayout6, 6},
                          {8, Flags::kLayout4 | Flags::kLayout5 | Flags::kLayout6 | Flags::kLayout8, 8}};
    for (const Case& c : cases) {
        EXPECT_EQ(Z5Patch::layoutBitsFor(c.channels), c.bits) << c.channels;
        EXPECT_EQ(Z5Patch::channelsOfFlags(c.bits), c.counted) << c.channels;
    }
}

TEST_F(Z5PatchProcessTest, RampsNeverOutlastOneBlock)
{
    vqStreamInfo longBlocks;
    longBlocks.setSampleRate(44100.0f);
    longBlocks.blockSize = 4096;
    patch.prepare(&longBlocks);
    // 1/4096 is about 0.000244 and 32/44100 about 0.000726, so the block length decides and a ramp
    // spans the whole block.
    EXPECT_FLOAT_EQ(patch.getRampStep(), 1.0f / 4096.0f);
    vqStreamInfo shortBlocks;
    shortBlocks.setSampleRate(48000.0f);
    shortBlocks.blockSize = 64;
    patch.prepare(&shortBlocks);
    // 32/48000 is about 0.000667, far below 1/64, so here the rate decides: a ramp takes 1500
    // samples, which is more than 23 blocks of this size.
    EXPECT_FLOAT_EQ(patch.getRampStep(), 32.0f / 48000.0f);
    patch.prepare(&info);
    EXPECT_FLOAT_EQ(patch.getRampStep(), 1.0f / Z5PatchProcessTestHelpers::kFrames);
}

TEST_F(Z5PatchProcessTest, WithoutPartsTheMetersStayUntouched)
{
    patch.prepare(&info);
    block();
    for (int m = 0; m < Z5Patch::kMeters; ++m)
        EXPECT_EQ(patch.getMeter(m), 0.0f);
}

TEST_F(Z5PatchProcessTest, MetersTakeEachChannelsPeak)
{
    PatchTestModule* synth = add(PatchTestType::kSynth);
    synth->channelsWritten = kChannels;
    synth->produce = 0.5f;
    // The module hands these bits back through the flags argument, so the patch sees an
    // eight-channel block although the flags started at 0.
    synth->setFlags = Z5Patch::layoutBitsFor(8);
    patch.prepare(&info);
    block(); // fades in from the ready state
    block();
    EXPECT_FLOAT_EQ(patch.getMeter(Z5Patch::kLeftPeak), 0.5f);
    EXPECT_FLOAT_EQ(patch.getMeter(Z5Patch::kRightPeak), 0.5f);
    EXPECT_FLOAT_EQ(patch.getMeter(Z5Patch::kCentrePeak), 0.5f);
    for (const auto& channel : buffers)
        EXPECT_EQ(channel[10], 0.0f) << "the patch clears what it handed on";
}

// The level of a peak p is 1 + 0.14 ln p, so a peak of 1 reads as 1 and a peak of 0.5 as about
// 0.903. Silence is expected as exactly 0, because the logarithm has no finite value there.
TEST_F(Z5PatchProcessTest, TheMonoLevelReadsAndConsumesThePeaks)
{
    PatchTestModule* synth = add(PatchTestType::kSynth);
    patch.prepare(&info);
    std::int64_t size = 0;
    // This silent block also uses up the fade-in, so the block rendered after produce is set to 1
    // is already at full gain.
    block();
    EXPECT_EQ(*static_cast<float*>(patch.getData(Z5Patch::kMonoLevelId, &size)), 0.0f) << "silence";
    EXPECT_EQ(size, 4);
    synth->produce = 1.0f;
    block();
    EXPECT_FLOAT_EQ(*static_cast<float*>(patch.getData(Z5Patch::kMonoLevelId, &size)), 1.0f);
    EXPECT_EQ(*static_cast<float*>(patch.getData(Z5Patch::kMonoLevelId, &size)), 0.0f) << "peaks were consumed";
    EXPECT_NEAR(Z5Patch::levelOfPeak(0.5f), 1.0f + 0.14f * std::log(0.5f), 1e-6f);
}

// Both channels carry the same signal, so the difference between the two levels comes from the pan
// alone. The size of 8 is two floats, left then right, and one read empties both peaks.
TEST_F(Z5PatchProcessTest, StereoLevelsWeighThePeaksByPan)
{
    PatchTestModule* synth = add(PatchTestType::kSynth);
    synth->channelsWritten = 2;
    synth->produce = 1.0f;
    patch.setParameter(Z5Patch::kPan, 0.0f);
    patch.prepare(&info);
    block();
    block();
    std::int64_t size = 0;
    const auto* levels = static_cast<const float*>(patch.getData(Z5Patch::kStereoLevelsId, &size));
    ASSERT_NE(levels, nullptr);
    EXPECT_EQ(size, 8);
    EXPECT_FLOAT_EQ(levels[0], 1.0f) << "the left peak on the left";
    EXPECT_EQ(levels[1], 0.0f) << "pan 0 leaves the right side silent";
    levels = static_cast<const float*>(patch.getData(Z5Patch::kStereoLevelsId, &size));
    EXPECT_EQ(levels[0], 0.0f) << "peaks were consumed";
}

TEST_F(Z5PatchProcessTest, LfosRunInNormalModeStandStillInAuxModesAndFollowTheTempo)
{
    // Only the first LFO is synced. The second keeps running free, and it is the one whose free
    // phase is checked.
    patch.setParameter(Z5Patch::kFirstLfo1 + Ysk::Z5M::ModulatorParams::kSync, 1.0f);
    patch.prepare(&info);
    block();
    block();
    EXPECT_GT(patch.getLfo(1).freePhase, 0.0) << "normal mode advances";
    const double synced = patch.getLfo(0).cyclesPerSample;
    ASSERT_TRUE(info.setTempo(60.0));
    // The new tempo is in the stream info already, but the patch recomputes its synced rates when
    // it is told of the change, so setTempo has to come before this call.
    patch.tempoChanged(Ysk::Z5M::TransportChange::kTempo, 0.0);
    EXPECT_NE(patch.getLfo(0).cyclesPerSample, synced) << "a synced LFO follows the tempo";

    // A second patch shares the info, voices and streams. Its aux parameter is set before prepare,
    // and after two blocks its first LFO has no phase and its second no increment.
    Z5Patch aux(nullptr, &info, nullptr, &voices, &streams);
    aux.setParameter(Z5Patch::kAuxEffectPatch, aux.getParameterInfo(Z5Patch::kAuxEffectPatch)->type->fromStep(2));
    aux.prepare(&info);
    std::uint64_t ignored = 0;
    aux.process(nullptr, channels.data(), Z5PatchProcessTestHelpers::kFrames, &ignored, 0);
    aux.process(nullptr, channels.data(), Z5PatchProcessTestHelpers::kFrames, &ignored, 0);
    EXPECT_EQ(aux.getLfo(0).freePhase, 0.0);
    EXPECT_EQ(aux.getLfo(1).lastIncrement, 0.0);
}

TEST_F(Z5PatchProcessTest, APartLeavingTheFoldFlagAddsTheCentreIntoBothSides)
{
    PatchTestModule* synth = add(PatchTestType::kSynth);
    synth->channelsWritten = 3;
    synth->produce = 0.25f;
    synth->setFlags = Z5Patch::kFoldCentreFlag;
    patch.prepare(&info);
    block();
    block();
    EXPECT_FLOAT_EQ(patch.getMeter(Z5Patch::kLeftPeak), 0.5f) << "0.25 plus the centre's 0.25";
}

// A solo takes hold one block late: the block after the parameter change still plays the other
// part, and the one after that fades it out. With a step of 1/64, 64 frames bring that fade to its
// end.
TEST_F(Z5PatchProcessTest, ASoloTakesTheOtherInstrumentsAwayFromTheNextBlock)
{
    PatchTestModule* soloed = add(PatchTestType::kSynth);
    PatchTestModule* other = add(PatchTestType::kSynth);
    patch.prepare(&info);
    block();
    block();
    patch.setPartParameter(0, Z5Assignment::kSoloIndex, 1.0f);
    const int before = other->processCalls;
    block(); // block k: the other still plays
    EXPECT_EQ(other->processCalls, before + 1);
    EXPECT_TRUE(patch.isSoloActive());
    EXPECT_EQ(patch.getPartSlot(1)->runState.load(), 0u);
    block(); // block k + 1: it fades out
    EXPECT_EQ(patch.getPartSlot(1)->runState.load(), 2u) << "a 64-frame block ends the fade";
    // Both parts had been called equally often before the solo, so the count taken from the other
    // part serves for this one too, plus the two blocks since.
    EXPECT_EQ(soloed->processCalls, before + 2);

    patch.setPartParameter(0, Z5Assignment::kSoloIndex, 0.0f);
    block();
    EXPECT_FALSE(patch.isSoloActive());
}

// Unlike a solo, the bypass fades the effect in the very next block. The reset is left to idle,
// which prepares the faded-out effect again and moves it from 2 to 3, while the synth, still
// playing, is not prepared.
TEST_F(Z5PatchProcessTest, BypassFadesEffectsOutAndIdleResetsThem)
{
    PatchTestModule* synth = add(PatchTestType::kSynth);
    PatchTestModule* effect = add(PatchTestType::kGain);
    patch.prepare(&info);
    block();
    block();
    patch.setBypassAllEffects(true);
    block();
    EXPECT_EQ(patch.getPartSlot(1)->runState.load(), 2u);
    EXPECT_EQ(patch.getPartSlot(0)->runState.load(), 0u) << "instruments play on";
    const int prepares = effect->prepares;
    const int synthPrepares = synth->prepares;
    patch.idle();
    EXPECT_EQ(effect->prepares, prepares + 1);
    EXPECT_EQ(patch.getPartSlot(1)->runState.load(), 3u);
    EXPECT_EQ(synth->prepares, synthPrepares);

    patch.setBypassAllEffects(false);
    block();
    EXPECT_EQ(patch.getPartSlot(1)->runState.load(), 0u) << "faded in within the block";
}

// partGain measures how far a part is faded out: 1 is silent and 0 is full. Three blocks of 16
// take it from 1 to 0.968, the first muted block raises it to about 0.979, and two more bring it
// back to 1. Restarting the fade from 0 instead would take 94 blocks and be heard as a jump.
TEST_F(Z5PatchProcessTest, AMuteDuringAFadeInReversesFromTheGainReached)
{
    vqStreamInfo slow;
    slow.setSampleRate(48000.0f);
    slow.blockSize = 16;
    PatchTestModule* synth = add(PatchTestType::kGain);
    synth->produce = 1.0f;
    patch.prepare(&slow);
    for (auto& channel : buffers)
        channel.fill(0.0f);
    std::uint64_t ignored = 0;
    const float step = 32.0f / 48000.0f;
    // Mute, let it fade out and be reset, then unmute: it fades in from the ready state.
    patch.setPartParameter(0, Z5Assignment::kMuteIndex, 1.0f);
    // A complete fade at this step takes 1500 samples, or 94 blocks of 16, so 200 rounds leave
    // ample room and still end the loop if the state is not reached.
    for (int round = 0; round < 200 && patch.getPartSlot(0)->runState.load() != 2u; ++round)
        patch.process(nullptr, channels.data(), 16, &ignored, 0);
    ASSERT_EQ(patch.getPartSlot(0)->runState.load(), 2u);
    patch.idle();
    patch.setPartParameter(0, Z5Assignment::kMuteIndex, 0.0f);
    for (int n = 0; n < 3; ++n)
        patch.process(nullptr, channels.data(), 16, &ignored, 0);
    const float reached = patch.getPartSlot(0)->partGain;
    EXPECT_NEAR(reached, 1.0f - 48.0f * step, 1e-5f);
    patch.setPartParameter(0, Z5Assignment::kMuteIndex, 1.0f);
    patch.process(nullptr, channels.data(), 16, &ignored, 0);
    EXPECT_EQ(patch.getPartSlot(0)->runState.load(), 1u) << "still fading, now out";
    EXPECT_NEAR(patch.getPartSlot(0)->partGain, reached + 16.0f * step, 1e-5f);
    for (int n = 0; n < 2; ++n)
        patch.process(nullptr, channels.data(), 16, &ignored, 0);
    EXPECT_EQ(patch.getPartSlot(0)->runState.load(), 2u);
}

TEST_F(Z5PatchProcessTest, ASendAuxPatchProcessesTwoChannelsOfAStereoOnlySend)
{
    PatchTestModule* effect = add(PatchTestType::kGain);
    effect->channelsWritten = 2;
    patch.setAuxMode(2 + 1);
    patch.setStereoOnlySend(1);
    patch.prepare(&info);
    // The stream block has to be opened before the patch processes it, which the other tests do
    // without since they use no send.
    streams.beginBlock(nullptr, channels.data(), Z5PatchProcessTestHelpers::kFrames, 0);
    std::uint64_t ignored = 0;
    patch.process(nullptr, channels.data(), Z5PatchProcessTestHelpers::kFrames, &ignored, 0);
    EXPECT_EQ(effect->processCalls, 1);
}

} // namespace

namespace {

// A part whose output is a sine one cycle per beat, read from the stream record at every block.
class SyncedTestPart : public PatchTestModule {
public:
    static constexpr const char* kType = "TestPatchSynced";

    using PatchTestModule::PatchTestModule;
    void process(float** in, float** out, std::int64_t frames, std::uint64_t* flags, std::int64_t offset) override
    {
        beatsPerSample = streamInfo->beatsPerSample;
        samplesPerBeat = streamInfo->samplesPerBeat;
        produce = static_cast<float>(std::sin(2.0 * 3.141592653589793 * beats));
        beats = std::fmod(beats + static_cast<double>(frames) * beatsPerSample, 1.0);
        PatchTestModule::process(in, out, frames, flags, offset);
    }

    double beats = 0.0;
    double beatsPerSample = 0.0;
    double samplesPerBeat = 0.0;
};

} // namespace

TEST_F(Z5PatchProcessTest, AnOwnerTempoOfZeroOrNaNLeavesPartsOnTheLastUsableBeatRates)
{
    Ysk::Z5M::Z5ModuleFactory::shared().registerType(SyncedTestPart::kType, createPatchTestModule<SyncedTestPart>,
                                                      Ysk::Z5M::ModuleKind::kInstrument);
    const std::string text = partText(SyncedTestPart::kType);
    ASSERT_TRUE(patch.insertPart(0, text.c_str(), static_cast<int>(text.size()), true));
    auto* part = dynamic_cast<SyncedTestPart*>(patch.getPartModule(0));
    ASSERT_NE(part, nullptr);
    ASSERT_TRUE(info.setTempo(90.0));
    patch.prepare(&info);
    block();
    const double beatsPerSample = 90.0 / (60.0 * static_cast<double>(kSlowRate));
    ASSERT_DOUBLE_EQ(part->beatsPerSample, beatsPerSample);

    for (double bpm : { 0.0, std::nan("") }) {
        EXPECT_FALSE(info.setTempo(bpm)) << bpm;
        patch.tempoChanged(Ysk::Z5M::TransportChange::kTempo, 0.0);
        block();
        EXPECT_DOUBLE_EQ(part->beatsPerSample, beatsPerSample) << bpm;
        EXPECT_DOUBLE_EQ(part->samplesPerBeat, 1.0 / beatsPerSample) << bpm;
        for (const auto& channel : buffers)
            for (float sample : channel)
                EXPECT_TRUE(std::isfinite(sample)) << bpm;
    }
}

// The bad block is caught between the two parts: the synth is prepared again within that block and
// its output is silenced, so the effect counts no bad input. The reset count stays at 1
// afterwards, which shows that recovery happens once and not on each later block.
TEST_F(Z5PatchProcessTest, APartWhoseOutputIsNotFiniteIsClearedAndSilencedForThatBlockOnly)
{
    PatchTestModule* synth = add(PatchTestType::kSynth);
    PatchTestModule* effect = add(PatchTestType::kGain);
    synth->produce = 0.25f;
    patch.prepare(&info);
    block();
    block();
    const int prepares = synth->prepares;
    synth->produce = std::numeric_limits<float>::quiet_NaN();
    block();
    EXPECT_EQ(synth->prepares, prepares + 1) << "the synth is cleared";
    EXPECT_EQ(synth->getNonFiniteResets(), 1u);
    EXPECT_EQ(effect->getNonFiniteInputs(), 0u) << "the effect after it hears silence";
    for (int m = 0; m < Z5Patch::kMeters; ++m)
        EXPECT_TRUE(std::isfinite(patch.getMeter(m))) << m;
    synth->produce = 0.25f;
    block();
    EXPECT_FLOAT_EQ(patch.getMeter(Z5Patch::kLeftPeak), 0.25f) << "it plays on";
    EXPECT_EQ(synth->getNonFiniteResets(), 1u);
}

TEST_F(Z5PatchProcessTest, NonFiniteSamplesInTheBuffersItRendersIntoReachNoPartPlayingOrFading)
{
    PatchTestModule* effect = add(PatchTestType::kGain);
    effect->produce = 0.125f; // so that the block is not silent
    patch.prepare(&info);
    const auto poisonedBlock = [&] {
        for (auto& channel : buffers)
            channel.fill(0.5f);
        // One bad sample goes into each of the first two channels, which is where the expected
        // count of 2 comes from. The others hold 0.5, and the effect's 0.125 lifts the peak to
        // 0.625.
        buffers[0][3] = std::numeric_limits<float>::quiet_NaN();
        buffers[1][7] = -std::numeric_limits<float>::infinity();
        std::uint64_t ignored = 0;
        patch.process(nullptr, channels.data(), Z5PatchProcessTestHelpers::kFrames, &ignored, 0);
    };
    poisonedBlock();
    EXPECT_FLOAT_EQ(patch.getMeter(Z5Patch::kLeftPeak), 0.625f);
    EXPECT_FLOAT_EQ(patch.getMeter(Z5Patch::kRightPeak), 0.625f);
    EXPECT_EQ(effect->getNonFiniteInputs(), 2u) << "two samples a block";
    patch.setBypassAllEffects(true);
    poisonedBlock(); // fades out against a dry copy
    EXPECT_EQ(patch.getPartSlot(0)->runState, 2u);
    // During the fade the output moves from the processed 0.625 towards the dry 0.5, so the peak
    // must lie between them.
    for (const int m : { Z5Patch::kLeftPeak, Z5Patch::kRightPeak }) {
        EXPECT_GE(patch.getMeter(m), 0.5f) << m;
        EXPECT_LE(patch.getMeter(m), 0.625f) << m;
    }
    EXPECT_EQ(effect->getNonFiniteInputs(), 2u) << "the fade silenced them before its dry copy";
    EXPECT_EQ(effect->getNonFiniteResets(), 0u);
}
