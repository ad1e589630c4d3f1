/*
 * Plays the demo synth through a single-part rig or a patch host and checks pitch, level, bend,
 * polyphony, batches, raw MIDI and mono legato. The usual pattern is to send events, render enough
 * blocks for them to take effect, then read the voice state, the event log or the recorded output.
 * Where a pitch is estimated, the window starts late enough to leave out the note's onset, so the
 * render length is the window plus that lead-in.
 */
#include "dsp/instruments/demo/Z5DaxSynthDemo.h"

#include "tests/support/SpectrumAnalysis.h"
#include "tests/support/SynthPartRig.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

constexpr float kDemoRate = 48000.0f;
constexpr int kDemoBlock = 512;
constexpr std::size_t kDemoPitchWindow = 16384;

// The value of step s of the demo's Polyphony list ("Mono|2|..|8").
float demoPolyphonyValue(int voices) { return static_cast<float>(voices - 1) / 7.0f; }

Z5DaxSynthDemo& demoOf(SynthUnit& unit) { return static_cast<Z5DaxSynthDemo&>(unit.module()); }

SynthStream::Settings demoSettings(float rate = kDemoRate) { return SynthStream::Settings{rate, kDemoBlock}; }

// Equal temperament around key 69 at 440 Hz; key 57 gives 440 × 2^(−12/12) = 220 Hz.
double demoKeyHz(int key) { return 440.0 * std::exp2((key - 69) / 12.0); }

} // namespace

TEST(Z5DaxSynthDemo, ThePatchHostCreatesItByItsTypeNameAndItSoundsAtTheKeysPitch)
{
    SynthPatchDriver patch(demoSettings());
    vqDSP* part = patch.insert("DaxSynthDemo");
    ASSERT_NE(dynamic_cast<Z5DaxSynthDemo*>(part), nullptr);
    EXPECT_STREQ(patch.patch.getPartTypeName(0), "DaxSynthDemo");
    patch.prepare();
    patch.midi(0x90, 69, 100);
    // One block more than the window, since the measurement skips the first block.
    patch.render(kDemoPitchWindow + kDemoBlock);
    EXPECT_NEAR(synthPitch(patch.out.left, kDemoRate, kDemoBlock, kDemoPitchWindow), 440.0, 1.0);
    EXPECT_EQ(patch.log.started(), 1);
}

TEST(Z5DaxSynthDemo, AVoiceRunsAtItsKeysIncrementAndPeaksAtAQuarterAtTheDefaultVolume)
{
    for (const float rate : SynthStream::kRates) {
        SynthUnit unit(new Z5DaxSynthDemo(nullptr, nullptr), demoSettings(rate));
        unit.send(SynthMidi::noteOn(69));
        unit.render(static_cast<std::size_t>(rate / 10.0f));
        EXPECT_FLOAT_EQ(demoOf(unit).getDemoVoice(0).getPhaseIncrement(), 440.0f / rate) << rate;
        EXPECT_NEAR(synthPeak(unit.out.left, 0, unit.out.left.size()), 0.25f, 1e-4f) << rate;
        EXPECT_EQ(unit.out.left, unit.out.right) << "the same on both channels";
    }
    SynthUnit transposed(new Z5DaxSynthDemo(nullptr, nullptr), demoSettings());
    // The last argument shifts the pitch in semitones: 57 + 12 = 69, so the increment must equal
    // that of a plain key 69.
    transposed.send(SynthMidi::noteOn(57, 100, 0, 12));
    transposed.block(kDemoBlock);
    EXPECT_FLOAT_EQ(demoOf(transposed).getDemoVoice(0).getPhaseIncrement(), 440.0f / kDemoRate);
}

