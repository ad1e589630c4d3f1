/*
 * Checks the TestSynth instrument in a patch at 48 kHz: its voices, its level, and its answers to
 * notes, controllers and other messages. TestSynthPatch inserts the part, prepares the driver and
 * clears the event log, so a test starts with an empty log. Messages go in through the driver or
 * straight to the part, and rendering then moves the voices on. A released or stopped voice stays
 * counted until a render ends it, which is why the voice counts are read after a render where an
 * ending is expected.
 */
#include "dsp/instruments/testsynth/TestSynth.h"

#include "dsp/base/vqDSP.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/SynthPartRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {
namespace TestSynthTestHelpers {
constexpr float kRate = 48000.0f;
constexpr int kBlock = 256;
// Key 69 is 440 Hz; key 60 lies nine semitones lower, at about 261.6 Hz.
double expectedHz(int key) { return 440.0 * std::exp2((key - 69) / 12.0); }
} // namespace TestSynthTestHelpers

// A patch holding one TestSynth, prepared at 48 kHz.
struct TestSynthPatch {
    explicit TestSynthPatch(int block = TestSynthTestHelpers::kBlock) : driver(settings(block))
    {
        // Null if the part cannot be made or is of another type, so the tests assert the pointer
        // before they use it.
        synth = dynamic_cast<TestSynth*>(driver.insert("TestSynth"));
        driver.prepare();
        driver.log.clear();
    }
    // Static because it runs in the member initialiser, before the driver exists.
    static SynthStream::Settings settings(int block)
    {
        SynthStream::Settings s;
        s.rate = TestSynthTestHelpers::kRate;
        s.block = block;
        return s;
    }
    std::uint32_t renderCount()
    {
        // Starts at a value no valid size can have, so a getData that leaves it untouched fails
        // the check below.
        std::int64_t size = -1;
        void* data = synth->getData(TestSynth::kRenderCountId, &size);
        EXPECT_EQ(size, 4);
        std::uint32_t n = 0;
        if (data != nullptr)
            std::memcpy(&n, data, sizeof n);
        return n;
    }
    // The driver holds the patch with the part in it; the pointer below only refers to that part
    // and is valid as long as the driver lives.
    SynthPatchDriver driver;
    TestSynth* synth = nullptr;
};

} // namespace

TEST(TestSynth, TheFactoryMakesItAndItTakesItsVoicesFromThePatchPool)
{
    TestSynthPatch p;
    ASSERT_NE(p.synth, nullptr);
    EXPECT_TRUE(p.synth->voicesFit());
    EXPECT_EQ(p.synth->getManager(), &p.driver.voices);
    EXPECT_EQ(p.synth->getNumParameters(0), TestSynth::kNumParameters);
    const vqParameterInfo* level = p.synth->getParameterInfo(TestSynth::kLevel);
    ASSERT_NE(level, nullptr);
    EXPECT_STREQ(level->id, "Level");
    EXPECT_EQ(p.synth->getParameterInfo(1), nullptr);
    EXPECT_EQ(p.synth->getParameterInfo(-1), nullptr);
    // Level = 4 v²: the default 0.5 is unity.
    EXPECT_FLOAT_EQ(p.synth->getLevel(), 1.0f);
    // 4 × 0.25² = 0.25: value and level happen to be equal here, so it is the default above, 0.5
    // giving 1, that shows the curve.
    p.driver.setParameter(0, TestSynth::kLevel, 0.25f);
    EXPECT_FLOAT_EQ(p.synth->getLevel(), 0.25f);
}

TEST(TestSynth, NoteSixtyHasItsPitchALevelInRangeAndAnEnvelopeThatEnds)
{
    TestSynthPatch p;
    ASSERT_NE(p.synth, nullptr);
    p.driver.midi(0x90, 60, 100);
    p.driver.render(8192);
    EXPECT_EQ(p.synth->getVoiceCount(), 1);
    const double hz = synthPitch(p.driver.out.left, TestSynthTestHelpers::kRate, 0, 8192);
    EXPECT_NEAR(hz, TestSynthTestHelpers::expectedHz(60), TestSynthTestHelpers::expectedHz(60) * 0.01);
    // (p − p³) peaks at 2 / (3√3); velocity 100 gives 100² × 0.0001 = 1.
    const float peak = synthPeak(p.driver.out.left, 0, 8192);
    // p − p³ has its maximum at p = 1/√3, about 0.577, which gives about 0.385.
    EXPECT_NEAR(peak, 2.0f / (3.0f * std::sqrt(3.0f)), 0.01f);
    EXPECT_EQ(p.driver.out.left, p.driver.out.right);
    // Held: no decay. Released: gone within the fast decay (0.99 per sample).
    EXPECT_NEAR(synthPeak(p.driver.out.left, 7000, 8192), peak, 0.01f);
    const std::size_t releasedAt = p.driver.out.left.size();
    p.driver.midi(0x80, 60, 0);
    p.driver.render(4096);
    EXPECT_EQ(p.synth->getVoiceCount(), 0);
    // From 0.385, a factor of 0.99 per sample reaches 1e-4 after about 820 samples, so 1500 leaves
    // room.
    EXPECT_LT(synthSilentFrom(p.driver.out.left, releasedAt, 1e-4f), releasedAt + 1500);
    // The release has to fade and not cut: after 64 samples the factor is still about 0.53.
    EXPECT_GT(synthPeak(p.driver.out.left, releasedAt, releasedAt + 64), 0.1f);
}

