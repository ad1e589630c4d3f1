/*
 * Plays a Sampler inside a small patch and checks what comes out. The tests put generated samples
 * or zone maps into the content cache, choose one by name, send notes through the driver or
 * straight to the sampler, and render. They then judge the collected output by pitch, RMS level or
 * peak, or read playback state, voice counts and reference counts directly. The driver's output
 * keeps growing across render calls, so sample positions in later checks count from the start or
 * from the last clear.
 */
#include "tests/dsp/instruments/sampler/SamplerRig.h"

#include "dsp/content/Z5ContentItem.h"
#include "dsp/host/Z5ModuleFactory.h"
#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {
namespace SamplerTestHelpers {
// Relative, since callers multiply it by the expected pitch: 5 Hz at 500 Hz. A semitone is about 6
// %, so a note one key off still fails.
constexpr double kPitchTolerance = 0.01;

// Callers start late enough to skip the attack, and must have rendered enough after that start:
// 4096 + 8192 = 12288 fits in the usual 16384 frames.
double pitchOf(const std::vector<float>& samples, std::size_t from)
{
    return synthPitch(samples, SamplerPatch::kRate, from, 8192);
}
} // namespace SamplerTestHelpers

} // namespace

TEST(Sampler, TheFactoryMakesItInsideAPatchWithItsVoicesFitting)
{
    SamplerPatch p;
    ASSERT_NE(p.sampler, nullptr);
    EXPECT_TRUE(p.sampler->voicesFit());
    // A voice state that grows past the driver's block size fails here.
    EXPECT_LE(Sampler::VoiceState::kBlockBytes, SynthPatchDriver::kVoiceBlockBytes);
}

TEST(Sampler, ANotePlaysItsZoneAtThePitchOfItsDistanceFromTheRoot)
{
    using SamplerTestHelpers::kPitchTolerance;
    using SamplerTestHelpers::pitchOf;
    struct Case {
        int key;
        double pitch;
    };
    // Key 60 is the root of the 500 Hz sine, so the expected pitch is 500 · 2^((key − 60) / 12):
    // key 72 gives 1000 Hz, key 67 about 749 Hz.
    const Case cases[] = {{60, 500.0}, {72, 1000.0}, {48, 250.0}, {67, 500.0 * std::exp2(7.0 / 12.0)}};
    for (const Case& c : cases) {
        // A new patch for each case keeps the voice count at 1 and the output free of the previous
        // note.
        SamplerPatch p;
        p.addSine("tone");
        ASSERT_TRUE(p.choose("tone"));
        p.driver->midi(0x90, static_cast<std::uint8_t>(c.key), 100);
        p.driver->render(16384);
        EXPECT_EQ(p.sampler->getVoiceCount(), 1) << c.key;
        EXPECT_NEAR(pitchOf(p.driver->out.left, 4096), c.pitch, c.pitch * kPitchTolerance) << c.key;
        EXPECT_NEAR(pitchOf(p.driver->out.right, 4096), c.pitch, c.pitch * kPitchTolerance) << c.key;
    }
}

TEST(Sampler, NoteSixtyRisesHoldsItsLevelAndFallsAfterRelease)
{
    SamplerPatch p;
    p.addSine("tone");
    ASSERT_TRUE(p.choose("tone"));
    p.set(Z5Synth::kAmpEnvelope + 1, 0.3f); // attack
    p.driver->midi(0x90, 60, 127);
    p.driver->render(48000);
    const std::vector<float>& out = p.driver->out.left;
    // The first 2048 frames lie in the lengthened attack, so their level must be clearly below the
    // level held later.
    const double start = synthRmsDb(out, 0, 2048);
    const double held = synthRmsDb(out, 30000, 48000);
    EXPECT_GT(held, start + 6.0);
    // Sine 0.5 × level 0.25 × centre gain 0.5 (full velocity): about −33 dB RMS.
    EXPECT_GT(held, -40.0);
    EXPECT_LT(held, -25.0);
    // Output is appended, so this length marks the release; the check below reads 80000 to 96000
    // frames after it.
    const std::size_t upAt = out.size();
    p.driver->midi(0x80, 60, 0);
    p.driver->render(96000);
    EXPECT_LT(synthRmsDb(p.driver->out.left, upAt + 80000, upAt + 96000), held - 60.0);
    // Quiet output alone would not show that the voice was freed, so the count is checked too.
    EXPECT_EQ(p.sampler->getVoiceCount(), 0);
}