TEST(Z5DaxSynthDemo, AFullBendRaisesEveryVoiceByExactlyTwoSemitones)
{
    SynthUnit unit(new Z5DaxSynthDemo(nullptr, nullptr), demoSettings());
    unit.module().setParameter(Z5DaxSynthDemo::kPolyphony, demoPolyphonyValue(8));
    unit.send(SynthMidi::noteOn(57));
    unit.send(SynthMidi::noteOn(69));
    unit.block(kDemoBlock);
    unit.send(SynthMidi::pitchBend(1.0f, 12, 12)); // the ranges of the message are not used
    // Dropping what was recorded so far makes the output begin with the bent sound; otherwise the
    // first block at the old pitch would raise the magnitude at the unbent keys.
    unit.out.clear();
    unit.render(kDemoPitchWindow);
    EXPECT_FLOAT_EQ(demoOf(unit).getBendFactor(), std::exp2(2.0f / 12.0f));
    const std::vector<float> bent(unit.out.left.begin(), unit.out.left.begin() + kDemoPitchWindow);
    // Each pitch is compared with its own unbent place in the same spectrum, so the voices'
    // absolute levels do not matter. Key 57 moves from 220 to 246.9 Hz and key 69 from 440 to
    // 493.9 Hz.
    for (const int key : {57, 69})
        EXPECT_GT(windowedMagnitudeAt(bent, kDemoRate, demoKeyHz(key + 2)),
                  10.0 * windowedMagnitudeAt(bent, kDemoRate, demoKeyHz(key)))
            << "the voice of key " << key << " sounds two semitones up";
    unit.send(SynthMidi::pitchBend(0.0f));
    unit.block(kDemoBlock);
    EXPECT_FLOAT_EQ(demoOf(unit).getBendFactor(), 1.0f);
}

TEST(Z5DaxSynthDemo, AppliesItsDeclaredValuesAfterConstructionAndAfterABatch)
{
    SynthUnit unit(new Z5DaxSynthDemo(nullptr, nullptr), demoSettings());
    Z5DaxSynthDemo& demo = demoOf(unit);
    EXPECT_EQ(demo.getPolyphony(), 5u) << "the declared value reads 5 voices";
    EXPECT_EQ(demo.getRepeatedNoteMode(), Z5DaxSynthBase::kPileUp);
    Z5DaxSynthDemo fresh(nullptr, nullptr);
    EXPECT_EQ(fresh.getPolyphony(), 5u) << "before any prepare";

    ASSERT_TRUE(demo.setData(Z5DaxSynthBase::kBatchBeginId, nullptr, 0));
    demo.setParameter(Z5DaxSynthDemo::kPolyphony, 0.0f);
    demo.setParameter(Z5DaxSynthDemo::kRepeatedNotes, 1.0f);
    ASSERT_TRUE(demo.setData(Z5DaxSynthBase::kBatchApplyId, nullptr, 0));
    // Read straight after the apply call with no block rendered between, so the batch must already
    // be in force when setData returns.
    EXPECT_EQ(demo.getPolyphony(), 1u);
    EXPECT_EQ(demo.getRepeatedNoteMode(), Z5DaxSynthBase::kRetrigger);

    ASSERT_TRUE(demo.setData(Z5DaxSynthBase::kBatchBeginId, nullptr, 0));
    // 0.5 lies midway between 3/7 for 4 voices and 4/7 for 5; it must read as the upper one.
    demo.setParameter(Z5DaxSynthDemo::kPolyphony, 0.5f);
    demo.setParameter(Z5DaxSynthDemo::kRepeatedNotes, 0.0f);
    ASSERT_TRUE(demo.setData(Z5DaxSynthBase::kBatchApplyId, nullptr, 0));
    EXPECT_EQ(demo.getPolyphony(), 5u) << "a restored batch";
    EXPECT_EQ(demo.getRepeatedNoteMode(), Z5DaxSynthBase::kPileUp);

    demo.setParameter(Z5DaxSynthDemo::kPolyphony, 1.0f);
    unit.block(kDemoBlock);
    EXPECT_EQ(demo.getPolyphony(), 8u);
    demo.resetToDefaults();
    unit.block(kDemoBlock);
    EXPECT_EQ(demo.getPolyphony(), 5u) << "defaults restored by a state load reach the engine";
}