TEST(TestSynth, TheTranspositionAndPitchOffsetOfTheEventMoveThePitch)
{
    struct Case {
        int key;
        int transpose;
        float offset;
        double semitonesFrom69;
    };
    // The last column is key + transpose + offset − 69. Key 57 with −12 gives 45, which is −24 and
    // 110 Hz; an offset of 7 on key 69 gives about 659 Hz.
    const Case cases[] = {
        {69, 0, 0.0f, 0.0},
        {69, 12, 0.0f, 12.0},
        {57, -12, 0.0f, -24.0},
        {69, 0, 7.0f, 7.0},
    };
    for (const Case& c : cases) {
        TestSynthPatch p;
        ASSERT_NE(p.synth, nullptr);
        SynthMidi::Z5MidiEvent e = SynthMidi::noteOn(c.key, 100, 0, c.transpose);
        e.fineTranspose = c.offset;
        EXPECT_TRUE(SynthMidi::send(*p.synth, e));
        p.driver.render(8192);
        const double expected = 440.0 * std::exp2(c.semitonesFrom69 / 12.0);
        EXPECT_NEAR(synthPitch(p.driver.out.left, TestSynthTestHelpers::kRate, 0, 8192), expected, expected * 0.01)
            << c.key << " " << c.transpose << " " << c.offset;
    }
}

TEST(TestSynth, TheRenderCounterAndTheBlockEventFollowEveryBlock)
{
    TestSynthPatch p;
    ASSERT_NE(p.synth, nullptr);
    // Only differences are compared, so blocks counted before this point do not matter.
    const std::uint32_t before = p.renderCount();
    for (int i = 0; i < 3; ++i)
        p.driver.block(TestSynthTestHelpers::kBlock);
    EXPECT_EQ(p.renderCount() - before, 3u);
    EXPECT_EQ(p.synth->getRenderCount() - before, 3u);
    int blockEvents = 0;
    for (const SynthEvent& e : p.driver.log.events())
        if (e.event == TestSynth::kRenderEvent) {
            ++blockEvents;
            EXPECT_EQ(e.index, static_cast<std::int64_t>(TestSynth::kRenderCountId));
        }
    EXPECT_EQ(blockEvents, 3);
    std::int64_t size = -1;
    // An unknown id returns null and also writes the size: it goes from −1 to 0.
    EXPECT_EQ(p.synth->getData(fourCharCode("nRex"), &size), nullptr);
    EXPECT_EQ(size, 0);
}

TEST(TestSynth, AVelocityZeroNoteEndsInItsFirstRender)
{
    TestSynthPatch p;
    ASSERT_NE(p.synth, nullptr);
    // This event still takes a voice, unlike the raw 0x90 with velocity 0 in the message table,
    // which releases one. The gain is 0² × 0.0001 = 0, so the voice is silent from its first
    // sample and the next render frees it.
    EXPECT_TRUE(SynthMidi::send(*p.synth, SynthMidi::noteOn(60, 0)));
    EXPECT_EQ(p.synth->getVoiceCount(), 1);
    p.driver.block(TestSynthTestHelpers::kBlock);
    EXPECT_EQ(p.synth->getVoiceCount(), 0);
    EXPECT_EQ(synthPeak(p.driver.out.left, 0, p.driver.out.left.size()), 0.0f);
}

