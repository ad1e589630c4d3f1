/*
 * Plays notes into an FM instrument through a patch driver, then reads back its parameters, voice
 * list and rendered audio. FMSynthPatch inserts the synth and prepares the patch, after which a
 * test sets parameters, sends MIDI and renders. Successive renders pile up in driver.out, so tests
 * note its size or clear it before measuring a later stretch. Some tests send messages straight to
 * the synth instead, to see whether it accepts them.
 */
#include "dsp/instruments/fmsynth/FMSynth.h"

#include "dsp/host/Z5VoiceManager.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/SynthPartRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {
namespace FMSynthTestHelpers {
constexpr float kRate = 48000.0f;
constexpr int kBlock = 256;
constexpr std::size_t kWindow = 8192;
} // namespace FMSynthTestHelpers

// A patch holding one FMSynth, prepared at 48 kHz.
struct FMSynthPatch {
    // The cast yields null if the patch hands back nothing or another type, so tests assert on
    // synth before using it.
    explicit FMSynthPatch(int block = FMSynthTestHelpers::kBlock) : driver(settings(block))
    {
        synth = dynamic_cast<FMSynth*>(driver.insert("FMSynth"));
        driver.prepare();
    }
    static SynthStream::Settings settings(int block)
    {
        SynthStream::Settings s;
        s.rate = FMSynthTestHelpers::kRate;
        s.block = block;
        return s;
    }
    void set(int index, float value) { driver.setParameter(0, index, value); }
    // Returns the head of the voice list, or null while nothing sounds. It does not check that the
    // list has one entry, so call it after a single note.
    FMSynth::Voice* onlyVoice()
    {
        Z5Voice* v = synth->getVoices();
        return v != nullptr ? FMSynth::VoiceState::of(v) : nullptr;
    }
    SynthPatchDriver driver;
    FMSynth* synth = nullptr;
};

// Equal temperament around key 69 at 440 Hz: key 60 lies nine semitones lower, 440 * 2^(-9/12),
// about 261.6 Hz.
double fmSynthKeyHz(int key) { return 440.0 * std::exp2((key - 69) / 12.0); }

} // namespace

TEST(FMSynth, RatiosAndDepthsFollowTheirParameters)
{
    FMSynthPatch p;
    ASSERT_NE(p.synth, nullptr);
    struct Case {
        int coarseIndex;
        int fineIndex;
        float coarse;
        float fine;
        float ratio;
    };
    // The expected ratio is the coarse value times 32 plus the square of the fine value: 2/32 and
    // 0.5 give 2 + 0.25 = 2.25. With both at 0 the ratio must be 0, not some smallest value.
    const Case cases[] = {
        {FMSynth::kM1Ratio, FMSynth::kM1Fine, 0.0f, 0.0f, 0.0f},
        {FMSynth::kM1Ratio, FMSynth::kM1Fine, 2.0f / 32.0f, 0.5f, 2.25f},
        {FMSynth::kM2Ratio, FMSynth::kM2Fine, 1.0f, 0.0f, 32.0f},
        {FMSynth::kM2Ratio, FMSynth::kM2Fine, 3.0f / 32.0f, 1.0f, 4.0f},
    };
    for (const Case& c : cases) {
        p.set(c.coarseIndex, c.coarse);
        p.set(c.fineIndex, c.fine);
        const float ratio = c.coarseIndex == FMSynth::kM1Ratio ? p.synth->getRatio1() : p.synth->getRatio2();
        EXPECT_FLOAT_EQ(ratio, c.ratio) << c.coarse << " " << c.fine;
    }
    // Counting from here leaves out the changes made by the cases above. The two depths and the
    // one sensitivity set below must add one each.
    const std::uint32_t before = p.synth->getChangeCounter();
    p.set(FMSynth::kM1Depth, 0.5f);
    p.set(FMSynth::kM2Depth, 0.25f);
    EXPECT_FLOAT_EQ(p.synth->getDepth1(), 0.25f);
    EXPECT_FLOAT_EQ(p.synth->getDepth2(), 0.0625f);
    p.set(FMSynth::kM1VelSens, 0.3f);
    EXPECT_EQ(p.synth->getChangeCounter() - before, 3u);
    EXPECT_EQ(p.synth->getParameterInfo(FMSynth::kNumParameters), nullptr);
}