TEST(Z5DaxSynthDemo, LoweringThePolyphonyFastReleasesOnlyKeyUpVoices)
{
    // With the keys up, all six voices are already releasing, and a limit of 2 fast-releases 6 − 2
    // = 4 of them. With the keys held none may be cut, so six voices go on above the new limit.
    for (const bool keysHeld : {false, true}) {
        SynthUnit unit(new Z5DaxSynthDemo(nullptr, nullptr), demoSettings());
        Z5DaxSynthDemo& demo = demoOf(unit);
        // Raised first because the default of 5 voices would not hold the six notes played below.
        demo.setParameter(Z5DaxSynthDemo::kPolyphony, demoPolyphonyValue(8));
        for (int k = 0; k < 6; ++k)
            unit.send(SynthMidi::noteOn(60 + k));
        unit.block(kDemoBlock);
        if (!keysHeld) {
            for (int k = 0; k < 6; ++k)
                unit.send(SynthMidi::noteOff(60 + k));
            unit.block(kDemoBlock);
        }
        demo.setParameter(Z5DaxSynthDemo::kPolyphony, demoPolyphonyValue(2));
        unit.block(kDemoBlock);
        int released = 0;
        for (int i = 0; i < 6; ++i)
            released += demo.getDemoVoice(i).released ? 1 : 0;
        EXPECT_EQ(released, keysHeld ? 0 : 4) << (keysHeld ? "keys held" : "keys up");
        EXPECT_EQ(demo.getPolyphony(), 2u);
        // One block of 512 frames at 48 kHz is 10.7 ms, time for the fast release to run out.
        unit.block(kDemoBlock);
        EXPECT_EQ(demo.getActiveVoiceCount(), 6u - (keysHeld ? 0u : 4u)) << "10 ms later, the four are gone";
    }
}

TEST(Z5DaxSynthDemo, APhraseInPatchCodesAndInRawStatusBytesRendersTheSame)
{
    SynthUnit coded(new Z5DaxSynthDemo(nullptr, nullptr), demoSettings());
    SynthUnit raw(new Z5DaxSynthDemo(nullptr, nullptr), demoSettings());
    struct Step {
        std::uint8_t status;
        std::uint8_t data1;
        std::uint8_t data2;
    };
    // Keys 60 and 64 start, the pedal holds 60 past its release, 67 joins, the pedal lifts, a
    // note-on of velocity 0 ends 64, and controller 123 (All Notes Off) ends 67.
    const Step phrase[] = {{0x90, 60, 100}, {0x90, 64, 90}, {0xB0, 64, 127}, {0x80, 60, 0},
                           {0x90, 67, 80},  {0xB0, 64, 0},  {0x90, 64, 0},   {0xB0, 123, 0}};
    for (const Step& s : phrase) {
        SynthMidi::sendRaw(raw.module(), s.status, s.data1, s.data2);
        Z5MidiEvent e;
        if ((s.status & 0xF0) == 0xB0)
            e = SynthMidi::controller(s.data1, s.data2);
        else if ((s.status & 0xF0) == 0x90 && s.data2 > 0)
            e = SynthMidi::noteOn(s.data1, s.data2);
        else
            e = SynthMidi::noteOff(s.data1);
        coded.send(e);
        // Both units advance by the same half block after each step, so every message falls on the
        // same frame and the outputs can be compared sample for sample.
        coded.block(kDemoBlock / 2);
        raw.block(kDemoBlock / 2);
    }
    EXPECT_EQ(coded.out.left, raw.out.left);
    EXPECT_EQ(coded.log.started(), raw.log.started());
    EXPECT_GT(synthPeak(raw.out.left, 0, raw.out.left.size()), 0.1f);

    SynthUnit ended(new Z5DaxSynthDemo(nullptr, nullptr), demoSettings());
    SynthMidi::sendRaw(ended.module(), 0x91, 60, 100);
    ended.block(kDemoBlock);
    SynthMidi::sendRaw(ended.module(), 0x91, 60, 0);
    ended.render(static_cast<std::size_t>(kDemoRate * 1.1f));
    EXPECT_EQ(demoOf(ended).getActiveVoiceCount(), 0u) << "a raw note-on of velocity 0 ends its note";
    EXPECT_EQ(ended.log.ended(), 1);
}

