/*
 * Checks two limits of the render path: modulation far out of range must still give finite audio,
 * and a process call longer than the prepared block must give the same samples as short ones. The
 * first test also probes the pitch table's lookup at its ends and at NaN; the second renders one
 * note twice from the same random state and compares the runs.
 */
#include "dsp/instruments/miniclone/MiniClone.h"

#include "dsp/base/math/RandomGenerators.h"
#include "tests/dsp/instruments/miniclone/MiniCloneRig.h"
#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;
namespace P = Ysk::Z5M::MiniCloneParameters;

TEST(MiniCloneSanitized, ModulationSumsFarOutsideTheirRangeReadInsideThePitchAndCutoffTables)
{
    // Set on the module itself, past what the patch's entry lets through: Mod Mix and the wheel
    // trim far out of range drive the modulation value to about ±20.
    struct Case {
        float mix;
        float trim;
    };
    const Case cases[] = { { 6.0f, 4.0f }, { -5.0f, 4.0f }, { 0.5f, -8.0f } };
    for (const Case& c : cases) {
        MiniCloneRig rig;
        rig.set(P::kModSourceLeft, MiniCloneRig::step(P::kVelocity, P::kModSourceCount));
        rig.set(P::kModSourceRight, MiniCloneRig::step(P::kLfo, P::kModSourceCount));
        rig.set(P::kOscillator1Modulation, 1.0f);
        rig.set(P::kFilterModulation, 1.0f);
        rig.set(P::kVcaModulation, 1.0f);
        rig.clone->setParameter(P::kModMix, c.mix);
        rig.clone->setParameter(P::kModWheelTrim, c.trim);
        rig.clone->setParameter(P::kModWheelParameter, 1.0f);
        rig.on(60, 127);
        rig.seconds(0.3);
        EXPECT_TRUE(allFiniteAndNormal(rig.patch.out.left)) << c.mix << " " << c.trim;
    }
    // Inputs past either end read entry 0 or entry 1023. Inside the range the table holds
    // frequency ratios: 0 gives 1, and 1 gives 17 semitones up, about 2.67.
    EXPECT_FLOAT_EQ(MiniClone::PitchModTable::lookup(-30.0f), MiniClone::PitchModTable::entries()[0]);
    EXPECT_FLOAT_EQ(MiniClone::PitchModTable::lookup(30.0f), MiniClone::PitchModTable::entries()[1023]);
    // NaN compares false with both bounds, so an ordinary clamp can let it through to the index;
    // the lookup has to map it to the first entry.
    EXPECT_FLOAT_EQ(MiniClone::PitchModTable::lookup(std::numeric_limits<float>::quiet_NaN()),
                    MiniClone::PitchModTable::entries()[0]);
    EXPECT_FLOAT_EQ(MiniClone::PitchModTable::lookup(0.0f), 1.0f);
    EXPECT_NEAR(MiniClone::PitchModTable::lookup(1.0f), std::exp2(17.0f / 12.0f), 1e-5f);
}

TEST(MiniCloneSanitized, ALongProcessCallAfterAShortPrepareRendersInPiecesAndMatchesShortBlocks)
{
    constexpr int kLong = 4096;
    constexpr int kShort = 512;
    std::vector<float> reference[2];
    for (int run = 0; run < 2; ++run) {
        MiniCloneRig rig(kShort);
        EXPECT_EQ(rig.clone->getWorkBufferSize(), static_cast<std::size_t>(kShort));
        rig.set(P::kPolyphony, MiniCloneRig::step(P::kUnison, 6));
        rig.set(P::kNoiseVolume, 0.5f);
        rig.set(P::kAnalogueNess, 1.0f);
        rig.set(P::kLfoShape, MiniCloneRig::step(P::kRnd2, P::kLfoShapeCount));
        std::vector<float> left(kLong, 0.0f);
        std::vector<float> right(kLong, 0.0f);
        float* out[2] = { left.data(), right.data() };
        std::uint64_t flags = 0;
        rig.clone->process(nullptr, out, 1, &flags, 0); // the change of voice count
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        // Seeded after the one-frame call, so whatever that call drew does not matter. The noise
        // then matches only if the long call draws its numbers in the same order as the short
        // ones.
        RandomTesting::setThisThreadState(12345);
        SynthMidi::sendRaw(*rig.clone, 0x90, 48, 110);
        if (run == 0) {
            // 4096 frames against a work buffer of 512: this one call has to cover what the other
            // run's loop does in eight.
            rig.clone->process(nullptr, out, kLong, &flags, 0);
        } else {
            for (int at = 0; at < kLong; at += kShort) {
                float* part[2] = { left.data() + at, right.data() + at };
                rig.clone->process(nullptr, part, kShort, &flags, 0);
            }
        }
        reference[run] = left;
        // Two silent runs would match as well, so each has to sound.
        EXPECT_GT(synthPeak(left, 0, left.size()), 0.01f);
    }
    ASSERT_EQ(reference[0].size(), reference[1].size());
    for (std::size_t i = 0; i < reference[0].size(); ++i)
        ASSERT_EQ(reference[0][i], reference[1][i]) << "sample " << i;
}
