/*
 * Checks the synth's behaviour from outside: notes, voice limits, voice modes, chord memory,
 * synced rates, arpeggiator, filter, chorus, bends and glide. Most tests build a SynthUnit around
 * one J106, while those that need the enclosing patch use SynthPatchDriver. The usual order is to
 * write parameters, render a block so that the engine takes them over, send MIDI, render again,
 * and then read the synth's state, the event log or the collected output. Output grows with each
 * render, so positions in it count from the start or from the last clear.
 */
#include "dsp/instruments/j106/J106.h"

#include "tests/support/SynthPartRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {
namespace J106TestHelpers {
constexpr float kRate = 48000.0f;
constexpr int kBlock = 512;
// At 48,000 Hz this is about 171 ms, or some 37 periods of the 220 Hz note many tests play.
constexpr std::size_t kPitchWindow = 8192;

SynthStream::Settings settings(float rate = kRate) { return SynthStream::Settings{rate, kBlock}; }

// The cast is unchecked and holds because the units passed in were built around a J106.
J106& synthOf(SynthUnit& unit) { return static_cast<J106&>(unit.module()); }

// The value of step s of a row with `steps` steps.
float step(int s, int steps) { return static_cast<float>(s) / static_cast<float>(steps); }

// Equal temperament from key 69 at 440 Hz: key 57 is twelve semitones lower and gives 220 Hz.
double keyHz(int key) { return 440.0 * std::exp2((key - 69) / 12.0); }

// Goes through the pool's active voices and counts those that report they are playing, so an
// active voice that has stopped playing is left out.
int playing(J106& synth)
{
    int n = 0;
    VoicePool* pool = synth.getActiveManager();
    for (std::size_t i = 0; i < pool->getActiveCount(); ++i)
        if (pool->getVoice(i)->isPlaying())
            ++n;
    return n;
}
} // namespace J106TestHelpers

// Step 2 of the polyphony row's 8 steps, which stands for two voices. Step 0 is legato and step 8
// gives 32.
constexpr float kPolyphonyTwo = 2.0f / 8.0f;
// Step 10 of the 17-step division list. It lasts one beat, which at the rig's tempo is 24,000
// samples at 48 kHz, or 2 Hz.
constexpr float kDivisionFour = 10.0f / 17.0f;

} // namespace

TEST(J106, ThePatchHostCreatesItAndAHeldKeySoundsAtItsPitch)
{
    using J106TestHelpers::kBlock;
    using J106TestHelpers::kPitchWindow;
    using J106TestHelpers::kRate;
    using J106TestHelpers::settings;
    SynthPatchDriver patch(settings());
    vqDSP* part = patch.insert("J106");
    ASSERT_NE(dynamic_cast<J106*>(part), nullptr);
    EXPECT_STREQ(patch.patch.getPartTypeName(0), "J106");
    patch.prepare();
    patch.midi(0x90, 57, 100);
    patch.render(kPitchWindow + 4 * kBlock);
    // The first 2048 samples are skipped to keep the note's onset out of the measurement; the
    // render is just long enough for the window after them.
    EXPECT_NEAR(synthPitch(patch.out.left, kRate, 4 * kBlock, kPitchWindow), 220.0, 3.0);
    EXPECT_GT(synthRmsDb(patch.out.left, 4 * kBlock, patch.out.left.size()), -40.0);
    EXPECT_EQ(patch.log.started(), 1);
}

