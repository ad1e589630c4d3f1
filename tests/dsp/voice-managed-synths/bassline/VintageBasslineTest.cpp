/*
 * Tests the monophonic bassline synth from its parameter texts to its finished sound. Notes go in
 * as timed events or raw bytes, blocks are rendered, and the result is read from the recorded
 * audio, the observer's log of voice events or the synth's own getters. Tests that follow a value
 * sample by sample use a block length of one, because a getter shows only the state after the last
 * block.
 */
#include "dsp/voice-managed-synths/bassline/VintageBassline.h"

#include "dsp/host/Z5Patch.h"
#include "tests/support/SpectrumAnalysis.h"
#include "tests/support/SynthPartRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

constexpr float kBassRate = 48000.0f;
constexpr int kBassBlock = 256;
using B = VintageBassline;

SynthStream::Settings bassSettings(int block = kBassBlock) { return SynthStream::Settings{kBassRate, block}; }

VintageBassline& bassOf(SynthUnit& unit) { return static_cast<VintageBassline&>(unit.module()); }

// Gives the pitch in periods per sample, the unit of the synth's own increments: key 69 is 440 /
// 48000, about 0.00917.
float bassIncrement(int key) { return 440.0f * std::exp2((key - 69) / 12.0f) / kBassRate; }

std::string bassText(const VintageBassline& bass, int index, float v)
{
    char text[64];
    // The cast is needed because getParameterInfo cannot be called on a const object; the text is
    // only read.
    const vqParameterInfo* info = const_cast<VintageBassline&>(bass).getParameterInfo(index);
    info->type->formatValue(text, sizeof text, v);
    return text;
}

} // namespace

