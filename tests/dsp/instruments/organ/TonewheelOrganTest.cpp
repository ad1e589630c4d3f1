/*
 * Plays the tonewheel organ through its MIDI and parameter inputs and measures what comes out. A
 * test builds an OrganPatch, loads the wheel data where sound is needed, sets drawbars or leakage,
 * sends keys and then looks at the samples. Sound is read in two ways: the driver appends its
 * blocks to out, so positions there mark moments in time, while direct fills the caller's own
 * buffers and returns the process flags.
 */
#include "tests/dsp/instruments/organ/OrganRig.h"

#include "dsp/content/Content.h"
#include "dsp/content/Z5ContentItem.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

constexpr std::size_t kOrganTestWindow = 8192;

// Equal temperament from key 69 at 440 Hz: key 57 gives 220 Hz and key 60 about 261.63 Hz.
double organKeyHz(int key) { return 440.0 * std::exp2((key - 69) / 12.0); }

} // namespace

TEST(TonewheelOrgan, DrawbarLevelsAreTheTableEntryOfTheirStep)
{
    OrganPatch p;
    ASSERT_NE(p.organ, nullptr);
    const int expected[] = {0, 100, 140, 200, 280, 400, 560, 790, 1120};
    for (int d = 0; d < TonewheelOrgan::kDrawbars; ++d)
        for (int step = 0; step <= TonewheelOrgan::kDrawbarSteps; ++step) {
            // Parameters are normalised, so a step is sent as its share of the top step; out of
            // eight, step 3 is 0.375 and must read back as 200.
            p.set(d, static_cast<float>(step) / TonewheelOrgan::kDrawbarSteps);
            EXPECT_EQ(p.organ->getDrawbarLevel(d), expected[step]) << d << " " << step;
        }
    p.set(TonewheelOrgan::kLeakageIndex, 1.0f);
    EXPECT_EQ(p.organ->getLeakage(), 50);
    p.set(TonewheelOrgan::kLeakageIndex, 0.0f);
    EXPECT_EQ(p.organ->getLeakage(), 0);
}

TEST(TonewheelOrgan, HeldKeysWithDrawbarsSoundAtTheirPitch)
{
    struct Case {
        int key;
        int drawbar;
        double ratio; // of the key's frequency
    };
    // The ratio belongs to the drawbar, not the key: drawbar 2 sounds the key itself, 0 an octave
    // below and 5 two octaves above. Key 48 with drawbar 5 is thus expected at 130.81 * 4, about
    // 523.25 Hz.
    const Case cases[] = {{60, 2, 1.0}, {60, 3, 2.0}, {57, 0, 0.5}, {69, 2, 1.0}, {48, 5, 4.0}};
    for (const Case& c : cases) {
        OrganPatch p;
        ASSERT_NE(p.organ, nullptr);
        ASSERT_TRUE(p.load("wheels.bin", OrganWheelFile::bytes()));
        for (int d = 0; d < TonewheelOrgan::kDrawbars; ++d)
            p.set(d, d == c.drawbar ? 1.0f : 0.0f);
        p.driver->midi(0x90, static_cast<std::uint8_t>(c.key), 100);
        // Two windows are rendered and the second is measured, which keeps the onset of the note
        // out of the pitch.
        p.driver->render(kOrganTestWindow * 2);
        const double expected = organKeyHz(c.key) * c.ratio;
        const double hz = synthPitch(p.driver->out.left, 48000.0, kOrganTestWindow, kOrganTestWindow);
        EXPECT_NEAR(hz, expected, expected * 0.02) << c.key << " " << c.drawbar;
        EXPECT_GT(synthPeak(p.driver->out.left, kOrganTestWindow, 2 * kOrganTestWindow), 0.02f);
        // Key up: the wheel gains go and nothing more is written into the ring.
        p.driver->midi(0x80, static_cast<std::uint8_t>(c.key), 0);
        const std::size_t upAt = p.driver->out.left.size();
        p.driver->render(4096);
        // The first 2048 samples after key up are left for the ring to run out.
        EXPECT_LT(synthPeak(p.driver->out.left, upAt + 2048, upAt + 4096), 1e-6f);
    }
}