TEST(J106, PolyphonyAllowsThirtyTwoAndLoweringItReleasesTheQuietestKeyUpVoices)
{
    using J106TestHelpers::kBlock;
    using J106TestHelpers::playing;
    using J106TestHelpers::settings;
    using J106TestHelpers::synthOf;
    SynthUnit unit(new J106(nullptr, nullptr), settings());
    J106& synth = synthOf(unit);
    synth.setParameter(J106::kPolyphony, 1.0f);
    unit.block(kBlock);
    // Forty presses against a limit of 32 leave eight keys that must not raise the count.
    for (int k = 0; k < 40; ++k)
        unit.send(SynthMidi::noteOn(30 + k));
    unit.block(kBlock);
    EXPECT_EQ(synth.getPolyphony(), 32u);
    EXPECT_EQ(playing(synth), 32);

    SynthUnit pedal(new J106(nullptr, nullptr), settings());
    J106& held = synthOf(pedal);
    held.setParameter(J106::kPolyphony, 1.0f);
    pedal.block(kBlock);
    // With the pedal down, the voices go on sounding after their keys come up, which is the state
    // the lower limit may take voices from.
    pedal.send(SynthMidi::controller(64, 127));
    // Velocities run from 20 to 95 in steps of 15, so the six voices differ in loudness.
    for (int k = 0; k < 6; ++k)
        pedal.send(SynthMidi::noteOn(50 + k, 20 + 15 * k));
    pedal.block(kBlock);
    for (int k = 0; k < 6; ++k)
        pedal.send(SynthMidi::noteOff(50 + k));
    pedal.render(4 * kBlock);
    // If the voices had already died away, the count of two below would say nothing about the
    // limit.
    ASSERT_EQ(playing(held), 6);
    held.setParameter(J106::kPolyphony, kPolyphonyTwo);
    pedal.block(kBlock);
    EXPECT_EQ(held.getPolyphony(), 2u);
    EXPECT_EQ(playing(held), 2);

    // Keys held down are never taken by the lower limit.
    SynthUnit keys(new J106(nullptr, nullptr), settings());
    J106& down = synthOf(keys);
    down.setParameter(J106::kPolyphony, 1.0f);
    keys.block(kBlock);
    for (int k = 0; k < 3; ++k)
        keys.send(SynthMidi::noteOn(60 + k));
    keys.block(kBlock);
    down.setParameter(J106::kPolyphony, kPolyphonyTwo);
    keys.block(kBlock);
    // Three voices stay although the limit is now two: a held key outranks the limit.
    EXPECT_EQ(playing(down), 3);
}

TEST(J106, VoiceModesSetTheLanesGainsAndRatios)
{
    using J106TestHelpers::kBlock;
    using J106TestHelpers::kPitchWindow;
    using J106TestHelpers::kRate;
    using J106TestHelpers::settings;
    using J106TestHelpers::synthOf;
    SynthUnit unit(new J106(nullptr, nullptr), settings());
    J106& synth = synthOf(unit);
    unit.block(kBlock);
    EXPECT_EQ(synth.getOscGain(), (std::array<float, 4>{1.0f, 0.0f, 0.0f, 0.0f}));
    synth.setParameter(J106::kUnisonDetuneAmount, 1.0f);
    // The mode row has three positions: 0 plays one lane, 0.5 is unison and 1 is chord.
    synth.setParameter(J106::kOscVoiceMode, 0.5f);
    unit.block(kBlock);
    EXPECT_EQ(synth.getOscGain(), (std::array<float, 4>{0.75f, 0.75f, 0.75f, 0.75f}));
    // At full detune lane 1 is 2 percent sharp, about 34 cents, and lane 2 is 2.25 percent flat,
    // about 39 cents.
    EXPECT_FLOAT_EQ(synth.getOscRatio()[1], 1.02f);
    EXPECT_FLOAT_EQ(synth.getOscRatio()[2], 1.0f - 0.0225f);
    EXPECT_EQ(synth.getRepeatedNoteMode(), Z5DaxSynthBase::kSteal);
    synth.setParameter(J106::kOscVoiceMode, 1.0f);
    // A shift is stored as semitones over 127. The engine turns it into a ratio of 2^(n/12), so 4
    // gives about 1.26 and 12 gives exactly 2.
    synth.setParameter(J106::kChordModeShift1, 4.0f / 127.0f);
    synth.setParameter(J106::kChordModeShift2, 7.0f / 127.0f);
    synth.setParameter(J106::kChordModeShift3, 12.0f / 127.0f);
    unit.block(kBlock);
    EXPECT_EQ(synth.getOscGain(), (std::array<float, 4>{0.5f, 0.5f, 0.5f, 0.5f}));
    EXPECT_FLOAT_EQ(synth.getOscRatio()[1], std::exp2(4.0f / 12.0f));
    EXPECT_FLOAT_EQ(synth.getOscRatio()[3], 2.0f);
    // On A3 the octave lane adds its fundamental to the key lane's second partial: 440 Hz leads.
    unit.send(SynthMidi::noteOn(57));
    unit.render(kPitchWindow + 4 * kBlock);
    EXPECT_NEAR(synthPitch(unit.out.left, kRate, unit.out.left.size() - kPitchWindow, kPitchWindow), 440.0, 3.0);
}