TEST(Sampler, HeldNotesSoundTheirVoices)
{
    SamplerPatch p;
    p.addSine("tone");
    ASSERT_TRUE(p.choose("tone"));
    // Eight different keys, 48 to 62 in steps of two, so the limit on voices per key does not come
    // into play.
    for (int k = 0; k < 8; ++k)
        p.driver->midi(0x90, static_cast<std::uint8_t>(48 + 2 * k), 100);
    p.driver->render(4096);
    EXPECT_EQ(p.sampler->getVoiceCount(), 8);
    EXPECT_EQ(p.sounding(), 8);
}

TEST(Sampler, ALoopContinuesAtItsEndLessItsLength)
{
    // The last two arguments of the sample give the loop's end, 800, and its length, 200, so it
    // begins at 600. A 480 Hz sine at 48000 has a period of 100 frames; the loop therefore spans
    // two whole periods and joins without a step.
    SamplerPatch p;
    // 1000 frames, loop 600..800.
    p.addSample("loop", 1000, 1, 32, [](int i, int) { return 0.5 * std::sin(2.0 * M_PI * 480.0 * i / 48000.0); }, 800, 200);
    ASSERT_TRUE(p.choose("loop"));
    SynthMidi::sendRaw(*p.sampler, 0x90, 60, 100);
    int lowest = 1 << 30;
    int highest = -1;
    for (int b = 0; b < 100; ++b) {
        p.driver->block(256);
        const SamplePlayback& playback = p.state(p.voices().front()).playback;
        // The first pass runs through frames below 600 and must not count. At one frame per output
        // sample, the position passes 800 within the fourth block (4 · 256 = 1024), so from b = 4
        // on it stays in the loop.
        if (b >= 4) {
            lowest = std::min(lowest, playback.position);
            highest = std::max(highest, playback.position);
        }
    }
    EXPECT_GE(lowest, 600);
    EXPECT_LT(highest, 800);
    EXPECT_EQ(p.sampler->getVoiceCount(), 1);
    // These frames lie far beyond the 1000 frames of the sample, so sound here can only come from
    // the loop.
    EXPECT_GT(synthPeak(p.driver->out.left, 20000, 25600), 0.01f);
}

TEST(Sampler, ChannelsAreReadPerSideAndAThirdChannelIsDropped)
{
    using SamplerTestHelpers::kPitchTolerance;
    using SamplerTestHelpers::pitchOf;
    struct Case {
        int channels;
        double left;
        double right;
    };
    // Two channels go to their own sides. With three channels both sides play the first tone, so
    // neither 750 nor 1000 Hz is measured, and a mono sample feeds both sides as well.
    const Case cases[] = {{2, 500.0, 750.0}, {3, 500.0, 500.0}, {1, 500.0, 500.0}};
    for (const Case& c : cases) {
        SamplerPatch p;
        // Indexed by channel; a case with more than three channels would read past the end.
        const double tones[3] = {500.0, 750.0, 1000.0};
        // The 16-bit sample takes values on the integer scale, hence 16000, where the 32-bit loop
        // sample above uses 0.5.
        p.addSample("multi", 48000, c.channels, 16, [&](int i, int ch) {
            return 16000.0 * std::sin(2.0 * M_PI * tones[ch] * i / 48000.0);
        });
        ASSERT_TRUE(p.choose("multi"));
        p.driver->midi(0x90, 60, 100);
        p.driver->render(16384);
        EXPECT_NEAR(pitchOf(p.driver->out.left, 4096), c.left, c.left * kPitchTolerance) << c.channels;
        EXPECT_NEAR(pitchOf(p.driver->out.right, 4096), c.right, c.right * kPitchTolerance) << c.channels;
    }
}

TEST(Sampler, ASampleEndingBeforeItsEnvelopeLeavesTheVoiceSilentUntilTheEnvelopeEnds)
{
    SamplerPatch p;
    p.addSine("short", 4800);
    ASSERT_TRUE(p.choose("short"));
    p.driver->midi(0x90, 60, 100);
    p.driver->render(24000);
    // The key is still down and the envelope still holds, so the voice stays although its 4800
    // frames are used up.
    EXPECT_EQ(p.sampler->getVoiceCount(), 1);
    EXPECT_GT(synthPeak(p.driver->out.left, 0, 4800), 0.01f);
    // The check begins 1200 frames after the sample's end, which leaves room for the last of the
    // sound to die away.
    EXPECT_LT(synthPeak(p.driver->out.left, 6000, 24000), 1e-5f);
    // Only the release lets the envelope end, and with it the voice.
    p.driver->midi(0x80, 60, 0);
    p.driver->render(96000);
    EXPECT_EQ(p.sampler->getVoiceCount(), 0);
}