TEST(TonewheelOrgan, WithoutKeysOrLeakageItIsSilentAndLeavesTheSilentFlag)
{
    OrganPatch p;
    ASSERT_NE(p.organ, nullptr);
    ASSERT_TRUE(p.load("wheels.bin", OrganWheelFile::bytes()));
    std::vector<float> left(512), right(512);
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(p.direct(left, right) & ProcessFlags::kOutputSilent, 0u);
    EXPECT_EQ(synthPeak(left, 0, left.size()), 0.0f);
    // Full leakage: every partial of every pitch class sounds.
    p.set(TonewheelOrgan::kLeakageIndex, 1.0f);
    EXPECT_EQ(p.direct(left, right) & ProcessFlags::kOutputSilent, 0u);
    // Thirty-two blocks of 512 give 16384 samples, which resolve about 3 Hz; semitones near key 60
    // lie over 15 Hz apart, so a neighbour cannot stand in for a missing pitch class.
    std::vector<float> all;
    for (int i = 0; i < 32; ++i) {
        p.direct(left, right);
        all.insert(all.end(), left.begin(), left.end());
    }
    for (int k = 0; k < TonewheelOrgan::kPitchClasses; ++k) {
        const double hz = organKeyHz(60 + k);
        EXPECT_GT(windowedMagnitudeAt(all, 48000.0, hz), 0.1 * windowedMagnitudeAt(all, 48000.0, organKeyHz(60)))
            << k;
    }
}

TEST(TonewheelOrgan, BendSetsTheWheelSpeed)
{
    OrganPatch p;
    ASSERT_NE(p.organ, nullptr);
    struct Case {
        float bend;
        float factor;
    };
    // Full upward bend is two semitones. Downward the bend also brakes the wheel, linearly from 1
    // to 0.01: at -0.5 that is 1 - 0.5 * 0.99 = 0.505, times one semitone down, about 0.477.
    const Case cases[] = {{0.0f, 1.0f}, {1.0f, std::exp2(2.0f / 12.0f)}, {-1.0f, 0.01f * std::exp2(-2.0f / 12.0f)},
                          {-0.5f, 0.505f * std::exp2(-1.0f / 12.0f)}};
    for (const Case& c : cases) {
        EXPECT_TRUE(SynthMidi::send(*p.organ, SynthMidi::pitchBend(c.bend)));
        EXPECT_NEAR(p.organ->getBendFactor(), c.factor, 1e-5f) << c.bend;
    }
}

TEST(TonewheelOrgan, AllNotesOffAndAllSoundOffClearTheKeys)
{
    for (int controller : {120, 123}) {
        OrganPatch p;
        ASSERT_NE(p.organ, nullptr);
        p.driver->midi(0x90, 60, 100);
        p.driver->midi(0x90, 64, 100);
        EXPECT_EQ(p.organ->getHeldKeys().getCount(), 2);
        EXPECT_GT(p.organ->getWheelGain(0, 3), 0);
        p.driver->midi(0xB0, static_cast<std::uint8_t>(controller), 0);
        EXPECT_EQ(p.organ->getHeldKeys().getCount(), 0);
        EXPECT_EQ(p.organ->getWheelGain(0, 3), 0);
    }
}

TEST(TonewheelOrgan, TheContentNameReadsBack)
{
    OrganPatch p;
    ASSERT_NE(p.organ, nullptr);
    std::int64_t size = -1;
    EXPECT_EQ(p.organ->getData(TonewheelOrgan::kContentIndex, &size), nullptr);
    EXPECT_EQ(size, 0);
    ASSERT_TRUE(p.load("wheels.bin", OrganWheelFile::bytes()));
    const char* name = static_cast<const char*>(p.organ->getData(TonewheelOrgan::kContentIndex, &size));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::string(name), p.pathOf("wheels.bin"));
    // The size counts the terminating zero, as does the 12 passed below for the eleven characters
    // of missing.bin.
    EXPECT_EQ(size, static_cast<std::int64_t>(p.pathOf("wheels.bin").size() + 1));
    EXPECT_FALSE(p.organ->setData(TonewheelOrgan::kContentIndex, "missing.bin", 12));
    EXPECT_FALSE(p.organ->setData(7, "x", 2));
}

TEST(TonewheelOrganAllocation, HandleMidiAndProcessAllocateNothingAlsoForLongBlocks)
{
    OrganPatch p(48000.0f, 256);
    ASSERT_NE(p.organ, nullptr);
    ASSERT_TRUE(p.load("wheels.bin", OrganWheelFile::bytes()));
    p.set(TonewheelOrgan::kLeakageIndex, 0.5f);
    // Sixteen times the prepared block of 256, so a call longer than the block must also get by
    // without allocating.
    std::vector<float> left(4096), right(4096);
    p.direct(left, right);
    std::size_t allocations = 0;
    {
        CountingAllocator::Scope scope;
        for (int round = 0; round < 8; ++round) {
            SynthMidi::sendRaw(*p.organ, 0x90, static_cast<std::uint8_t>(48 + round), 100);
            SynthMidi::send(*p.organ, SynthMidi::pitchBend(round % 2 == 0 ? 1.0f : -0.3f));
            p.direct(left, right);
            SynthMidi::sendRaw(*p.organ, 0x80, static_cast<std::uint8_t>(48 + round), 0);
        }
        // Read inside the scope and checked after it, so that whatever the test macros allocate is
        // not counted.
        allocations = scope.allocations();
    }
    EXPECT_EQ(allocations, 0u);
    for (float s : left)
        ASSERT_TRUE(std::isfinite(s));
}