TEST(J106, TheChordMemoryRecordsTheHeldKeysAndIdleSetsTheSwitchBack)
{
    using J106TestHelpers::kBlock;
    using J106TestHelpers::settings;
    using J106TestHelpers::synthOf;
    SynthUnit unit(new J106(nullptr, nullptr), settings());
    J106& synth = synthOf(unit);
    // Pressed out of order on purpose: the shifts must count from the lowest key, 60, and not from
    // the first one pressed.
    for (const int key : {64, 60, 67})
        unit.send(SynthMidi::noteOn(key));
    unit.block(kBlock);
    synth.setParameter(J106::kChordModeRecord, 1.0f);
    unit.block(kBlock);
    // 64 - 60 = 4 and 67 - 60 = 7. Three keys fill two shifts, so the third is 0.
    EXPECT_FLOAT_EQ(synth.getParameter(J106::kChordModeShift1), 4.0f / 127.0f);
    EXPECT_FLOAT_EQ(synth.getParameter(J106::kChordModeShift2), 7.0f / 127.0f);
    EXPECT_FLOAT_EQ(synth.getParameter(J106::kChordModeShift3), 0.0f);
    // The block did the recording but left the switch alone; idle sets it back, so the next write
    // of 1 is a change again.
    synth.idle();
    EXPECT_EQ(synth.getParameter(J106::kChordModeRecord), 0.0f);
    for (const int key : {64, 60, 67})
        unit.send(SynthMidi::noteOff(key));
    unit.block(kBlock);
    // Recording with no key down clears all three shifts instead of keeping the old chord.
    synth.setParameter(J106::kChordModeRecord, 1.0f);
    unit.block(kBlock);
    for (int row = J106::kChordModeShift1; row <= J106::kChordModeShift3; ++row)
        EXPECT_EQ(synth.getParameter(row), 0.0f) << row;
    EXPECT_TRUE(synth.isParameterInfoDynamic(J106::kChordModeShift2));
    EXPECT_FALSE(synth.isParameterInfoDynamic(J106::kVcfCutoff));
}

TEST(J106, SyncedRatesFollowTheTempoAndUnusableBeatRatesFallBackToTheFreeRate)
{
    using J106TestHelpers::kBlock;
    using J106TestHelpers::kRate;
    using J106TestHelpers::settings;
    using J106TestHelpers::synthOf;
    SynthUnit unit(new J106(nullptr, nullptr), settings());
    J106& synth = synthOf(unit);
    synth.setParameter(J106::kLfoSync, 1.0f);
    synth.setParameter(J106::kLfoSpeed, kDivisionFour);
    unit.block(kBlock);
    // The LFO's increment covers a span of 2 per cycle, hence the division by 2. At 2 Hz and
    // 48,000 samples a second it is 4 / 48000, about 0.000083.
    EXPECT_NEAR(synth.getLfoIncrement() * kRate / 2.0f, 2.0f, 1e-4f);
    EXPECT_NEAR(synth.rateHz(J106::kLfoSpeed, true), 2.0, 1e-6);

    SynthUnit at44(new J106(nullptr, nullptr), settings(44100.0f));
    J106& arpSynth = synthOf(at44);
    at44.block(kBlock);
    // A beat is 22,050 samples at this rate, so an eighth note is half of that.
    EXPECT_EQ(arpSynth.getArp().samplesPerStep, 11025); // the default division "8"
    // Read while the tempo is still good, as the reference for the fallback below.
    const double freeHz = arpSynth.rateHz(J106::kArpeggiatorSpeed, false);
    for (const double beats : {0.0, std::nan(""), HUGE_VAL}) {
        at44.info.beatsPerSample = beats;
        at44.block(kBlock);
        arpSynth.tempoChanged(TransportChange::kTempo, 0.0);
        // The step length is a whole number of samples, cut off and not rounded, so the expected
        // value is cast the same way.
        EXPECT_EQ(arpSynth.getArp().samplesPerStep, static_cast<std::int32_t>(44100.0 / freeHz)) << beats;
        arpSynth.setParameter(J106::kArpeggiatorOnOff, 1.0f);
        at44.send(SynthMidi::noteOn(60));
        at44.render(8 * kBlock); // every block ends
        at44.send(SynthMidi::noteOff(60));
        at44.render(kBlock);
    }
}