TEST(Sampler, AKeyPastTheTopPicksTheTopZoneAndKeepsTheWholeOffset)
{
    SamplerPatch p;
    Sample* low = p.addSine("low", 48000, 1, 16, 250.0);
    Sample* high = p.addSine("high");
    p.addMap("map", low, high);
    ASSERT_TRUE(p.choose("map"));
    struct Case {
        int key;
        int transpose;
        const Sample* sample;
        double semitones;
    };
    // The zone is picked by key plus transpose, and the rate follows from the distance to the
    // zone's root, 48 for low and 72 for high. Key 120 with transpose 20 gives 140: past the MIDI
    // range, yet the rate uses all 68 semitones, about 50.8. Keys 59 and 60 test the border
    // between the zones, and 10 − 20 = −10 goes to the bottom one.
    const Case cases[] = {{120, 20, high, 140.0 - 72.0}, {36, 0, low, 36.0 - 48.0}, {60, 0, high, -12.0},
                          {59, 0, low, 11.0}, {10, -20, low, -10.0 - 48.0}};
    for (const Case& c : cases) {
        EXPECT_TRUE(SynthMidi::send(*p.sampler, SynthMidi::noteOn(c.key, 100, 0, c.transpose)));
        // The cases share one patch and send no note-off, so this relies on the newest voice being
        // at the front of the chain.
        const SamplePlayback& playback = p.state(p.voices().front()).playback;
        EXPECT_EQ(playback.item, c.sample) << c.key;
        // The tolerance scales with the rate, because the rates run from about 0.035 to about 50.
        EXPECT_NEAR(playback.rate, std::exp2(c.semitones / 12.0), 1e-4 * std::exp2(c.semitones / 12.0)) << c.key;
    }
}

TEST(Sampler, PitchBendMovesThePlaybackRate)
{
    using SamplerTestHelpers::kPitchTolerance;
    using SamplerTestHelpers::pitchOf;
    SamplerPatch p;
    p.addSine("tone");
    ASSERT_TRUE(p.choose("tone"));
    p.driver->midi(0x90, 60, 100);
    p.driver->render(8192);
    EXPECT_NEAR(pitchOf(p.driver->out.left, 0), 500.0, 5.0);
    // Full bend with a range of two semitones: the rate scale becomes about 1.122 and 500 Hz
    // becomes about 561 Hz.
    SynthMidi::send(*p.sampler, SynthMidi::pitchBend(1.0f, 2, 2));
    p.driver->render(16384);
    const double bent = 500.0 * std::exp2(2.0 / 12.0);
    // Measuring starts 2048 frames after the bend, so that the change itself stays outside the
    // window.
    EXPECT_NEAR(pitchOf(p.driver->out.left, 8192 + 2048), bent, bent * kPitchTolerance);
    EXPECT_NEAR(p.state(p.voices().front()).playback.rateScale, std::exp2(2.0 / 12.0), 1e-4);
    // "Octave" transposes what sounds.
    SynthMidi::send(*p.sampler, SynthMidi::pitchBend(0.0f, 2, 2));
    p.set(Z5Synth::kOctave, 0.375f); // −1
    // Positions count from the new note again after this.
    p.driver->out.clear();
    p.driver->midi(0x90, 62, 100);
    // Key 60 is let go so that its tail has faded by frame 4096 and does not disturb the pitch of
    // key 62, expected at about 281 Hz.
    p.driver->midi(0x80, 60, 0);
    p.driver->render(16384);
    const double down = 500.0 * std::exp2(2.0 / 12.0) / 2.0;
    EXPECT_NEAR(pitchOf(p.driver->out.right, 4096), down, down * kPitchTolerance);
}

TEST(Sampler, TheSameNameLoadsOnceAndANameThatDoesNotLoadKeepsThePlayingContent)
{
    SamplerPatch p;
    p.addSine("tone");
    // The test takes its own reference here and gives it back with release() at the end, so the
    // item outlives whatever the sampler does.
    Z5ContentItem* item = p.cache()->load("tone", true, false);
    ASSERT_NE(item, nullptr);
    const std::int32_t before = item->refCount.load();
    ASSERT_TRUE(p.choose("tone"));
    ASSERT_TRUE(p.choose("tone"));
    // Two successful choices of the same name add one reference, not two.
    EXPECT_EQ(item->refCount.load(), before + 1);
    EXPECT_EQ(p.sampler->getCurrentContent(), item);
    // Asked twice, since a repeated failure must not drop the current item either.
    EXPECT_FALSE(p.choose("missing"));
    EXPECT_FALSE(p.choose("missing"));
    EXPECT_EQ(p.sampler->getCurrentContent(), item);
    std::int64_t size = 0;
    EXPECT_STREQ(static_cast<const char*>(p.sampler->getData(Sampler::kContent, &size)), "tone");
    // Four characters and the closing zero.
    EXPECT_EQ(size, 5);
    EXPECT_FALSE(p.sampler->setData(Sampler::kContent, "", 1));
    EXPECT_FALSE(p.sampler->setData(Sampler::kContent, nullptr, 4));
    p.driver->midi(0x90, 60, 100);
    p.driver->render(4096);
    EXPECT_GT(synthPeak(p.driver->out.left, 0, 4096), 0.01f);
    item->release();
}

