/*
 * Checks the plucked string's parameter mapping, pitch, decay, refusals and supply of lines. A
 * note takes its voice at once, but its line comes from a cache while a block is rendered; when
 * the free ones are used up, the voice waits until idle has added more. Tests that need extra
 * lines, or no allocation, therefore call idle before the blocks that count.
 */
#include "tests/dsp/instruments/physicalmodel/PhysicalModelRig.h"

#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Felu::Test;
using namespace Ysk::Z5M;

TEST(PhysicalModel, ParametersMapToTheLoopTerms)
{
    PluckPatch p;
    ASSERT_NE(p.pluck, nullptr);
    struct Case {
        int index;
        float value;
        float formant;
        float damping;
        float inharmonic;
    };
    // The rows run on one patch and build on each other: damping stays at the 1.0 of the second
    // row, and the last row still sees the formant of 24 set before it.
    const Case cases[] = {
        {PhysicalModel::kDamping, 0.0f, 0.0f, 0.1f, 0.0f},   {PhysicalModel::kDamping, 1.0f, 0.0f, 1.0f, 0.0f},
        {PhysicalModel::kFormant, 0.0f, -24.0f, 1.0f, 0.0f}, {PhysicalModel::kFormant, 1.0f, 24.0f, 1.0f, 0.0f},
        {PhysicalModel::kInharmonic, 1.0f, 24.0f, 1.0f, 0.5f},
    };
    for (const Case& c : cases) {
        p.set(c.index, c.value);
        EXPECT_FLOAT_EQ(p.pluck->getFormant(), c.formant) << c.index << " " << c.value;
        EXPECT_FLOAT_EQ(p.pluck->getDamping(), c.damping) << c.index << " " << c.value;
        EXPECT_FLOAT_EQ(p.pluck->getInharmonic(), c.inharmonic) << c.index << " " << c.value;
    }
    // At 48 kHz this is a twentieth of a second, one period of a 20 Hz tone.
    EXPECT_EQ(p.pluck->getLines().getBufferSize(), 2400);
    EXPECT_GE(p.pluck->getLines().getFreeCount(), PhysicalModel::kWantedLines);
}

TEST(PhysicalModel, NoteSixtyRingsAtItsPitchAndDecaysAfterRelease)
{
    PluckPatch p;
    ASSERT_NE(p.pluck, nullptr);
    p.addExciter("pluck");
    ASSERT_TRUE(p.choose("pluck"));
    p.driver->midi(0x90, 60, 127);
    p.driver->render(16384);
    EXPECT_EQ(p.pluck->getVoiceCount(), 1);
    const double expected = 440.0 * std::exp2(-9.0 / 12.0);
    // Measured from sample 4096 on, past the pluck; 2 percent of 261.63 Hz is about 5 Hz, a third
    // of a semitone.
    EXPECT_NEAR(synthPitch(p.driver->out.left, 48000.0, 4096, 8192), expected, expected * 0.02);
    const float early = synthPeak(p.driver->out.left, 0, 4096);
    EXPECT_GT(early, 0.01f);
    EXPECT_LT(early, 4.0f);
    const std::size_t upAt = p.driver->out.left.size();
    p.driver->midi(0x80, 60, 0);
    p.driver->render(48000);
    // Compares the last 8000 samples with the first 4000 after key up, so the limit does not
    // depend on how loud the note was.
    EXPECT_LT(synthPeak(p.driver->out.left, upAt + 40000, upAt + 48000), 0.01f * synthPeak(p.driver->out.left, upAt, upAt + 4000));
    EXPECT_EQ(p.pluck->getVoiceCount(), 0);
    // Released normally (0.999 a sample) a voice still rings after 4096 samples; released fast
    // (0.99, velocity 128 of a raw note-off) it has ended.
    for (const bool fast : {false, true}) {
        SynthMidi::sendRaw(*p.pluck, 0x90, 64, 100);
        p.driver->render(1024);
        // After 4096 samples 0.999 leaves about 0.017 of the level, 0.99 about 1e-18. The value
        // 128 does not fit the seven bits of a MIDI data byte, so an ordinary note-off velocity
        // cannot ask for the fast release.
        SynthMidi::sendRaw(*p.pluck, 0x80, 64, fast ? 128 : 0);
        p.driver->render(4096);
        EXPECT_EQ(p.pluck->getVoiceCount(), fast ? 0 : 1) << fast;
        p.driver->render(48000);
    }
}