TEST(J106, SwitchingTheArpeggiatorOnCutsVoicesAndPlaysTheHeldKeys)
{
    using J106TestHelpers::kBlock;
    using J106TestHelpers::playing;
    using J106TestHelpers::settings;
    using J106TestHelpers::synthOf;
    SynthUnit unit(new J106(nullptr, nullptr), settings());
    J106& synth = synthOf(unit);
    synth.setParameter(J106::kPolyphony, 1.0f);
    // With sync off the step length comes from the free rate and not from the tempo.
    synth.setParameter(J106::kArpeggiatorSync, 0.0f);
    unit.block(kBlock);
    unit.send(SynthMidi::noteOn(60));
    unit.send(SynthMidi::noteOn(64));
    unit.render(4 * kBlock);
    ASSERT_EQ(playing(synth), 2);
    synth.setParameter(J106::kArpeggiatorOnOff, 1.0f);
    unit.block(kBlock); // the switch reaches the engine
    unit.block(kBlock); // the run's first block
    // The two voices stopped without a tail; the run's first note took one voice.
    EXPECT_EQ(playing(synth), 1);
    EXPECT_EQ(synth.getArp().getCurrentNote(), 60);
    // These are the two voices that the keys had started before the switch.
    EXPECT_EQ(unit.log.ended(), 2);
    EXPECT_FALSE(synth.isSustainOn());
    // The pedal holds the pattern.
    unit.send(SynthMidi::controller(64, 127));
    unit.block(kBlock);
    // While the arpeggiator runs, the pedal works the hold row.
    EXPECT_EQ(synth.getParameter(J106::kArpeggiatorHold), 1.0f);
    EXPECT_TRUE(synth.getArp().isHolding());
    unit.send(SynthMidi::noteOff(60));
    unit.send(SynthMidi::noteOff(64));
    unit.block(kBlock);
    // Both keys are up, yet they stay in the pattern because hold is on.
    EXPECT_EQ(synth.getArp().getHeld().size(), 2u);
    unit.send(SynthMidi::controller(64, 0));
    unit.block(kBlock);
    // Lifting the pedal drops the notes whose keys are no longer down, here both.
    EXPECT_TRUE(synth.getArp().getHeld().empty());
}

TEST(J106, TheModWheelSetsItsRowAndOtherControllersLeaveTheRowsAlone)
{
    using J106TestHelpers::kBlock;
    using J106TestHelpers::settings;
    using J106TestHelpers::synthOf;
    SynthUnit unit(new J106(nullptr, nullptr), settings());
    J106& synth = synthOf(unit);
    unit.block(kBlock);
    std::vector<float> before(J106::kParameterCount);
    // Snapshot of all rows, so that a stray write by controller 7 shows up wherever it lands.
    for (int i = 0; i < J106::kParameterCount; ++i)
        before[static_cast<std::size_t>(i)] = synth.getParameter(i);
    unit.send(SynthMidi::controller(7, 100));
    unit.block(kBlock);
    for (int i = 0; i < J106::kParameterCount; ++i)
        ASSERT_EQ(synth.getParameter(i), before[static_cast<std::size_t>(i)]) << i;
    unit.send(SynthMidi::controller(1, 127));
    unit.block(kBlock);
    // The wheel's 0 to 127 maps onto 0 to 1, so both ends are hit exactly.
    EXPECT_EQ(synth.getParameter(J106::kModWheelParameter), 1.0f);
    unit.send(SynthMidi::controller(1, 0));
    unit.block(kBlock);
    EXPECT_EQ(synth.getParameter(J106::kModWheelParameter), 0.0f);
}

TEST(J106, FilterNoiseFloorSaturationAndStartPhasesFollowTheirSettings)
{
    using J106TestHelpers::kBlock;
    using J106TestHelpers::kRate;
    using J106TestHelpers::settings;
    using J106TestHelpers::synthOf;
    SynthUnit unit(new J106(nullptr, nullptr), settings());
    J106& synth = synthOf(unit);
    synth.setParameter(J106::kVcfReso, 1.0f);
    synth.setParameter(J106::kFilterSaturation, 0.0f);
    unit.block(kBlock);
    EXPECT_FLOAT_EQ(synth.getNoiseLevelSetting(), 0.001f);
    EXPECT_FLOAT_EQ(synth.getSaturationKnee(), 1.0f);
    synth.setParameter(J106::kAnalogueNess, 0.5f);
    unit.block(kBlock);
    // The noise floor of 0.001 rises by 0.02 times the setting, so 0.5 gives 0.011.
    EXPECT_FLOAT_EQ(synth.getNoiseLevelSetting(), 0.001f + 0.02f * 0.5f);
    synth.setParameter(J106::kAnalogueNess, 0.0f);
    synth.setParameter(J106::kFilterSaturation, 1.0f);
    unit.block(kBlock);
    // The knee falls from 1 with no saturation to 0.1 at full saturation.
    EXPECT_NEAR(synth.getSaturationKnee(), 0.1f, 1e-6f);
    unit.send(SynthMidi::noteOn(69));
    unit.block(kBlock);
    const J106::Voice& v = synth.getJ106Voice(0);
    // Damping at full resonance, which was set at the top of the test; it stays above zero.
    EXPECT_NEAR(v.getDamping(), 0.53f, 1e-6f);
    // From phase 0 (saw, pulse) and 0.25 (sub), 512 samples of A4 later.
    const double d = 440.0 / kRate;
    // Phases wrap at 1. After 512 samples A4 has run 4.693 cycles, leaving 0.693. The sub runs at
    // half speed from 0.25, reaching 2.597 and leaving 0.597.
    const auto frac = [](double x) { return x - std::floor(x); };
    EXPECT_NEAR(v.getSawPhases()[0], frac(kBlock * d), 1e-3);
    EXPECT_NEAR(v.getPulsePhases()[0], frac(kBlock * d), 1e-3);
    EXPECT_NEAR(v.getSubPhases()[0], frac(0.25 + kBlock * d / 2.0), 1e-3);
}

