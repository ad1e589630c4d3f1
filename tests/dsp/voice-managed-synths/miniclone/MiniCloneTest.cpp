/*
 * Creates MiniClone by name through the patch host, plays one note and checks that it is audible,
 * free of bad floats and started one voice.
 */
#include "dsp/voice-managed-synths/miniclone/MiniClone.h"

#include "tests/support/SpectrumAnalysis.h"
#include "tests/support/SynthPartRig.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Felu::Test;
using namespace Ysk::Z5M;
namespace P = Ysk::Z5M::MiniCloneParameters;

namespace {
constexpr float kCloneRate = 48000.0f;
constexpr int kCloneBlock = 512;
SynthStream::Settings cloneSettings() { return SynthStream::Settings{ kCloneRate, kCloneBlock }; }
} // namespace

TEST(MiniClone, ThePatchHostCreatesItAndANoteSounds)
{
    SynthPatchDriver patch(cloneSettings());
    vqDSP* part = patch.insert("MiniClone");
    ASSERT_NE(dynamic_cast<MiniClone*>(part), nullptr);
    EXPECT_TRUE(static_cast<MiniClone*>(part)->playsNotes());
    patch.prepare();
    patch.midi(0x90, 48, 100);
    // 16 blocks of 512 frames, about 0.17 s, with the key still held.
    patch.render(kCloneBlock * 16);
    EXPECT_GT(synthPeak(patch.out.left, 0, patch.out.left.size()), 0.01f);
    EXPECT_TRUE(allFiniteAndNormal(patch.out.left));
    EXPECT_EQ(patch.log.started(), 1);
}