TEST(PhysicalModel, VoicesBeyondTheFreeLinesWaitUntilIdleGrowsTheCache)
{
    PluckPatch p;
    ASSERT_NE(p.pluck, nullptr);
    p.addExciter("pluck");
    ASSERT_TRUE(p.choose("pluck"));
    const int free = p.pluck->getLines().getFreeCount();
    for (int k = 0; k < free + 3; ++k)
        p.driver->midi(0x90, static_cast<std::uint8_t>(40 + k), 100);
    p.driver->block(256);
    EXPECT_EQ(p.pluck->getVoiceCount(), free + 3);
    EXPECT_EQ(p.voicesWithLines(), free);
    // A second block shows that waiting voices get no line from rendering alone.
    p.driver->block(256);
    EXPECT_EQ(p.voicesWithLines(), free);
    p.pluck->idle();
    p.driver->block(256);
    EXPECT_EQ(p.voicesWithLines(), free + 3);
}

TEST(PhysicalModel, NoteZeroCountsAsReleasedFromTheStart)
{
    PluckPatch p;
    ASSERT_NE(p.pluck, nullptr);
    p.addExciter("pluck");
    ASSERT_TRUE(p.choose("pluck"));
    SynthMidi::sendRaw(*p.pluck, 0x90, 0, 100);
    SynthMidi::sendRaw(*p.pluck, 0x90, 60, 100);
    p.driver->block(256);
    for (Z5Voice* v = p.pluck->getVoices(); v != nullptr; v = v->nextOfOwner) {
        const PhysicalModel::Voice& s = *PhysicalModel::VoiceState::of(v);
        // Priority plus one is the border between a released voice and a held one; note 60 is the
        // held one to compare with.
        if (s.note == 0)
            EXPECT_LT(v->level, v->priority + 1.0f);
        else
            EXPECT_GT(v->level, v->priority + 1.0f);
    }
}

TEST(PhysicalModel, ExcitersThatDoNotLoadOrCannotBeReadStartNothing)
{
    PluckPatch p;
    ASSERT_NE(p.pluck, nullptr);
    // No exciter at all: the note is used, nothing starts.
    EXPECT_TRUE(SynthMidi::sendRaw(*p.pluck, 0x90, 60, 100));
    EXPECT_EQ(p.pluck->getVoiceCount(), 0);
    EXPECT_FALSE(p.choose("missing"));
    std::int64_t size = -1;
    EXPECT_EQ(p.pluck->getData(PhysicalModel::kContent, &size), nullptr);
    EXPECT_EQ(size, 0);
    // Sixteen-bit data labelled as 8 bits: it can be chosen and its name reads back, yet a note on
    // it starts no voice.
    p.addExciter("eight-bit", 8);
    ASSERT_TRUE(p.choose("eight-bit"));
    p.driver->block(64);
    EXPECT_TRUE(SynthMidi::sendRaw(*p.pluck, 0x90, 60, 100));
    EXPECT_EQ(p.pluck->getVoiceCount(), 0);
    EXPECT_STREQ(static_cast<const char*>(p.pluck->getData(PhysicalModel::kContent, &size)), "eight-bit");
    // False means the message was not used: here a note-on of the second channel and controller
    // 120.
    EXPECT_FALSE(SynthMidi::sendRaw(*p.pluck, 0x91, 60, 100));
    EXPECT_FALSE(SynthMidi::sendRaw(*p.pluck, 0xB0, 120, 0));
}

TEST(PhysicalModelAllocation, HandleMidiAndProcessAllocateNothingOnceIdleToppedUpTheCache)
{
    PluckPatch p(48000.0f, 128);
    ASSERT_NE(p.pluck, nullptr);
    p.addExciter("pluck");
    ASSERT_TRUE(p.choose("pluck"));
    // Room for 131072 samples, where 6400 are rendered, so that growth of the output vectors is
    // not counted as the part's.
    p.driver->out.left.reserve(1 << 17);
    p.driver->out.right.reserve(1 << 17);
    p.driver->render(256);
    p.pluck->idle();
    std::size_t allocations = 0;
    {
        CountingAllocator::Scope scope;
        for (int round = 0; round < 6; ++round) {
            SynthMidi::sendRaw(*p.pluck, 0x90, static_cast<std::uint8_t>(50 + round), 100);
            p.driver->render(512);
            SynthMidi::sendRaw(*p.pluck, 0x80, static_cast<std::uint8_t>(50 + round), 128);
            p.driver->render(512);
        }
        allocations = scope.allocations();
    }
    EXPECT_EQ(allocations, 0u);
}