TEST(J106, TheGateModeEndsAVoiceAboutThirteenHundredSamplesAfterItsRelease)
{
    // Blocks of 32 samples keep the measurement fine: the end is noticed at most one block late,
    // and the tolerance of 64 covers two.
    SynthUnit unit(new J106(nullptr, nullptr), SynthStream::Settings{44100.0f, 32});
    J106& synth = J106TestHelpers::synthOf(unit);
    synth.setParameter(J106::kVcaMode, 1.0f);
    unit.block(32);
    unit.send(SynthMidi::noteOn(60));
    unit.render(4096);
    unit.send(SynthMidi::noteOff(60));
    int frames = 0;
    // The cap of one second makes a voice that does not end fail the check below instead of
    // hanging the test.
    while (unit.log.ended() == 0 && frames < 44100) {
        unit.block(32);
        frames += 32;
    }
    EXPECT_NEAR(frames, 1300, 64);
}

TEST(J106, TheOutputStageCopiesOrChorusesAndTheHighPassFollowsItsCutoff)
{
    using J106TestHelpers::kBlock;
    using J106TestHelpers::settings;
    using J106TestHelpers::synthOf;
    EXPECT_NEAR(J106::hpfCoefficientFor(50.0f, 44100.0f), 0.00328f, 2e-5f);
    EXPECT_NEAR(J106::hpfCoefficientFor(3000.0f, 44100.0f), 0.182f, 1e-3f);

    SynthUnit plain(new J106(nullptr, nullptr), settings(44100.0f));
    plain.block(kBlock);
    // The cutoff row was not touched, so this also fixes its default at 50 Hz.
    EXPECT_FLOAT_EQ(synthOf(plain).getHpfCoefficient(), J106::hpfCoefficientFor(50.0f, 44100.0f));
    plain.send(SynthMidi::noteOn(48));
    plain.render(44100 / 2);
    // Compares the last 4096 samples, well after the note's start. The chorus unit renders the
    // same lengths, so the index serves there too.
    const std::size_t late = plain.out.left.size() - 4096;
    EXPECT_TRUE(std::equal(plain.out.left.begin() + static_cast<std::ptrdiff_t>(late), plain.out.left.end(),
                           plain.out.right.begin() + static_cast<std::ptrdiff_t>(late)));
    // Two silent channels would be equal as well, so the signal must be there.
    EXPECT_GT(synthPeak(plain.out.left, late, plain.out.left.size()), 0.01f);

    SynthUnit chorus(new J106(nullptr, nullptr), settings(44100.0f));
    J106& c = synthOf(chorus);
    c.setParameter(J106::kChorusMode1, 1.0f);
    chorus.block(kBlock);
    const JunoChorusCore& core = c.getChorus();
    EXPECT_EQ(core.mode, 1);
    // The delays are in samples: at 44,100 Hz, 73.2 is 1.66 ms and 235.9 is 5.35 ms.
    EXPECT_NEAR(core.minDelayTarget, 73.2f, 0.05f);
    EXPECT_NEAR(core.maxDelayTarget, 235.9f, 0.05f);
    // Like the LFO's, this increment covers 2 per cycle, so half of it times the sample rate is
    // the sweep in Hz.
    EXPECT_NEAR(core.increment * 44100.0f / 2.0f, 0.513f, 1e-5f);
    chorus.send(SynthMidi::noteOn(48));
    chorus.render(44100 / 2);
    EXPECT_FALSE(std::equal(chorus.out.left.begin() + static_cast<std::ptrdiff_t>(late), chorus.out.left.end(),
                            chorus.out.right.begin() + static_cast<std::ptrdiff_t>(late)));
}