TEST(Z5DaxSynthDemo, MonoLegatoFollowsTheHeldKeysThroughThePatch)
{
    SynthPatchDriver patch(demoSettings());
    ASSERT_NE(patch.insert("DaxSynthDemo"), nullptr);
    patch.setParameter(0, Z5DaxSynthDemo::kPolyphony, 0.0f);
    patch.prepare();
    Z5DaxSynthBase* demo = patch.templatePart(0);
    struct Step {
        std::uint8_t status;
        int key;
        int soundingKey; // −1: released, check no pitch
    };
    // Key 57 starts, 64 takes over, releasing 64 falls back to 57, which is still held, and
    // releasing 57 leaves the voice in its release. That tail must still count as active after the
    // 16896 frames (352 ms) rendered per step.
    const Step steps[] = {{0x90, 57, 57}, {0x90, 64, 64}, {0x80, 64, 57}, {0x80, 57, -1}};
    for (const Step& s : steps) {
        patch.midi(s.status, static_cast<std::uint8_t>(s.key), s.status == 0x90 ? 100 : 0);
        const std::size_t from = patch.out.left.size() + kDemoBlock;
        patch.render(kDemoPitchWindow + kDemoBlock);
        EXPECT_EQ(demo->getActiveVoiceCount(), 1u) << "one voice plays every key";
        if (s.soundingKey >= 0) {
            EXPECT_NEAR(synthPitch(patch.out.left, kDemoRate, from, kDemoPitchWindow), demoKeyHz(s.soundingKey), 1.5)
                << s.key;
        }
    }
    patch.render(static_cast<std::size_t>(kDemoRate));
    EXPECT_EQ(demo->getActiveVoiceCount(), 0u);
    // Two note-ons make two starts; the fall back to key 57 on a release does not add a third.
    EXPECT_EQ(patch.log.started(), 2);
    EXPECT_EQ(patch.log.ended(), 2);
    EXPECT_LT(synthRmsDb(patch.out.left, patch.out.left.size() - kDemoBlock, patch.out.left.size()), -120.0);
}

TEST(Z5DaxSynthDemo, APatchWithAContentCacheRootedAtAFixtureFolderPlaysItToo)
{
    TempDir folder;
    SynthPatchDriver patch(SynthStream::Settings{44100.0f, 256, 90.0, false, 8.0, true}, folder.path().string());
    ASSERT_NE(patch.patch.getContent(), nullptr);
    ASSERT_NE(patch.insert("DaxSynthDemo"), nullptr);
    patch.prepare();
    EXPECT_EQ(patch.info.tempo, 90.0);
    EXPECT_EQ(patch.info.playing, 1);
    // Key 81 is an octave above 69, hence 880 Hz below. The last argument delays the note to frame
    // 100, so frame 50 must still be exactly zero.
    patch.midi(0x90, 81, 100, 100);
    patch.render(kDemoPitchWindow + 1024);
    EXPECT_NEAR(synthPitch(patch.out.left, 44100.0, 1024, kDemoPitchWindow), 880.0, 2.0);
    EXPECT_EQ(synthSilentFrom(patch.out.left, 0, 0.0f) > 100, true);
    EXPECT_EQ(patch.out.left[50], 0.0f) << "the framed note starts at its frame";
}