TEST(FMSynth, NoteSixtyHasItsPitchALevelInRangeAndAReleaseThatEnds)
{
    using FMSynthTestHelpers::kRate;
    using FMSynthTestHelpers::kWindow;
    FMSynthPatch p;
    ASSERT_NE(p.synth, nullptr);
    p.driver.midi(0x90, 60, 127);
    p.driver.render(kWindow * 2);
    EXPECT_EQ(p.synth->getVoiceCount(), 1);
    // Once modulator 2 has faded the carrier with modulator 1 at ratio 2 keeps the key's fundamental.
    const double hz = synthPitch(p.driver.out.left, kRate, kWindow, kWindow);
    EXPECT_NEAR(hz, fmSynthKeyHz(60), fmSynthKeyHz(60) * 0.01);
    const float peak = synthPeak(p.driver.out.left, 0, p.driver.out.left.size());
    EXPECT_GT(peak, 0.3f);
    EXPECT_LE(peak, 1.0f);
    EXPECT_EQ(p.driver.out.left, p.driver.out.right);
    // Marks the first sample of the release. The block-by-block test below measures about 1375
    // samples for it, so silence is due within 1500.
    const std::size_t releasedAt = p.driver.out.left.size();
    p.driver.midi(0x80, 60, 0);
    p.driver.render(4096);
    EXPECT_EQ(p.synth->getVoiceCount(), 0);
    EXPECT_LT(synthSilentFrom(p.driver.out.left, releasedAt, 1e-5f), releasedAt + 1500);
}

TEST(FMSynth, ChannelMessagesAndUnknownKindsAreIgnored)
{
    FMSynthPatch p;
    ASSERT_NE(p.synth, nullptr);
    struct Case {
        std::uint8_t status;
        bool used;
    };
    // 0x91 and 0x81 are notes on another channel and 0xB0 is a controller message. A note-on is
    // accepted in two forms, as raw status 0x90 and as the patch's own code 0x10.
    const Case cases[] = {{0x91, false}, {0x81, false}, {0xB0, false}, {0x30, false}, {0x90, true}, {0x10, true}};
    for (const Case& c : cases) {
        // One patch serves all cases and its voices stay held, so only the difference counts. The
        // second accepted note repeats key 60 and still gets its own voice.
        const int before = p.synth->getVoiceCount();
        EXPECT_EQ(SynthMidi::sendRaw(*p.synth, c.status, 60, 100), c.used) << int(c.status);
        EXPECT_EQ(p.synth->getVoiceCount() - before, c.used ? 1 : 0) << int(c.status);
    }
}

TEST(FMSynth, RatioZeroFreezesAModulatorAtPhaseZero)
{
    FMSynthPatch p;
    ASSERT_NE(p.synth, nullptr);
    // A sounding voice whose modulators run, then both ratios go to 0.
    p.driver.midi(0x90, 69, 127);
    p.driver.render(333);
    FMSynth::Voice* v = p.onlyVoice();
    ASSERT_NE(v, nullptr);
    EXPECT_NE(v->phase1, 0.0f);
    EXPECT_NE(v->phase2, 0.0f);
    p.set(FMSynth::kM1Ratio, 0.0f);
    p.set(FMSynth::kM1Fine, 0.0f);
    p.set(FMSynth::kM2Ratio, 0.0f);
    p.set(FMSynth::kM2Fine, 0.0f);
    p.driver.out.clear();
    p.driver.render(FMSynthTestHelpers::kWindow);
    // Exact zero is demanded: ratio 0 puts the phase back to 0 rather than stopping it where it
    // was.
    EXPECT_EQ(v->phase1, 0.0f);
    EXPECT_EQ(v->phase2, 0.0f);
    // Only the bare carrier: 880 / rate per sample over −1..1 is 440 Hz.
    EXPECT_NEAR(synthPitch(p.driver.out.left, FMSynthTestHelpers::kRate, 0, FMSynthTestHelpers::kWindow), 440.0, 4.4);
    // Unmodulated, every cycle of the carrier is the same: the output repeats every 48000 / 440 samples.
    const std::size_t period = 1200; // 11 cycles of 440 Hz at 48 kHz
    // One cycle is 109.09 samples, so 11 cycles are needed to land on a whole number, 1200. The
    // highest index read is 4351 + 1200 = 5551, inside the 8192 samples rendered.
    for (std::size_t i = 4096; i < 4096 + 256; ++i)
        EXPECT_NEAR(p.driver.out.left[i], p.driver.out.left[i + period], 0.02f) << i;
}

TEST(FMSynth, VelocitySensitivityZeroGivesHalfTheKeyScaleAtEveryVelocity)
{
    struct Case {
        int key;
        int velocity;
    };
    const Case cases[] = {{60, 1}, {60, 127}, {72, 64}, {48, 100}};
    for (const Case& c : cases) {
        FMSynthPatch p;
        ASSERT_NE(p.synth, nullptr);
        p.set(FMSynth::kM1VelSens, 0.0f);
        p.set(FMSynth::kM2VelSens, 0.0f);
        p.driver.midi(0x90, static_cast<std::uint8_t>(c.key), static_cast<std::uint8_t>(c.velocity));
        FMSynth::Voice* v = p.onlyVoice();
        ASSERT_NE(v, nullptr);
        // The scale doubles per octave above key 60: key 72 gives 2 and a level of 1, key 48 gives
        // 0.5 and a level of 0.25.
        const float s = std::exp2(static_cast<float>(c.key - 60) / 12.0f);
        EXPECT_FLOAT_EQ(v->level1, 0.5f * s) << c.key << " " << c.velocity;
        EXPECT_FLOAT_EQ(v->level2, 0.5f * s) << c.key << " " << c.velocity;
    }
    // Full sensitivity spreads the levels from 0 at velocity 1 to about s at 127.
    FMSynthPatch p;
    ASSERT_NE(p.synth, nullptr);
    p.set(FMSynth::kM1VelSens, 1.0f);
    p.driver.midi(0x90, 60, 1);
    ASSERT_NE(p.onlyVoice(), nullptr);
    EXPECT_NEAR(p.onlyVoice()->level1, 0.0f, 1e-6f);
}