TEST(J106, TheChorusMixSetsTheOutputGainFromOneToOneAndThreeQuarters)
{
    struct Case {
        bool chorusOn;
        float mix;
    };
    // The order matters: case 0, without chorus, supplies the reference that the other two are
    // measured against.
    const Case cases[] = {{false, 0.5f}, {true, 0.0f}, {true, 1.0f}};
    double rms[3] = {};
    std::vector<float> dryLeft;
    for (int c = 0; c < 3; ++c) {
        SynthUnit unit(new J106(nullptr, nullptr), J106TestHelpers::settings(44100.0f));
        J106& synth = J106TestHelpers::synthOf(unit);
        synth.setParameter(J106::kChorusMode1, cases[c].chorusOn ? 1.0f : 0.0f);
        synth.setParameter(J106::kChorusDryWetMix, cases[c].mix);
        synth.setParameter(J106::kVcfCutoff, 0.5f);
        unit.render(44100 / 4); // the mix settles
        unit.send(SynthMidi::noteOn(45));
        unit.render(44100 / 2);
        const std::size_t from = unit.out.left.size() - 8192;
        rms[c] = synthRmsDb(unit.out.left, from, unit.out.left.size());
        if (c == 0)
            dryLeft = unit.out.left;
        if (c == 1) {
            float worst = 0.0f;
            // Compares sample by sample, because a delayed or phase-shifted copy could have the
            // same level. The three cases render equal lengths, so the indexes line up.
            for (std::size_t i = from; i < unit.out.left.size(); ++i)
                worst = std::max(worst, std::fabs(unit.out.left[i] - dryLeft[i]));
            EXPECT_LT(worst, 1e-5f) << "mix 0 passes the dry signal at gain 1";
        }
    }
    EXPECT_NEAR(rms[1] - rms[0], 0.0, 0.01);
    // A gain of 1.75 is about 4.86 dB. The tolerance is wider here than for mix 0 because the
    // chorused signal is no plain copy of the dry one.
    EXPECT_NEAR(rms[2] - rms[0], 20.0 * std::log10(1.75), 0.5);
}

TEST(J106, ChorusNoiseSoundsInASilentBlockAndClearsTheSilentFlag)
{
    using J106TestHelpers::kBlock;
    using J106TestHelpers::settings;
    using J106TestHelpers::synthOf;
    SynthUnit unit(new J106(nullptr, nullptr), settings());
    J106& synth = synthOf(unit);
    unit.block(kBlock);
    // Baseline: with no note and no noise the flag stays set, so its clearing below is due to the
    // noise.
    EXPECT_NE(unit.block(kBlock) & ProcessFlags::kOutputSilent, 0u) << "silent without noise";
    synth.setParameter(J106::kChorusMode1, 1.0f);
    synth.setParameter(J106::kChorusNoiseOnOff, 1.0f);
    unit.block(kBlock);
    // Empties the collected output so that the peaks are taken from the next block alone.
    unit.out.clear();
    const std::uint64_t flags = unit.block(kBlock);
    // A host that goes by this flag could skip the block and lose the noise.
    EXPECT_EQ(flags & ProcessFlags::kOutputSilent, 0u);
    EXPECT_GT(synthPeak(unit.out.left, 0, kBlock), 0.0f);
    EXPECT_GT(synthPeak(unit.out.right, 0, kBlock), 0.0f);
}