TEST(Sampler, NoContentOrNoZoneGivesSilenceWithoutAVoiceLeft)
{
    SamplerPatch p;
    // The note counts as handled even though no voice is started.
    EXPECT_TRUE(SynthMidi::sendRaw(*p.sampler, 0x90, 60, 100));
    EXPECT_EQ(p.sampler->getVoiceCount(), 0);
    // Starts at −1 so that the check below proves getData wrote the zero.
    std::int64_t size = -1;
    EXPECT_EQ(p.sampler->getData(Sampler::kContent, &size), nullptr);
    EXPECT_EQ(size, 0);
    // A map with a hole: keys 0..59 only.
    Sample* low = p.addSine("low");
    auto* map = new TestSampleMap("holes");
    map->addZone(low, 0, 59, 60);
    // The cache takes the map over; the test does not delete it.
    p.cache()->adopt(map, true, false);
    ASSERT_TRUE(p.choose("holes"));
    SynthMidi::sendRaw(*p.sampler, 0x90, 70, 100);
    // A key in the hole does take a voice at note-on; the first rendered block gives it back and
    // adds exact silence.
    EXPECT_EQ(p.sampler->getVoiceCount(), 1);
    p.driver->render(256);
    EXPECT_EQ(p.sampler->getVoiceCount(), 0);
    EXPECT_EQ(synthPeak(p.driver->out.left, 0, 256), 0.0f);
}

TEST(Sampler, AReplacedItemIsHandedOnOnlyWhenNoVoiceUsesIt)
{
    SamplerPatch p;
    p.addSine("first");
    p.addSine("second");
    content* cache = p.cache();
    Z5ContentItem* first = cache->load("first", true, false);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(p.choose("first"));
    SynthMidi::sendRaw(*p.sampler, 0x90, 60, 100);
    p.driver->render(1024);
    // Includes the test's reference and the sampler's. The count must stay here while the old
    // voice sounds and fall by exactly one afterwards.
    const std::int32_t inUse = first->refCount.load();
    ASSERT_TRUE(p.choose("second"));
    EXPECT_EQ(p.sampler->queuedReleases(), 1u);
    p.driver->render(1024);
    // idle() runs while the voice still plays, so a release made too early would show in the next
    // check.
    cache->idle();
    EXPECT_EQ(first->refCount.load(), inUse);
    EXPECT_EQ(p.sampler->queuedReleases(), 1u);
    // A note now plays the new content while the old voice finishes.
    SynthMidi::sendRaw(*p.sampler, 0x80, 60, 128);
    // The note-off velocity of 128 above stops the voice fast; once it has ended, rendering
    // empties the queue, and the count is checked after idle().
    p.driver->render(48000);
    EXPECT_EQ(p.sampler->getVoiceCount(), 0);
    EXPECT_EQ(p.sampler->queuedReleases(), 0u);
    cache->idle();
    EXPECT_EQ(first->refCount.load(), inUse - 1);
    first->release();
}