TEST(VintageBassline, ShowsItsWaveBoostEnvelopeAndAttackTexts)
{
    VintageBassline bass(nullptr, nullptr);
    // The wave row shows a single name at its corner values and two shares in between. The other
    // two rows count from the centre, so 0.75 and 0.25 both read as 50%.
    const struct {
        int index;
        float v;
        const char* text;
    } cases[] = {
        {B::kWave, 0.5f, "52%Sw 48%Squ"}, {B::kWave, 0.0f, "Saw Oct"},  {B::kWave, 0.33f, "Saw"},
        {B::kWave, 0.66f, "Square"},      {B::kWave, 1.0f, "Sine"},     {B::kWave, 0.2f, "39%Oct 61%Sw"},
        {B::kEQEnv, 0.5f, "Off"},         {B::kEQEnv, 0.75f, "Freq 50%"}, {B::kEQEnv, 0.25f, "Gain 50%"},
        {B::kAttack, 0.5f, "Neutral"},    {B::kAttack, 1.0f, "100% Hard"}, {B::kAttack, 0.25f, "50% Soft"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bassText(bass, c.index, c.v), c.text) << c.index << " at " << c.v;
    EXPECT_EQ(bass.getNumParameters(1), 24);
    EXPECT_EQ(bass.getParameterInfo(B::kAttack)->type->getKind(), ParameterKind::kFloat);
}

TEST(VintageBassline, TheLevelGainFollowsTheSawShare)
{
    SynthUnit unit(new VintageBassline(nullptr, nullptr), bassSettings());
    VintageBassline& bass = bassOf(unit);
    // The default wave position 0.5 gives a saw share of 2 - 4/3, about 0.667, and so a level gain
    // of about 0.035.
    EXPECT_NEAR(bass.getSawAmount(), 2.0f - 2.0f * 0.5f * 4.0f / 3.0f, 1e-6f);
    EXPECT_NEAR(bass.getLevelGain(), (0.2f * 0.66667f + 0.8f) * 0.075f * 0.5f, 1e-5f);
    bass.setParameter(B::kWave, 0.9f);
    EXPECT_EQ(bass.getSawAmount(), 0.0f) << "square with a sine share";
    // The last factors multiply to 0.5 as before, so the drop from 0.035 to 0.03 comes from the
    // missing saw share alone.
    EXPECT_NEAR(bass.getLevelGain(), 0.8f * 0.075f * 0.7071f * 0.7071f, 1e-5f);
    bass.resetToDefaults();
    EXPECT_NEAR(bass.getSawAmount(), 0.66667f, 1e-4f) << "the defaults are derived again";
}

// The messages for keys 0 and 1 are reported as taken, yet they must neither request a voice nor
// make a sound. The same holds for a note on with velocity 0.
TEST(VintageBassline, IgnoresKeysZeroAndOneAndSilentNoteOns)
{
    SynthUnit unit(new VintageBassline(nullptr, nullptr), bassSettings());
    for (const int key : {0, 1}) {
        EXPECT_TRUE(unit.send(SynthMidi::noteOn(key)));
        EXPECT_TRUE(SynthMidi::sendRaw(unit.module(), 0x90, static_cast<std::uint8_t>(key), 100));
    }
    unit.send(SynthMidi::noteOn(60, 0));
    unit.render(4096);
    EXPECT_EQ(unit.log.count(ObserverEvent::kVoiceRequest), 0);
    EXPECT_EQ(synthPeak(unit.out.left, 0, unit.out.left.size()), 0.0f);
}

TEST(VintageBassline, HeldKeysKeepGlideBackAndTheLastReleaseEndsTheNote)
{
    SynthUnit unit(new VintageBassline(nullptr, nullptr), bassSettings());
    VintageBassline& bass = bassOf(unit);
    // The order matters: 45 is the oldest held key and 52 the newest, and the newest sets the
    // pitch.
    for (const int key : {45, 48, 52}) {
        unit.send(SynthMidi::noteOn(key));
        unit.render(2048);
    }
    EXPECT_FLOAT_EQ(bass.getTargetIncrement(), bassIncrement(52));
    unit.send(SynthMidi::noteOff(48));
    unit.render(1024);
    EXPECT_FLOAT_EQ(bass.getTargetIncrement(), bassIncrement(52)) << "the middle key: the pitch stays";
    unit.send(SynthMidi::noteOff(52));
    // Key 48 is already released, so only 45 is left to return to. A single block is rendered so
    // that the glide, which starts about 1.5 times too high, is caught under way.
    unit.block(kBassBlock);
    EXPECT_FLOAT_EQ(bass.getTargetIncrement(), bassIncrement(45)) << "the newest key: back to the oldest";
    EXPECT_GT(bass.getCurrentIncrement(), bassIncrement(45) * 1.01f) << "gliding, not jumping";
    unit.render(24000);
    EXPECT_NEAR(bass.getCurrentIncrement(), bassIncrement(45), bassIncrement(45) * 1e-3f);
    const float before = bass.getAmplitude();
    unit.send(SynthMidi::noteOff(45));
    unit.render(4800);
    EXPECT_LT(bass.getAmplitude(), before * 0.05f) << "the last key releases the amplitude";
}

// Controller 123 sent for sample 10 is stored at 9, ahead of other events for sample 10, while
// controller 7 keeps its time.
TEST(VintageBassline, AnAllNotesOffIsQueuedOneSampleEarly)
{
    SynthUnit unit(new VintageBassline(nullptr, nullptr), bassSettings());
    VintageBassline& bass = bassOf(unit);
    unit.send(SynthMidi::controller(123, 0, 10));
    unit.send(SynthMidi::controller(7, 100, 10));
    ASSERT_EQ(bass.getMidiCount(), 2);
    EXPECT_EQ(bass.queuedMidi(0).time, 9);
    EXPECT_EQ(bass.queuedMidi(1).time, 10);
}

TEST(VintageBassline, TheBendRangeGoesToThePatch)
{
    SynthPatchDriver patch(bassSettings());
    ASSERT_NE(dynamic_cast<VintageBassline*>(patch.insert("VintageBassline")), nullptr);
    // Step 12 is turned into the row's normalised value, and the patch must then show 0.5 for both
    // directions.
    const float twelve = patch.part(0)->getParameterInfo(B::kPitchBendRange)->type->fromStep(12);
    patch.setParameter(0, B::kPitchBendRange, twelve);
    EXPECT_FLOAT_EQ(patch.patch.getParameter(Z5Patch::kBendRangeUp), 0.5f);
    EXPECT_FLOAT_EQ(patch.patch.getParameter(Z5Patch::kBendRangeDown), 0.5f);
    VintageBassline alone(nullptr, nullptr);
    alone.setParameter(B::kPitchBendRange, twelve); // outside a patch: nothing to tell
}

TEST(VintageBassline, AFullHardAttackOvershootsEightfoldForAThirdOfAPeriod)
{
    SynthUnit unit(new VintageBassline(nullptr, nullptr), bassSettings(1));
    VintageBassline& bass = bassOf(unit);
    bass.setParameter(B::kAttack, 1.0f);
    unit.send(SynthMidi::noteOn(45));
    float peakRamp = 0.0f;
    int settled = -1;
    for (int i = 0; i < 2000 && settled < 0; ++i) {
        unit.block(1);
        peakRamp = std::max(peakRamp, bass.getAttackRamp());
        // The first two samples are skipped, because a ramp of 1 there need not mean that the
        // attack has finished.
        if (i > 1 && bass.getAttackRamp() == 1.0f)
            settled = i;
    }
    // Key 45 is 110 Hz, so a period lasts about 436 samples and the ramp must settle near sample
    // 145, give or take two.
    const float period = 1.0f / bassIncrement(45);
    EXPECT_GT(peakRamp, 7.9f);
    EXPECT_LE(peakRamp, 8.0f);
    ASSERT_GT(settled, 0);
    EXPECT_LE(static_cast<float>(settled), period / 3.0f + 2.0f);
    EXPECT_GE(static_cast<float>(settled), period / 3.0f - 2.0f);
}

// Key 127 alone is only about 0.26 of the rate, so a full bend and the pitch attack are added to
// push it to the ceiling. The highest value must equal the limit, which shows that it was reached
// and not passed.
TEST(VintageBassline, TheIncrementNeverExceedsAThirdOfTheRate)
{
    SynthUnit unit(new VintageBassline(nullptr, nullptr), bassSettings(1));
    VintageBassline& bass = bassOf(unit);
    bass.setParameter(B::kPitchAttack, 1.0f);
    unit.send(SynthMidi::pitchBend(1.0f, 12, 12));
    unit.block(1);
    unit.send(SynthMidi::noteOn(127, 127, 0, 24));
    float highest = 0.0f;
    for (int i = 0; i < 512; ++i) {
        unit.block(1);
        highest = std::max(highest, bass.getLastIncrement());
    }
    EXPECT_FLOAT_EQ(highest, VintageBassline::kMaxIncrement);
    EXPECT_TRUE(allFiniteAndNormal(unit.out.left));
}

TEST(VintageBassline, ANoteSoundsAtItsPitchAndDiesAwayWithOneVoiceEnd)
{
    SynthPatchDriver patch(bassSettings());
    ASSERT_NE(patch.insert("VintageBassline"), nullptr);
    patch.prepare();
    patch.midi(0x90, 48, 100);
    patch.render(static_cast<std::size_t>(kBassRate / 2));
    const double hz = 440.0 * std::exp2((48 - 69) / 12.0);
    // Skips the first 4096 samples so that the attack does not blur the spectrum.
    const std::vector<float> held(patch.out.left.begin() + 4096, patch.out.left.begin() + 4096 + 16384);
    // No harmonic falls on 1.5 times the pitch, so the level there stands for the background.
    EXPECT_GT(windowedMagnitudeAt(held, kBassRate, hz), 4.0 * windowedMagnitudeAt(held, kBassRate, hz * 1.5));
    // The strongest partial may lie above the fundamental, so the measured pitch is divided by the
    // key's and must come close to a whole number.
    EXPECT_NEAR(synthPitch(patch.out.left, kBassRate, 4096, 16384) / hz,
                std::round(synthPitch(patch.out.left, kBassRate, 4096, 16384) / hz), 0.01)
        << "the strongest partial is a harmonic of the key";
    EXPECT_EQ(patch.log.started(), 1);
    const std::size_t off = patch.out.left.size();
    patch.midi(0x80, 48, 0);
    patch.render(static_cast<std::size_t>(kBassRate * 1.2f));
    // Measures the last 2048 samples of the first second after the release.
    const std::size_t second = off + static_cast<std::size_t>(kBassRate);
    EXPECT_LT(synthRmsDb(patch.out.left, second - 2048, second), -60.0);
    EXPECT_EQ(patch.log.ended(), 1) << "exactly one voice end";
    EXPECT_EQ(patch.log.started(), 1);
    EXPECT_EQ(patch.out.left, patch.out.right);
}

// Both events fall on sample 0, so the release arrives before any audio. Starts and ends only have
// to match, whether or not a voice was started.
TEST(VintageBassline, ANoteOnAndOffInOneBlockLeaveNothingSounding)
{
    SynthUnit unit(new VintageBassline(nullptr, nullptr), bassSettings());
    unit.send(SynthMidi::noteOn(50, 100, 0));
    unit.send(SynthMidi::noteOff(50, 0));
    unit.render(static_cast<std::size_t>(kBassRate));
    EXPECT_FALSE(bassOf(unit).hasPendingNote());
    EXPECT_LT(synthRmsDb(unit.out.left, unit.out.left.size() - 2048, unit.out.left.size()), -100.0);
    EXPECT_EQ(unit.log.started(), unit.log.ended());
}

TEST(VintageBassline, RawStatusBytesPlayAndEndNotes)
{
    SynthUnit unit(new VintageBassline(nullptr, nullptr), bassSettings());
    // The low four bits are the channel, so 0x93 is a note on just like 0x90. Velocity 0 with the
    // same status ends the note.
    SynthMidi::sendRaw(unit.module(), 0x93, 40, 100);
    unit.render(4096);
    EXPECT_GT(synthPeak(unit.out.left, 0, unit.out.left.size()), 0.01f);
    SynthMidi::sendRaw(unit.module(), 0x93, 40, 0);
    unit.render(static_cast<std::size_t>(kBassRate));
    EXPECT_EQ(unit.log.ended(), 1);
    SynthMidi::sendRaw(unit.module(), 0x90, 40, 100);
    unit.render(4096);
    // The second note ends through controller 123 instead of a note off and must be logged as
    // ended too.
    SynthMidi::sendRaw(unit.module(), 0xB0, 123, 0);
    unit.render(static_cast<std::size_t>(kBassRate / 2));
    EXPECT_EQ(unit.log.ended(), 2);
}

TEST(VintageBassline, ARefusedOrForcedVoiceKeepsTheGrantsBalanced)
{
    SynthUnit unit(new VintageBassline(nullptr, nullptr), bassSettings());
    // With grants refused the note has to stay silent.
    unit.log.setGranting(false);
    unit.send(SynthMidi::noteOn(50));
    unit.render(4096);
    EXPECT_EQ(synthPeak(unit.out.left, 0, unit.out.left.size()), 0.0f);
    unit.log.setGranting(true);
    unit.send(SynthMidi::noteOn(50));
    unit.render(4096);
    bassOf(unit).stealVoice(0, false);
    EXPECT_TRUE(bassOf(unit).hasGrantedVoice()) << "urgency below 3 never takes the single voice";
    // An urgency of 4 takes the voice, and the grant must be gone at once, before another block is
    // rendered.
    bassOf(unit).stealVoice(4, true);
    EXPECT_FALSE(bassOf(unit).hasGrantedVoice());
    unit.render(8192);
    // The refused request counts neither as a start nor as an end, so one of each remains.
    EXPECT_EQ(unit.log.started(), 1);
    EXPECT_EQ(unit.log.ended(), 1);
}