TEST(J106, AnArpeggiatedChordPlaysEachNoteAtItsPitchFromItsStep)
{
    using J106TestHelpers::kBlock;
    using J106TestHelpers::kPitchWindow;
    using J106TestHelpers::kRate;
    using J106TestHelpers::keyHz;
    using J106TestHelpers::settings;
    using J106TestHelpers::step;
    SynthPatchDriver patch(settings());
    ASSERT_NE(patch.insert("J106"), nullptr);
    patch.prepare();
    patch.setParameter(0, J106::kArpeggiatorSpeed, kDivisionFour); // a step a beat: 24,000 samples
    patch.setParameter(0, J106::kArpeggiatorMode, step(1, 7));  // Up
    // Zero attack and release give each note a sharp edge, which the onset search below depends
    // on.
    patch.setParameter(0, J106::kEnvAttack, 0.0f);
    patch.setParameter(0, J106::kEnvRelease, 0.0f);
    patch.setParameter(0, J106::kArpeggiatorOnOff, 1.0f);
    patch.block(kBlock);
    // Drops the block that took over the settings, so that sample 0 is where the first step
    // begins.
    patch.out.clear();
    for (const int key : {60, 64, 67})
        patch.midi(0x90, static_cast<std::uint8_t>(key), 100);
    constexpr std::size_t kStep = 24000;
    patch.render(4 * kStep);
    // Up mode over three keys starts again at 60 on the fourth step.
    const int keys[] = {60, 64, 67, 60};
    for (std::size_t s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        // The window lies from 1000 to 9192 samples into the step, within one note. One percent is
        // far less than a semitone's 6 percent, so a neighbouring key would fail.
        EXPECT_NEAR(synthPitch(patch.out.left, kRate, s * kStep + 1000, kPitchWindow), keyHz(keys[s]),
                    keyHz(keys[s]) * 0.01);
        // Step 0 is left out: it has no earlier note to end, and 2000 below its start would wrap
        // round in the unsigned index.
        if (s > 0) {
            std::size_t first = s * kStep - 2000;
            // The search starts before the step and stops at the first audible sample, so a
            // previous note still sounding there would give too early an onset.
            while (first < patch.out.left.size() && std::fabs(patch.out.left[first]) < 1e-4f)
                ++first;
            EXPECT_NEAR(static_cast<double>(first), static_cast<double>(s * kStep), 4.0);
        }
    }
}

TEST(J106, EveryGrantedHandedNoteEndsEvenWhenTheQueueDropsSome)
{
    SynthUnit unit(new J106(nullptr, nullptr), J106TestHelpers::settings());
    J106& synth = J106TestHelpers::synthOf(unit);
    synth.setParameter(J106::kPolyphony, 1.0f);
    unit.block(J106TestHelpers::kBlock);
    // Notes are handed in through this base class instead of being sent as MIDI events.
    Midi::MidiProcessorHandler& handler = synth;
    EXPECT_EQ(floodHandedNotes(unit, handler), Z5DaxSynthBase::kQueueSize - 1);
    // Each note that was started must also be ended, whatever the queue had no room for; otherwise
    // a voice would hang.
    EXPECT_EQ(unit.log.ended(), unit.log.started());
    EXPECT_EQ(synth.getActiveVoiceCount(), 0u);
    EXPECT_EQ(handler.getStreamInfo(), synth.getStreamInfo());
}

TEST(J106, RawStatusBytesPlayAsThePatchCodesAndNothingSoundsWithoutAnObserver)
{
    using J106TestHelpers::kBlock;
    using J106TestHelpers::settings;
    using J106TestHelpers::synthOf;
    SynthUnit unit(new J106(nullptr, nullptr), settings());
    J106& synth = synthOf(unit);
    // Without a release tail the voice is certain to be gone within the second rendered after the
    // key comes up.
    synth.setParameter(J106::kEnvRelease, 0.0f);
    unit.block(kBlock);
    EXPECT_TRUE(SynthMidi::sendRaw(synth, 0x90, 60, 100));
    unit.render(4 * kBlock);
    EXPECT_EQ(unit.log.started(), 1);
    EXPECT_GT(synthPeak(unit.out.left, 0, unit.out.left.size()), 0.01f);
    // A raw note-on of velocity 0 is that key's release.
    EXPECT_TRUE(SynthMidi::sendRaw(synth, 0x90, 60, 0));
    unit.render(48000);
    EXPECT_EQ(unit.log.ended(), 1);
    EXPECT_EQ(synth.getActiveVoiceCount(), 0u);

    // This synth gets no observer, so neither the key nor the arpeggiator may start a voice.
    J106 bare(nullptr, nullptr);
    vqStreamInfo info;
    SynthStream::fill(info, settings());
    bare.prepare(&info);
    std::vector<float> left(kBlock), right(kBlock);
    float* channels[2] = {left.data(), right.data()};
    SynthMidi::send(bare, SynthMidi::noteOn(60));
    bare.setParameter(J106::kArpeggiatorOnOff, 1.0f);
    for (int b = 0; b < 8; ++b) {
        std::uint64_t flags = ProcessFlags::kOutputSilent;
        // Voices are serviced before each process call, the same order the other hand-driven test
        // keeps.
        bare.serviceVoices(kBlock);
        bare.process(channels, channels, kBlock, &flags, 0);
    }
    EXPECT_EQ(bare.getActiveVoiceCount(), 0u);
    EXPECT_EQ(synthPeak(left, 0, left.size()), 0.0f);
}