TEST(Sampler, ThePatchStateBringsBackThePartItsContentAndItsTexts)
{
    // Both patches need the same items, because the chosen name from the state has to be found in
    // the second patch's cache too.
    auto setUp = [](SamplerPatch& p) {
        p.addSine("tone");
        p.addSine("other", 48000, 1, 16, 700.0);
    };
    SamplerPatch a;
    setUp(a);
    ASSERT_TRUE(a.choose("other"));
    a.set(Z5Synth::kCutoff, 0.6f);
    a.set(Z5Synth::kResonance, 0.4f);
    a.set(Z5Synth::kPan, 0.2f);
    a.set(Z5Synth::kMonoMode, 1.0f);
    a.set(Z5Synth::kAmpEnvelope + 9, 0.3f);
    a.set(Z5Synth::kAmpEnvelope + 12, 0.4f);
    a.setRow(0, ModMatrix::kSourceField, 26.0f / 32.0f);
    // 1.0 selects the last destination, the one that belongs to the subclass; it is checked again
    // after reading.
    a.setRow(0, ModMatrix::kDestinationField, 1.0f);
    a.setRow(0, ModMatrix::kAmountField, 0.8f);
    const int base = a.sampler->getBase();
    ASSERT_TRUE(a.sampler->setData(static_cast<std::uint32_t>(base + Z5Synth::kAmpEnvName), "Pluck", 6));
    int size = 0;
    const char* text = a.driver->patch.writeState(&size);
    ASSERT_NE(text, nullptr);
    const std::string state(text, static_cast<std::size_t>(size));
    // The last argument leaves this patch without a sampler, so the single part found after
    // readState comes from the state.
    SamplerPatch b(SamplerPatch::kRate, 256, 120.0, false);
    setUp(b);
    ASSERT_TRUE(b.driver->patch.readState(state.data(), static_cast<int>(state.size()), false, false));
    ASSERT_EQ(b.driver->patch.getNumParts(), 1);
    // The rig's pointer has to be set by hand, since readState made the part.
    b.sampler = dynamic_cast<Sampler*>(b.driver->part(0));
    ASSERT_NE(b.sampler, nullptr);
    // The part came in with the state, so the driver is prepared again before anything is
    // rendered.
    b.driver->prepare();
    for (int i = 0; i < a.sampler->getNumParameters(0); ++i)
        EXPECT_FLOAT_EQ(b.sampler->getParameter(i), a.sampler->getParameter(i)) << i;
    std::int64_t bytes = 0;
    EXPECT_STREQ(static_cast<const char*>(b.sampler->getData(Sampler::kContent, &bytes)), "other");
    EXPECT_STREQ(static_cast<const char*>(b.sampler->getData(base + Z5Synth::kAmpEnvName, &bytes)), "Pluck");
    EXPECT_EQ(b.sampler->getMatrix().row(0).destination, Z5Synth::kSubclassDestination);
    for (SamplerPatch* p : {&a, &b}) {
        // Sixty blocks are rendered and thrown away, so the comparison starts at the note and
        // leaves out the different start-up of the two patches.
        p->driver->render(256 * 60);
        p->driver->out.clear();
        p->driver->midi(0x90, 64, 90);
        p->driver->render(8192);
        p->driver->midi(0x80, 64, 0);
        p->driver->render(8192);
    }
    ASSERT_EQ(a.driver->out.left.size(), b.driver->out.left.size());
    float difference = 0.0f;
    for (std::size_t i = 0; i < a.driver->out.left.size(); ++i)
        difference = std::max(difference, std::fabs(a.driver->out.left[i] - b.driver->out.left[i]));
    EXPECT_LT(difference, 1e-6f);
    // Two silent outputs would also be equal, so one of them must be audible.
    EXPECT_GT(synthPeak(a.driver->out.left, 0, 8192), 0.01f);
}

TEST(SamplerAllocation, HandleMidiAndProcessAllocateNothingAlsoForALongBlock)
{
    // The patch is prepared for 128 frames, while process is later called with 2048, sixteen times
    // as many.
    SamplerPatch p(48000.0f, 128);
    p.addSine("tone", 48000, 2, 32);
    ASSERT_TRUE(p.choose("tone"));
    p.setRow(0, ModMatrix::kSourceField, 3.0f / 32.0f);
    // The destination list has 20 entries, so 3 / 19 selects index 3.
    p.setRow(0, ModMatrix::kDestinationField, 3.0f / 19.0f);
    // Work done only on the first render happens before counting starts.
    p.driver->render(256);
    std::vector<float> left(2048), right(2048);
    float* out[2] = {left.data(), right.data()};
    std::size_t allocations = 0;
    {
        CountingAllocator::Scope scope;
        for (int round = 0; round < 6; ++round) {
            SynthMidi::sendRaw(*p.sampler, 0x90, static_cast<std::uint8_t>(50 + round), 100);
            SynthMidi::send(*p.sampler, SynthMidi::pitchBend(0.5f));
            SynthMidi::sendRaw(*p.sampler, 0xB0, 1, static_cast<std::uint8_t>(20 * round));
            std::uint64_t flags = 0;
            p.sampler->process(nullptr, out, 2048, &flags, 0);
            SynthMidi::sendRaw(*p.sampler, 0x80, static_cast<std::uint8_t>(50 + round), 0);
            p.sampler->process(nullptr, out, 128, &flags, 0);
        }
        // Read while the scope is still alive, but checked outside it, so that the test macros'
        // own allocations are not counted.
        allocations = scope.allocations();
    }
    EXPECT_EQ(allocations, 0u);
    // Shows that voices were really running while the allocations were counted.
    EXPECT_GT(p.sampler->getVoiceCount(), 0);
}
