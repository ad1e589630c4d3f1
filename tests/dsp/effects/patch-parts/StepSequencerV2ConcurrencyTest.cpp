/*
 * Runs idle against an audio thread that loads patterns, sends keys and processes blocks. The two
 * threads share the host and its sequencer, plus an atomic flag by which the audio thread reports
 * its last block. After the join, one more idle and block run without a second thread, so a load
 * still under way can settle before the checks.
 */
#include "dsp/effects/patch-parts/StepSequencerV2.h"
#include "tests/dsp/effects/patch-parts/StepSequencerRig.h"
#include "tests/support/SynthPartRig.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace Felu::Test;
using namespace Ysk::Z5M;
using S = StepSequencerV2;

// The patch is edited and idled on the test thread; blocks, keys and pattern loads come from an
// audio thread meanwhile.
TEST(StepSequencerV2Concurrency, IdleBesideBlocksKeysAndPatternLoads)
{
    constexpr int kRounds = 600;
    TempDir dir;
    dir.write("Step Sequencer/A.stsq", "Param 1: 0.5\nParam 18: 0.75\n");
    dir.write("Step Sequencer/B.stsq", "Param 1: 1\nParam 18: 0.25\n");
    SeqHost h({ SeqTestType::kTarget }, 128);
    const std::string folder = dir.str();
    h.seq->setData(S::kFolderId, folder.c_str(), static_cast<std::int64_t>(folder.size() + 1));
    std::atomic<bool> done { false };
    std::thread audio([&] {
        for (int round = 0; round < kRounds; ++round) {
            if (round % 40 == 0)
                h.seq->setParameter(S::kPreset, (round / 40) % 2 == 0 ? 1.0f / 16.0f : 2.0f / 16.0f);
            if (round % 25 == 0) {
                const Z5MidiEvent e = SynthMidi::noteOn(60 + round % 12, 100);
                h.seq->handleMidi(reinterpret_cast<const std::uint8_t*>(&e));
            }
            // Round 25 presses 60 + 25 % 12 = 61 and round 37 releases 60 + (37 − 12) % 12 = 61,
            // so each key goes up again.
            if (round % 25 == 12) {
                const Z5MidiEvent e = SynthMidi::noteOff(60 + (round - 12) % 12);
                h.seq->handleMidi(reinterpret_cast<const std::uint8_t*>(&e));
            }
            h.block();
        }
        done.store(true, std::memory_order_release);
    });
    while (!done.load(std::memory_order_acquire))
        h.idle();
    audio.join();
    h.idle();
    h.block();
    EXPECT_NE(h.seq->getTarget(), nullptr);
    const int steps = h.seq->getNumSteps();
    // A.stsq gives 9 steps, B.stsq 16.
    EXPECT_TRUE(steps == 9 || steps == 16) << steps;
}