TEST(J106, TheBendRangesSetTheEnclosingPatchsRangesAndABendMovesThePitch)
{
    using J106TestHelpers::kBlock;
    using J106TestHelpers::kPitchWindow;
    using J106TestHelpers::kRate;
    using J106TestHelpers::settings;
    SynthPatchDriver patch(settings());
    ASSERT_NE(patch.insert("J106"), nullptr);
    patch.prepare();
    patch.setParameter(0, J106::kPitchBendUpRange, 1.0f);      // 12
    patch.setParameter(0, J106::kPitchBendDownRange, 0.25f);   // 3
    patch.block(kBlock);
    // The patch stores its ranges over 24 semitones and the synth's rows cover 12, so 1.0 becomes
    // 0.5 and 0.25 becomes 0.125.
    EXPECT_FLOAT_EQ(patch.patch.getParameter(Z5Patch::kBendRangeUp), 12.0f / 24.0f);
    EXPECT_FLOAT_EQ(patch.patch.getParameter(Z5Patch::kBendRangeDown), 3.0f / 24.0f);

    SynthUnit unit(new J106(nullptr, nullptr), settings());
    // Half a bend with ranges of 2 up and 12 down is one semitone up, about 233 Hz. It is sent
    // before the key, so the note has to start already bent.
    unit.send(SynthMidi::pitchBend(0.5f, 2, 12));
    unit.send(SynthMidi::noteOn(57));
    unit.render(kPitchWindow + 4 * kBlock);
    EXPECT_NEAR(synthPitch(unit.out.left, kRate, 4 * kBlock, kPitchWindow), 220.0 * std::exp2(1.0 / 12.0), 3.0);
    unit.send(SynthMidi::pitchBend(-0.5f, 2, 12));
    unit.render(kPitchWindow + 4 * kBlock);
    // The same half bend downwards uses the other range: six semitones, about 156 Hz. The key is
    // still down, so a sounding note follows the bend.
    EXPECT_NEAR(synthPitch(unit.out.left, kRate, unit.out.left.size() - kPitchWindow, kPitchWindow),
                220.0 * std::exp2(-6.0 / 12.0), 3.0);
}

TEST(J106, LegatoGlideMovesFromTheHeldKeyToTheNewOneOverTheGlideTime)
{
    using J106TestHelpers::kBlock;
    using J106TestHelpers::kPitchWindow;
    using J106TestHelpers::kRate;
    using J106TestHelpers::settings;
    using J106TestHelpers::synthOf;
    SynthUnit unit(new J106(nullptr, nullptr), settings());
    J106& synth = synthOf(unit);
    synth.setParameter(J106::kPolyphony, 0.0f); // Legato
    synth.setParameter(J106::kGlideMode, 0.5f); // Legato
    // Inverts time = 0.01 + 4.99 * v * v: for 0.5 s, v is the root of 0.49 / 4.99, about 0.313.
    synth.setParameter(J106::kGlideTime, std::sqrt((0.5f - 0.01f) / 4.99f)); // 0.5 s
    unit.block(kBlock);
    // A single key after silence does not glide.
    unit.send(SynthMidi::noteOn(57));
    unit.render(kPitchWindow + 4 * kBlock);
    EXPECT_NEAR(synthPitch(unit.out.left, kRate, 4 * kBlock, kPitchWindow), 220.0, 3.0);
    const std::size_t pressed = unit.out.left.size();
    // Key 57 is still down, which makes this press legato and lets the glide start.
    unit.send(SynthMidi::noteOn(69));
    unit.render(48000);
    // Starts 0.1 s into the 0.5 s glide and ends before 0.19 s, so the pitch must lie between the
    // two keys.
    const double early = synthPitch(unit.out.left, kRate, pressed + 4800, 4096);
    // This window starts about 0.83 s after the press, when the glide is over.
    const double late = synthPitch(unit.out.left, kRate, unit.out.left.size() - kPitchWindow, kPitchWindow);
    EXPECT_GT(early, 230.0);
    EXPECT_LT(early, 400.0);
    EXPECT_NEAR(late, 440.0, 3.0);
    EXPECT_EQ(synth.getActiveVoiceCount(), 1u) << "one voice moved";
}