// What each message does to two held voices on keys 60 and 64: which keep sounding.
TEST(TestSynth, MessagesReleaseOrStopTheVoicesTheyName)
{
    using SynthMidi::Z5MidiEvent;
    struct Case {
        const char* name;
        std::uint8_t code;
        std::uint8_t data1;
        std::uint8_t data2;
        bool used;
        bool keeps60;
        bool keeps64;
    };
    // "used" is what send() returns and says nothing about voices: pitch bend and other
    // controllers are used yet release none. The patch codes take no channel, so 0x21 is not read
    // as a note-off. A note-off releases its key whatever its velocity, even at 128, above the
    // MIDI range.
    const Case cases[] = {
        {"patch note-off", 0x20, 60, 0, true, false, true},
        {"raw note-off", 0x80, 64, 0, true, true, false},
        {"raw note-off velocity 128", 0x80, 60, 128, true, false, true},
        {"raw note-on velocity 0", 0x90, 64, 0, true, true, false},
        {"patch controller 120", 0x40, 120, 0, true, false, false},
        {"raw controller 123", 0xB0, 123, 0, true, false, false},
        {"other controller", 0x40, 7, 100, true, true, true},
        {"pitch bend", 0x30, 2, 2, true, true, true},
        {"channel pressure", 0x50, 100, 0, false, true, true},
        {"raw poly pressure", 0xA0, 60, 100, false, true, true},
        {"a channel nibble", 0x21, 60, 0, false, true, true},
    };
    for (const Case& c : cases) {
        TestSynthPatch p;
        ASSERT_NE(p.synth, nullptr);
        SynthMidi::send(*p.synth, SynthMidi::noteOn(60));
        SynthMidi::send(*p.synth, SynthMidi::noteOn(64));
        p.driver.render(1024);
        Z5MidiEvent e;
        e.code = c.code;
        e.data1 = c.data1;
        e.data2 = c.data2;
        EXPECT_EQ(SynthMidi::send(*p.synth, e), c.used) << c.name;
        // Long enough for a released voice to fade out and be freed, so the count below holds only
        // the voices still sounding.
        p.driver.render(8192);
        EXPECT_EQ(p.synth->getVoiceCount(), (c.keeps60 ? 1 : 0) + (c.keeps64 ? 1 : 0)) << c.name;
    }
}

TEST(TestSynth, APartLimitStopsTheQuietestVoiceFastAndItsRenderFreesIt)
{
    TestSynthPatch p;
    ASSERT_NE(p.synth, nullptr);
    p.synth->setMaxVoices(2);
    // Velocity 40 gives a gain of 40² × 0.0001 = 0.16 against 1 for velocity 100, so the two
    // voices differ clearly in loudness when the third note arrives.
    SynthMidi::send(*p.synth, SynthMidi::noteOn(60, 40));
    SynthMidi::send(*p.synth, SynthMidi::noteOn(64, 100));
    p.driver.render(1024);
    SynthMidi::send(*p.synth, SynthMidi::noteOn(67, 100));
    // The stopped voice fades out: it stays in the chain until its render ends it.
    EXPECT_EQ(p.synth->getVoiceCount(), 3);
    int stopped = 0;
    for (Z5Voice* v = p.synth->getVoices(); v != nullptr; v = v->nextOfOwner)
        stopped += v->state == TestSynth::kStopped ? 1 : 0;
    EXPECT_EQ(stopped, 1);
    p.driver.render(4096);
    EXPECT_EQ(p.synth->getVoiceCount(), 2);
}

TEST(TestSynth, PrepareFreesEveryVoice)
{
    TestSynthPatch p;
    ASSERT_NE(p.synth, nullptr);
    p.driver.midi(0x90, 60, 100);
    p.driver.midi(0x90, 62, 100);
    // Both keys are still held, so the count of 0 after prepare() cannot come from a release. No
    // render runs in between either.
    p.driver.render(512);
    EXPECT_EQ(p.synth->getVoiceCount(), 2);
    p.driver.prepare();
    EXPECT_EQ(p.synth->getVoiceCount(), 0);
}

TEST(TestSynthAllocation, HandleMidiAndProcessAllocateNothing)
{
    TestSynthPatch p(128);
    ASSERT_NE(p.synth, nullptr);
    // The driver appends what it renders. This run makes 256 + 8 × 1024 = 8448 samples, so with
    // 65536 reserved the buffers never grow inside the counting scope.
    p.driver.out.left.reserve(1 << 16);
    p.driver.out.right.reserve(1 << 16);
    p.driver.render(256);
    std::size_t allocations = 0;
    {
        CountingAllocator::Scope scope;
        for (int round = 0; round < 8; ++round) {
            // Four notes at sample offsets 0, 8, 16 and 24, so the notes start inside a block as
            // well as at its beginning.
            for (int k = 0; k < 4; ++k)
                p.driver.midi(0x90, static_cast<std::uint8_t>(48 + k + round), 100, k * 8);
            p.driver.render(512);
            // Controllers 123 and 120 take turns, so both ways of ending all voices are counted.
            p.driver.midi(0xB0, round % 2 == 0 ? 123 : 120, 0);
            p.driver.render(512);
        }
        allocations = scope.allocations();
    }
    EXPECT_EQ(allocations, 0u);
}
