/*
 * Covers how parameter writes reach the probe synth, singly or as a batch. Outside a batch a write
 * changes the readable value at once, but the engine hears of it only in the next processed block.
 * Between begin and apply the writes are held back while the output fades from its last sample;
 * apply then publishes them together and resets the voices. The silent flag returned by a block is
 * checked as well.
 */
#include "tests/dsp/instruments/base/template/ProbeSynth.h"
#include "tests/support/SynthPartRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

constexpr int kBatchBlock = 32;
using BatchSynth = ProbeSynth<4, 0>;

struct BatchUnit {
    BatchUnit() : unit(new BatchSynth(), SynthStream::Settings{48000.0f, kBatchBlock})
    {
        synth = static_cast<BatchSynth*>(&unit.module());
        synth->setPolyphony(4);
    }
    // The id alone carries the command; there is no payload.
    bool batch(std::uint32_t id) { return synth->setData(id, nullptr, 0); }
    SynthUnit unit;
    BatchSynth* synth = nullptr;
};

} // namespace

TEST(Z5DaxSynthBatch, ValuesChangeOnlyWhenTheBatchIsAppliedAndTheOutputFadesMeanwhile)
{
    BatchUnit b;
    b.unit.send(SynthMidi::noteOn(60));
    b.unit.block(kBatchBlock);
    const float last = b.unit.out.left.back();
    ASSERT_GT(last, 0.0f);
    // Drops the events of setup and of the first note, so the counts below belong to the batch.
    b.unit.log.clear();
    ASSERT_TRUE(b.batch(Z5DaxSynthBase::kBatchBeginId));
    EXPECT_TRUE(b.synth->isBatchOpen());
    b.synth->setParameter(0, 0.9f);
    b.synth->setParameter(1, 0.1f);
    EXPECT_FLOAT_EQ(b.synth->getParameter(0), 0.25f) << "the live value waits for the batch";
    EXPECT_EQ(b.unit.log.count(ObserverEvent::kParameterChanged), 0);
    b.unit.out.clear();
    b.unit.block(kBatchBlock);
    // The fade continues from the last sounding sample and its first frame is already scaled once:
    // frame 0 is last * kSuspendedFade, frame 1 that times the factor again.
    float expected = last;
    for (int i = 0; i < kBatchBlock; ++i) {
        expected *= Z5DaxSynthBase::kSuspendedFade;
        EXPECT_NEAR(b.unit.out.left[static_cast<std::size_t>(i)], expected, 1e-7f) << i;
        EXPECT_NEAR(b.unit.out.right[static_cast<std::size_t>(i)], expected, 1e-7f) << i;
    }
    ASSERT_TRUE(b.batch(Z5DaxSynthBase::kBatchApplyId));
    EXPECT_FALSE(b.synth->isBatchOpen());
    EXPECT_FLOAT_EQ(b.synth->getParameter(0), 0.9f);
    EXPECT_FLOAT_EQ(b.synth->getParameter(1), 0.1f);
    EXPECT_EQ(b.unit.log.count(ObserverEvent::kParameterChanged), 0) << "batched values send no event 1";
    EXPECT_EQ(b.unit.log.count(ObserverEvent::kVoicesReset), 1) << "the batch prepares the synth again";
    EXPECT_EQ(b.synth->getActiveVoiceCount(), 0u);
}

TEST(Z5DaxSynthBatch, ALoneApplyAndIndexesOutsideTheTableAreIgnored)
{
    BatchUnit b;
    b.unit.log.clear();
    EXPECT_FALSE(b.batch(Z5DaxSynthBase::kBatchApplyId)) << "no batch is open";
    EXPECT_EQ(b.unit.log.count(ObserverEvent::kVoicesReset), 0);
    // The table holds parameters 0 and 1, so 2 is the first index past its end.
    b.synth->setParameter(2, 0.5f);
    b.synth->setParameter(-1, 0.5f);
    b.synth->setParameter(1 << 20, 0.5f);
    EXPECT_EQ(b.unit.log.count(ObserverEvent::kParameterChanged), 0);
    ASSERT_TRUE(b.batch(Z5DaxSynthBase::kBatchBeginId));
    b.synth->setParameter(2, 0.5f);
    b.synth->setParameter(-7, 0.5f);
    ASSERT_TRUE(b.batch(Z5DaxSynthBase::kBatchApplyId));
    // Still the starting values: the bad indexes were not stored in the batch to surface at apply.
    EXPECT_FLOAT_EQ(b.synth->getParameter(0), 0.25f);
    EXPECT_FLOAT_EQ(b.synth->getParameter(1), 0.5f);
}

TEST(Z5DaxSynthBatch, ParameterValuesReachTheEngineAtTheNextProcess)
{
    BatchUnit b;
    b.synth->trace.lines.clear();
    b.synth->setParameter(1, 0.75f);
    b.synth->setParameter(1, 0.8f);
    EXPECT_FLOAT_EQ(b.synth->getParameter(1), 0.8f);
    // Each write is reported, yet the two collapse into one engine update carrying the later
    // value, 0.8.
    EXPECT_EQ(b.unit.log.count(ObserverEvent::kParameterChanged), 2);
    EXPECT_TRUE(b.synth->linesStartingWith("apply").empty()) << "nothing applied off the audio thread";
    b.unit.block(kBatchBlock);
    EXPECT_EQ(b.synth->linesStartingWith("apply"), std::vector<std::string>({"apply 1 0.800000"}));
    b.unit.block(kBatchBlock);
    // The count stays at one because a value already applied is not applied again by the following
    // block.
    EXPECT_EQ(b.synth->linesStartingWith("apply").size(), 1u);
}

TEST(Z5DaxSynthBatch, TheOutputsSilentFlagIsClearedOnlyWhenSomethingSounds)
{
    BatchUnit b;
    EXPECT_NE(b.unit.block(kBatchBlock) & ProcessFlags::kOutputSilent, 0u);
    b.unit.send(SynthMidi::noteOn(60));
    EXPECT_EQ(b.unit.block(kBatchBlock) & ProcessFlags::kOutputSilent, 0u);
}