TEST(FMSynth, AReleaseFromFullLevelEndsAfterAbout1375Samples)
{
    // With blocks of one sample the voice count can be read after each sample, so the number of
    // blocks is the release length.
    FMSynthPatch p(1);
    ASSERT_NE(p.synth, nullptr);
    p.driver.midi(0x90, 60, 127);
    p.driver.render(16);
    p.driver.midi(0x80, 60, 0);
    int blocks = 0;
    // The cap of 5000 ends the loop if the voice never finishes, and the check below then fails.
    while (p.synth->getVoiceCount() > 0 && blocks < 5000) {
        p.driver.block(1);
        ++blocks;
    }
    EXPECT_NEAR(blocks, 1375, 3);
}

TEST(FMSynth, OneNoteOffReleasesEveryVoiceOnItsKey)
{
    struct Case {
        const char* name;
        std::uint8_t status;
        std::uint8_t velocity;
    };
    const Case cases[] = {{"raw note-off", 0x80, 0}, {"raw note-on velocity 0", 0x90, 0}, {"patch note-off", 0x20, 0}};
    for (const Case& c : cases) {
        FMSynthPatch p;
        ASSERT_NE(p.synth, nullptr);
        SynthMidi::send(*p.synth, SynthMidi::noteOn(60));
        SynthMidi::send(*p.synth, SynthMidi::noteOn(60));
        SynthMidi::send(*p.synth, SynthMidi::noteOn(64));
        // Repeating a key adds a voice, so two sound on 60 and one on 64. The one left after the
        // note-off belongs to key 64.
        EXPECT_EQ(p.synth->getVoiceCount(), 3);
        EXPECT_TRUE(SynthMidi::sendRaw(*p.synth, c.status, 60, c.velocity)) << c.name;
        p.driver.render(4096);
        EXPECT_EQ(p.synth->getVoiceCount(), 1) << c.name;
    }
    // Through the patch: its note-off event reaches the part.
    FMSynthPatch p;
    ASSERT_NE(p.synth, nullptr);
    p.driver.midi(0x90, 60, 100);
    p.driver.midi(0x90, 60, 100);
    p.driver.midi(0x80, 60, 0);
    p.driver.render(4096);
    EXPECT_EQ(p.synth->getVoiceCount(), 0);
}

TEST(FMSynth, AVoiceInABlockFullOfOldBytesStartsClean)
{
    FMSynthPatch p;
    ASSERT_NE(p.synth, nullptr);
    // Fill every free pool block past its header with NaN bytes, as another instrument might leave it.
    for (int i = 0; i < 8; ++i)
        p.driver.midi(0x90, static_cast<std::uint8_t>(40 + i), 100);
    // Only the voice state is overwritten. The link to the next voice belongs to Z5Voice and must
    // still be readable after the write.
    for (Z5Voice* v = p.synth->getVoices(); v != nullptr; v = v->nextOfOwner)
        std::memset(static_cast<void*>(FMSynth::VoiceState::of(v)), 0xFF, sizeof(FMSynth::Voice));
    p.driver.prepare();
    p.driver.midi(0x90, 60, 100);
    p.driver.render(2048);
    EXPECT_EQ(p.synth->getVoiceCount(), 1);
    for (float s : p.driver.out.left)
        ASSERT_TRUE(std::isfinite(s));
    EXPECT_GT(synthPeak(p.driver.out.left, 0, 2048), 0.1f);
}

TEST(FMSynthAllocation, HandleMidiAndProcessAllocateNothing)
{
    FMSynthPatch p(128);
    ASSERT_NE(p.synth, nullptr);
    // The driver appends its output to these vectors, and their growth would count as allocations.
    // The test renders 256 + 8 * 1024 = 8448 samples, well within 65536.
    p.driver.out.left.reserve(1 << 16);
    p.driver.out.right.reserve(1 << 16);
    p.driver.render(256);
    std::size_t allocations = 0;
    {
        CountingAllocator::Scope scope;
        for (int round = 0; round < 8; ++round) {
            for (int k = 0; k < 4; ++k)
                p.driver.midi(0x90, static_cast<std::uint8_t>(48 + k + round), 100, k * 8);
            p.driver.render(512);
            for (int k = 0; k < 4; ++k)
                p.driver.midi(0x80, static_cast<std::uint8_t>(48 + k + round), 0);
            p.driver.render(512);
        }
        // The count is taken while the scope is open and checked outside it, so memory used by the
        // check itself cannot count.
        allocations = scope.allocations();
    }
    EXPECT_EQ(allocations, 0u);
}
