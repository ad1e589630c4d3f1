/*
 * Counts the wakes of a streaming worker over blocks rendered without a worker, with an idle one
 * and after one posted command.
 */
#include "engine/instrument/VorInstrument.h"
#include "engine/modules/sampler/streaming/SampleStreamerThread.h"

#include "tests/support/InstrumentRig.h"

#include <gtest/gtest.h>

using Felu::Test::InstrumentRig;
using Felu::Test::StereoBlock;
using Vor::SampleStreamerThread;

TEST(InstrumentStreamingWake, ABlockWakesTheStreamingThreadOnlyWhenCommandsWait)
{
    InstrumentRig rig(R"({"savePresetsAsParameters":true})", 48000.0f);
    StereoBlock block(256);
    rig.process(block);
    // The span loop never creates the worker.
    EXPECT_EQ(SampleStreamerThread::live(), nullptr);

    SampleStreamerThread worker;
    rig.process(block);
    EXPECT_EQ(worker.getNumWakes(), 0u);
    ASSERT_TRUE(worker.post(nullptr, 0, SampleStreamerThread::StreamerCommand::Seek));
    rig.process(block);
    EXPECT_EQ(worker.getNumWakes(), 1u);
    // The earlier command must not wake the worker a second time, so the count stays at one.
    rig.process(block);
    EXPECT_EQ(worker.getNumWakes(), 1u);
}
