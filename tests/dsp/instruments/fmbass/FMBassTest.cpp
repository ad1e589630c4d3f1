/*
 * Tests FMBass from its parameter rows to the rendered sound. Most tests build a unit, store
 * normalised values, run a short block so the engine takes them over, then send notes and inspect
 * the derived values, the voices or the output. Others go through a patch driver to cover creation
 * by name and a state round trip. Envelope and KickInSweep are also driven directly, without an
 * engine. Stored rows reach the derived values only with a block, except for the types of the rate
 * rows, which switch at once.
 */
#include "dsp/instruments/fmbass/FMBass.h"

#include "dsp/base/parameters/vqSpecialTypes.h"
#include "dsp/instruments/fmbass/FMBassParameterTypes.h"
#include "tests/support/SpectrumAnalysis.h"
#include "tests/support/SynthPartRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

constexpr float kBassRate = 48000.0f;
constexpr int kBassBlock = 512;
// About 0.68 s at 48 kHz. The pitch check allows 0.1 %, only 0.26 Hz at 261.63 Hz, and needs a
// long window for that.
constexpr std::size_t kBassPitchWindow = 32768;

SynthStream::Settings bassSettings(float rate = kBassRate) { return SynthStream::Settings{ rate, kBassBlock }; }

// The cast is unchecked, so it is valid only for units built around an FMBass, as those in these
// tests are.
FMBass& bassOf(SynthUnit& unit) { return static_cast<FMBass&>(unit.module()); }

// Normalised value of step s of a list of n entries.
float bassStep(int s, int n) { return static_cast<float>(s) / static_cast<float>(n - 1); }

// Sets a row and applies it at the next block, as an owner does.
void bassSet(SynthUnit& unit, int index, float value)
{
    unit.module().setParameter(index, value);
    unit.block(16);
}

} // namespace

TEST(FMBass, ThePatchHostCreatesItByItsTypeName)
{
    SynthPatchDriver patch(bassSettings());
    vqDSP* part = patch.insert("FMBass");
    // The checked cast must come first, because the static_cast further down relies on the part
    // really being an FMBass.
    ASSERT_NE(dynamic_cast<FMBass*>(part), nullptr);
    EXPECT_STREQ(patch.patch.getPartTypeName(0), "FMBass");
    EXPECT_EQ(part->getNumParameters(0), FMBass::kParameterCount);
    EXPECT_EQ(static_cast<FMBass*>(part)->getVoiceTag(), 41);
    patch.prepare();
    patch.midi(0x90, 36, 100);
    patch.render(kBassBlock * 16);
    EXPECT_GT(synthPeak(patch.out.left, 0, patch.out.left.size()), 0.01f);
    EXPECT_TRUE(allFiniteAndNormal(patch.out.left));
    EXPECT_EQ(patch.log.started(), 1);
}

TEST(FMBass, DefaultsGiveSixNotesWithoutLegatoOrUnison)
{
    SynthUnit unit(new FMBass(nullptr, nullptr), bassSettings());
    FMBass& bass = bassOf(unit);
    EXPECT_EQ(bass.getPolyphony(), 6u);
    EXPECT_FALSE(bass.isLegato());
    EXPECT_FALSE(bass.returnsToHeldNote());
    EXPECT_FALSE(bass.getValues().unisonOn);
    EXPECT_EQ(bass.getUnisonManager()->getUnisonCount(), 1u);
    EXPECT_FLOAT_EQ(bass.getValues().unisonGain, 1.0f);
    // 32 samples at 44.1 kHz are scaled to the running rate and cut to a whole number: 32 × 48000
    // / 44100 = 34.8 gives 34.
    EXPECT_EQ(bass.getRates().controlPeriod, static_cast<int>(32.0f * kBassRate / 44100.0f));
    const vqParameterInfo* names[] = { bass.getParameterInfo(0), bass.getParameterInfo(45), bass.getParameterInfo(93) };
    // The texts are compared letter for letter, capitals included, so a changed spelling fails
    // here.
    EXPECT_STREQ(names[0]->name, "Freq 1");
    EXPECT_STREQ(names[1]->name, "FIlter Rel");
    EXPECT_STREQ(names[2]->id, "Reserv10");
    bassSet(unit, FMBass::kPolyphony, 0.0f);
    bassSet(unit, FMBass::kUnison, 1.0f);
    EXPECT_TRUE(bass.isLegato());
    // Legato and unison were switched on just before, so the checks after the next block show that
    // the reset replaces live values and not only the stored rows.
    bass.resetToDefaults();
    unit.block(16);
    EXPECT_EQ(bass.getPolyphony(), 6u) << "defaults restored by a state load reach the engine";
    EXPECT_FALSE(bass.getValues().unisonOn);
}

TEST(FMBass, PolyphonyAndUnisonShareTheTwelveVoices)
{
    // One table row: three settings and the five results expected from them. In these rows notes
    // times layers stay within six: six notes with two layers leave 3, with four layers 6 / 4
    // rounds down to 1, and with six layers 1 remains. Returning to a held note goes with a
    // resulting polyphony of one, however it came about, while legato needs the "Legato" step
    // itself.
    struct Case {
        int polyphonyStep; // "Legato|Retrigger|2|3|4|5|6"
        bool unisonOn;
        int unisonStep;    // "2|4|6"
        std::uint64_t polyphony;
        bool legato;
        bool returnToHeld;
        std::uint64_t unisonCount;
        float unisonGain;
    };
    const Case cases[] = {
        { 2, true, 2, 1, false, true, 6, 0.36f }, { 6, true, 1, 1, false, true, 4, 0.6f },
        { 6, true, 0, 3, false, false, 2, 1.0f }, { 0, false, 0, 1, true, true, 1, 1.0f },
        { 1, false, 2, 1, false, true, 1, 0.36f }, { 4, false, 0, 4, false, false, 1, 1.0f },
        { 0, true, 2, 1, true, true, 6, 0.36f },
    };
    for (const Case& c : cases) {
        SynthUnit unit(new FMBass(nullptr, nullptr), bassSettings());
        // Each set runs a block of its own, so the engine also passes through the settings in
        // between and must still end at the expected result.
        bassSet(unit, FMBass::kPolyphony, bassStep(c.polyphonyStep, 7));
        bassSet(unit, FMBass::kUnisonVoices, bassStep(c.unisonStep, 3));
        bassSet(unit, FMBass::kUnison, c.unisonOn ? 1.0f : 0.0f);
        const FMBass& bass = bassOf(unit);
        EXPECT_EQ(bass.getPolyphony(), c.polyphony) << c.polyphonyStep << " " << c.unisonStep;
        EXPECT_EQ(bass.isLegato(), c.legato) << c.polyphonyStep;
        EXPECT_EQ(bass.returnsToHeldNote(), c.returnToHeld) << c.polyphonyStep << " " << c.unisonStep;
        EXPECT_EQ(bass.getUnisonManager()->getUnisonCount(), c.unisonCount);
        EXPECT_FLOAT_EQ(bass.getValues().unisonGain, c.unisonGain);
    }
}

TEST(FMBass, AFourVoiceUnisonLayerSoundsAtSixTenthsOfATwoVoiceLayer)
{
    float layerLevel[2] = {};
    int sounding[2] = {};
    for (int k = 0; k < 2; ++k) {
        SynthUnit unit(new FMBass(nullptr, nullptr), bassSettings());
        // k = 0 selects two layers and k = 1 four, the first two steps of the three-entry list.
        bassSet(unit, FMBass::kUnisonVoices, bassStep(k, 3));
        bassSet(unit, FMBass::kUnison, 1.0f);
        unit.send(SynthMidi::noteOn(48));
        unit.block(kBassBlock);
        const FMBass& bass = bassOf(unit);
        for (int v = 0; v < FMBass::kVoices; ++v) {
            const FMBass::Voice& voice = bass.getBassVoice(v);
            if (voice.getUnisonIndex() == 1)
                layerLevel[k] = voice.getLeftGain() + voice.getRightGain();
            // Unison layers are numbered from 1. Finished voices are skipped, as they may still
            // carry an index.
            if (!voice.finished && voice.getUnisonIndex() > 0)
                ++sounding[k];
        }
    }
    EXPECT_EQ(sounding[0], 2);
    EXPECT_EQ(sounding[1], 4);
    EXPECT_NEAR(layerLevel[1] / layerLevel[0], 0.6f, 1e-6f);
}

TEST(FMBass, SwitchesTextsAndControllersFollowTheirLaws)
{
    SynthUnit unit(new FMBass(nullptr, nullptr), bassSettings());
    FMBass& bass = bassOf(unit);
    bassSet(unit, FMBass::kHEnvDepth, 0.8f);
    // The depth is bipolar: 0.8 gives 0.6, as 2 × 0.8 − 1 does.
    EXPECT_NEAR(bass.getValues().fmEnvDepth, 0.6f, 1e-6f);
    bassSet(unit, FMBass::kHarmEnvOn, 0.0f);
    // The switch acts on the derived value only. The stored row keeps 0.8, which is why the depth
    // returns below without being set again.
    EXPECT_EQ(bass.getValues().fmEnvDepth, 0.0f);
    bassSet(unit, FMBass::kHarmEnvOn, 1.0f);
    EXPECT_NEAR(bass.getValues().fmEnvDepth, 0.6f, 1e-6f) << "the stored depth comes back";

    char text[64];
    const vqParameterType* shapeDec = bass.getParameterInfo(FMBass::kHarmShapeEnvDec)->type;
    shapeDec->formatValue(text, sizeof(text), 1.0f);
    EXPECT_STREQ(text, "Inf");
    shapeDec->getUnit(text, sizeof(text), 1.0f);
    EXPECT_STREQ(text, "");
    shapeDec->formatValue(text, sizeof(text), 0.0f);
    EXPECT_STREQ(text, "Transient");
    bassSet(unit, FMBass::kHarmShapeEnvDec, 1.0f);
    // "Inf" is an endless time constant, and its per-sample coefficient is exactly 0.
    EXPECT_EQ(bass.getValues().amShapeDecay, 0.0f);
    bassSet(unit, FMBass::kHarmShapeEnvDec, 0.5f);
    // exp(5.7564626) is about 316.2, and 44.1 s divided by that is 0.1395 s, the middle time
    // constant of the decay law. At 48 kHz the coefficient is about 1.5e-4.
    EXPECT_NEAR(bass.getValues().amShapeDecay, 1.0f - std::exp(-std::exp(5.7564626f) / (44.1f * kBassRate)), 1e-7f);

    // The two ranges are separate, 2 semitones up and 12 down, so a full downward bend gives −12
    // and half a bend upward +1.
    unit.send(SynthMidi::pitchBend(-1.0f, 2, 12));
    unit.send(SynthMidi::controller(11, 64));
    unit.send(SynthMidi::controller(1, 127));
    unit.block(16);
    EXPECT_FLOAT_EQ(bass.getBendOffset(), -12.0f);
    // Expression follows a square law: 64/127 is about 0.504, and its square about 0.254.
    EXPECT_FLOAT_EQ(bass.getExpression(), (64.0f / 127.0f) * (64.0f / 127.0f));
    EXPECT_FLOAT_EQ(bass.getModWheel(), 1.0f);
    unit.send(SynthMidi::pitchBend(0.5f, 2, 12));
    // Controller 121 resets the controllers. It is sent after the bend and before the same block,
    // so the order of events within a block decides the result.
    unit.send(SynthMidi::controller(121, 0, 8));
    unit.block(16);
    EXPECT_FLOAT_EQ(bass.getBendOffset(), 0.0f) << "reset after the bend of +1 semitone";
    EXPECT_FLOAT_EQ(bass.getExpression(), 1.0f);
    EXPECT_FALSE(bass.getQueue(Z5DaxSynthBase::kKeyPressureQueue).isEnabled());
    EXPECT_FALSE(bass.getQueue(Z5DaxSynthBase::kChannelPressureQueue).isEnabled());
}

TEST(FMBass, MappingLawsOfTheTimesAndLevels)
{
    SynthUnit unit(new FMBass(nullptr, nullptr), bassSettings());
    FMBass& bass = bassOf(unit);
    // The warped exponential time is flat at its middle: 0.5 maps to the geometric centre.
    const vqParameterType* warped = bass.getParameterInfo(FMBass::kADec)->type;
    // The geometric centre of 0.001 and 100 is the square root of 0.1, about 0.316.
    EXPECT_NEAR(warped->toPlain(0.5f), std::sqrt(0.001f * 100.0f), 1e-4f);
    EXPECT_NEAR(warped->toPlain(0.0f), 0.001f, 1e-7f);
    EXPECT_NEAR(warped->toPlain(1.0f), 100.0f, 1e-3f);
    // The same step of 0.05 must change the time by a smaller factor near the middle than near the
    // end. A plain exponential law would give equal factors and fail.
    EXPECT_LT(warped->toPlain(0.55f) / warped->toPlain(0.5f), warped->toPlain(0.95f) / warped->toPlain(0.9f));
    // decay(v): time constants of 0.44 ms, 0.139 s and 44.1 s at any rate.
    const float constants[] = { 0.000437f, 0.1395f, 44.1f };
    for (int k = 0; k < 3; ++k) {
        const float coefficient = bass.decayCoefficient(0.5f * static_cast<float>(k));
        // Solves coefficient = 1 − exp(−1 / (time × rate)) for the time, so the comparison is in
        // seconds. The three inputs are 0, 0.5 and 1, with a tolerance of 1 %.
        EXPECT_NEAR(-1.0f / (std::log(1.0f - coefficient) * kBassRate), constants[k], constants[k] * 0.01f) << k;
    }
    bassSet(unit, FMBass::kMasterVol, 0.5f);
    EXPECT_FLOAT_EQ(bass.getValues().masterVol, 1.0f);
    bassSet(unit, FMBass::kFEnv, 0.0f);
    // The bottom of the row is the negative end of a bipolar range, −7.6009.
    EXPECT_NEAR(bass.getValues().filterEnv, -2.0f * 3.80045f, 1e-5f);
    bassSet(unit, FMBass::kTranspose, 1.0f);
    EXPECT_FLOAT_EQ(bass.getValues().transpose, 24.0f);
    bassSet(unit, FMBass::kTranspose, 0.0f);
    EXPECT_FLOAT_EQ(bass.getValues().transpose, -24.0f);
    bassSet(unit, FMBass::kGlideTime, 0.0f);
    EXPECT_FLOAT_EQ(bass.getValues().glide, 1.0f);
}

TEST(FMBass, KeysSoundAtTheirPitchAndVelocityScalesTheLevel)
{
    struct Case {
        int key;
        double hz;
    };
    // The instrument sounds an octave below standard tuning: key 84 would normally be 1046.5 Hz
    // and is expected at 523.25 Hz. Twelve keys lower halves it to 261.63 Hz.
    const Case cases[] = { { 84, 523.25 }, { 72, 261.63 } };
    for (const Case& c : cases) {
        SynthUnit unit(new FMBass(nullptr, nullptr), bassSettings());
        bassSet(unit, FMBass::kSpikeOn, 0.0f);
        unit.send(SynthMidi::noteOn(c.key, 127));
        // The extra 4096 samples are the onset that the pitch measurement skips, so the window
        // fits exactly.
        unit.render(kBassPitchWindow + 4096);
        EXPECT_NEAR(synthPitch(unit.out.left, kBassRate, 4096, kBassPitchWindow), c.hz, c.hz * 0.001) << c.key;
        // The voice's own frequency is held to a tolerance ten times tighter than the pitch
        // measured from audio.
        EXPECT_NEAR(bassOf(unit).getBassVoice(0).getFrequency(), c.hz, c.hz * 1e-4) << c.key;
    }
    struct Velocity {
        int velocity;
        float factor;
        float tolerance;
    };
    // Full velocity gives a factor of 1. Velocity 1 is expected at 0.005, lower than the 0.0079
    // that a linear 1/127 would give.
    const Velocity velocities[] = { { 127, 1.0f, 1e-4f }, { 1, 0.005f, 2e-4f } };
    for (const Velocity& v : velocities) {
        SynthUnit unit(new FMBass(nullptr, nullptr), bassSettings());
        unit.send(SynthMidi::noteOn(48, v.velocity));
        unit.block(kBassBlock);
        EXPECT_NEAR(bassOf(unit).getBassVoice(0).getAmplitudeFactor(), v.factor, v.tolerance) << v.velocity;
    }
}

TEST(FMBass, TheFirstUnisonLayerSitsHardLeftAtFullSpread)
{
    SynthUnit unit(new FMBass(nullptr, nullptr), bassSettings());
    bassSet(unit, FMBass::kUnison, 1.0f);
    unit.send(SynthMidi::noteOn(48));
    unit.block(kBassBlock);
    const FMBass& bass = bassOf(unit);
    // The gain checks sit inside a condition, so without this flag the test would pass even if no
    // voice had layer 1.
    bool found = false;
    for (int v = 0; v < FMBass::kVoices; ++v) {
        const FMBass::Voice& voice = bass.getBassVoice(v);
        if (voice.getUnisonIndex() == 1) {
            found = true;
            EXPECT_FLOAT_EQ(voice.getLeftGain(), 1.0f);
            EXPECT_FLOAT_EQ(voice.getRightGain(), 0.0f);
        }
        if (voice.getUnisonIndex() == 2) {
            EXPECT_FLOAT_EQ(voice.getLeftGain(), 0.0f);
            EXPECT_FLOAT_EQ(voice.getRightGain(), 1.0f);
        }
    }
    EXPECT_TRUE(found);
}

TEST(FMBass, EnvelopesAttackPastTheirSwitchAndAReleasedVoiceEndsBalanced)
{
    const float one = 1.0f;
    const float decay = 0.01f;
    const float sustain = 0.25f;
    FMBass::Voice::Envelope env;
    env.attack(&one, &decay, &sustain);
    env.step();
    EXPECT_EQ(env.value, 1.0f) << "cut at the switch level on the first sample";
    // With a one-pole decay of 0.01 a sample, the distance to the sustain level shrinks by 0.99 to
    // the power 5000, about 1e-22, so only rounding error remains.
    for (int i = 0; i < 5000; ++i)
        env.step();
    EXPECT_NEAR(env.value, 0.25f, 1e-5f);

    SynthUnit unit(new FMBass(nullptr, nullptr), bassSettings());
    unit.send(SynthMidi::noteOn(36));
    unit.render(kBassRate / 4);
    const float peak = synthPeak(unit.out.left, 0, unit.out.left.size());
    EXPECT_GT(peak, 0.01f);
    EXPECT_TRUE(allFiniteAndNormal(unit.out.left));
    EXPECT_TRUE(allFiniteAndNormal(unit.out.right));
    unit.send(SynthMidi::noteOff(36));
    // Stops as soon as the end is logged. The cap of 2000 blocks, about 21 s, turns a voice that
    // does not end into a failed check instead of a hang.
    for (int b = 0; b < 2000 && unit.log.ended() < unit.log.started(); ++b)
        unit.block(kBassBlock);
    EXPECT_EQ(unit.log.started(), 1);
    EXPECT_EQ(unit.log.ended(), 1);
    const FMBass::Voice& voice = bassOf(unit).getBassVoice(0);
    // The voice object can still be read after its end. Its amplitude must have fallen to 1e-6, or
    // −120 dB, so that ending it makes no audible step.
    EXPECT_LE(voice.getEnvelope(FMBass::Voice::kAmpEnv).value, 1.0e-6f);
}

TEST(FMBass, EachInstanceReportsItsOwnRateTypes)
{
    // Both units exist before either row changes, so a type kept in common by the instances would
    // show up in the plain one.
    SynthUnit synced(new FMBass(nullptr, nullptr), bassSettings());
    SynthUnit plain(new FMBass(nullptr, nullptr), bassSettings());
    bassSet(synced, FMBass::kLFOSync, 1.0f);
    bassSet(synced, FMBass::kRandMode, bassStep(1, 4)); // "Sync"
    FMBass& a = bassOf(synced);
    FMBass& b = bassOf(plain);
    // The types are compared by address, which relies on each accessor returning the same object
    // on every call.
    EXPECT_EQ(a.getParameterInfo(FMBass::kLFORate)->type, LfoModulator::divisionType());
    EXPECT_EQ(a.getParameterInfo(FMBass::kRandRate)->type, RandomModulator::divisionType());
    EXPECT_EQ(b.getParameterInfo(FMBass::kLFORate)->type, LfoModulator::rateType());
    EXPECT_EQ(b.getParameterInfo(FMBass::kRandRate)->type, RandomModulator::timeType());
    char unit[32];
    b.getParameterInfo(FMBass::kLFORate)->type->getUnit(unit, sizeof(unit), 0.5f);
    EXPECT_STREQ(unit, "Hz");
    EXPECT_GE(synced.log.count(ObserverEvent::kDescriptorChanged), 2);
}

// The rate rows switch to divisions as their Sync and mode rows are stored, before any block,
// so a patch's state, which holds a synced rate as a division's name before its Sync row, reads
// back every value.
TEST(FMBass, SyncedRatesSwitchAsStoredAndAPatchStateReadsThemBack)
{
    // The order matters: a switch row comes before its rate, because fromStep gives a value on the
    // division list, which the rate row uses only once its switch is stored.
    const struct {
        int index;
        float value;
    } changes[] = { { FMBass::kLFOSync, 1.0f },
                    { FMBass::kLFORate, LfoModulator::divisionType()->fromStep(5) },
                    { FMBass::kRandMode, bassStep(RandomModulator::kBeatSync, 4) },
                    { FMBass::kRandRate, RandomModulator::divisionType()->fromStep(3) } };
    SynthPatchDriver original(bassSettings());
    vqDSP* part = original.insert("FMBass");
    ASSERT_NE(part, nullptr);
    original.prepare();
    for (const auto& c : changes)
        original.setParameter(0, c.index, c.value);
    // Checked before any block has run, so the switch has to happen within setParameter.
    EXPECT_EQ(part->getParameterInfo(FMBass::kLFORate)->type, LfoModulator::divisionType());
    EXPECT_EQ(part->getParameterInfo(FMBass::kRandRate)->type, RandomModulator::divisionType());
    original.block(kBassBlock);
    int size = 0;
    const char* written = original.patch.writeState(&size);
    ASSERT_NE(written, nullptr);
    // The length comes from writeState, and the string copy adds the terminator that c_str() hands
    // to readState.
    const std::string text(written, static_cast<std::size_t>(size));

    SynthPatchDriver loaded(bassSettings());
    ASSERT_TRUE(loaded.patch.readState(text.c_str(), static_cast<int>(text.size()), false, false));
    ASSERT_EQ(loaded.patch.getNumParts(), 1);
    for (const auto& c : changes)
        EXPECT_EQ(loaded.part(0)->getParameter(c.index), original.part(0)->getParameter(c.index)) << c.index;
    for (int i = 0; i < FMBass::kParameterCount; ++i)
        EXPECT_EQ(loaded.part(0)->getParameter(i), original.part(0)->getParameter(i)) << i;
    EXPECT_EQ(loaded.part(0)->getParameterInfo(FMBass::kLFORate)->type, LfoModulator::divisionType());
    EXPECT_EQ(loaded.part(0)->getParameterInfo(FMBass::kRandRate)->type, RandomModulator::divisionType());
}

TEST(FMBass, MonoModesGlideOrRetriggerAsTheGlideModeSays)
{
    // Derived from key 84: 36 semitones lower is three octaves, 523.25 / 8 = 65.41 Hz. Key 52
    // gives about 82.41 Hz.
    const double c3 = 523.25116 * std::exp2((48 - 84) / 12.0);
    const double e3 = 523.25116 * std::exp2((52 - 84) / 12.0);
    struct Case {
        int polyphonyStep; // 0 "Legato", 1 "Retrigger"
        int glideStep;     // "Off|Legato|On"
        bool glides; // E starts from C's pitch
    };
    const Case cases[] = {
        { 0, 1, true },  // legato: the held voice moves and glides
        { 0, 0, false }, // legato without glide jumps
        { 1, 1, false }, // retrigger: a new attack at its own pitch
        { 1, 2, true },  // unless glide is on
    };
    for (const Case& c : cases) {
        SynthUnit unit(new FMBass(nullptr, nullptr), bassSettings());
        bassSet(unit, FMBass::kPolyphony, bassStep(c.polyphonyStep, 7));
        bassSet(unit, FMBass::kGlideMode, bassStep(c.glideStep, 3));
        // Long enough that one block of 512 samples, about 10.7 ms, covers less than half of the
        // way between the notes.
        bassSet(unit, FMBass::kGlideTime, 0.7f);
        // With the vibrato depth at 0, the frequency that is read reflects the notes and the glide
        // alone.
        bassSet(unit, FMBass::kLFOVibDep, 0.0f);
        unit.send(SynthMidi::noteOn(48));
        unit.render(kBassBlock * 8);
        unit.send(SynthMidi::noteOn(52));
        unit.block(kBassBlock);
        const FMBass& bass = bassOf(unit);
        const FMBass::Voice* sounding = nullptr;
        int playing = 0;
        for (int v = 0; v < FMBass::kVoices; ++v) {
            const FMBass::Voice& voice = bass.getBassVoice(v);
            // After a retrigger the old voice may still be fading, so only voices that are held
            // and not released count as playing.
            if (!voice.held || voice.released)
                continue;
            ++playing;
            if (voice.note.data1 == 52)
                sounding = &voice;
        }
        ASSERT_NE(sounding, nullptr) << c.polyphonyStep << " " << c.glideStep;
        EXPECT_EQ(playing, 1) << "one held voice: " << c.polyphonyStep << " " << c.glideStep;
        const double hz = sounding->getFrequency();
        if (c.glides) {
            // The midpoint is about 73.9 Hz. The frequency must lie below it yet slightly above
            // the first note, which shows a glide that has started and not finished.
            EXPECT_LT(hz, 0.5 * (c3 + e3)) << "still near C after one block";
            EXPECT_GT(hz, c3 * 1.0001);
        } else {
            EXPECT_NEAR(hz, e3, e3 * 1e-3) << c.polyphonyStep << " " << c.glideStep;
        }
    }
}

TEST(FMBass, TheKickInSweepFallsFromItsFrequencyAndEndsOnACycleBoundary)
{
    // The harmonic's own frequency, the kick-in frequency and the length in samples. The sweep
    // starts at `to` and settles at `from`, so { 200, 5000, 1200 } falls from 5000 Hz to 200 Hz in
    // 25 ms.
    struct Case {
        float from;
        float to;
        float length;
    };
    // Besides ordinary falls, the table has equal frequencies, a pair only 1 Hz apart, where a
    // difference or ratio nearly vanishes, and a last case that rises from 150 Hz to 3000 Hz.
    const Case cases[] = { { 200.0f, 5000.0f, 1200.0f }, { 80.0f, 16000.0f, 2400.0f }, { 1000.0f, 1000.0f, 480.0f },
                           { 1000.0f, 1001.0f, 480.0f }, { 3000.0f, 150.0f, 2400.0f } };
    for (const Case& c : cases) {
        FMBass::KickInSweep sweep;
        sweep.setUp(c.from, c.to, c.length, 1.0f / kBassRate);
        const double start = sweep.unwrappedPhaseAt(0.0);
        EXPECT_NEAR(start, sweep.startPhase, 1e-9);
        EXPECT_GT(start, 0.0);
        EXPECT_LE(start, 1.0);
        const double end = sweep.unwrappedPhaseAt(c.length);
        // The unwrapped phase counts cycles, so a whole number at the end means the wave is at its
        // start and can continue from phase 0 without a jump.
        EXPECT_NEAR(end, std::round(end), 1e-6) << c.from << " → " << c.to;
        EXPECT_NEAR(sweep.phaseAt(c.length), 0.0f, 1e-5f);
        // With equal frequencies the sweep starts at the frequency times kSameRatio instead, so
        // the expected start is adjusted in the same way.
        const double target = c.to == c.from ? c.from * FMBass::KickInSweep::kSameRatio : c.to;
        // The phase gained over one sample, centred on the start, times the rate is the frequency
        // in Hz. This reads the phase half a sample before 0, and the line below half a sample
        // past the end, so the formula must hold slightly outside the sweep.
        const double first = (sweep.unwrappedPhaseAt(0.5) - sweep.unwrappedPhaseAt(-0.5)) * kBassRate;
        const double last = (sweep.unwrappedPhaseAt(c.length + 0.5) - sweep.unwrappedPhaseAt(c.length - 0.5)) * kBassRate;
        EXPECT_NEAR(first, target, target * 1e-3) << "starts at the kick-in frequency";
        EXPECT_NEAR(last, c.from, c.from * 1e-3) << "ends at the harmonic's";
    }
}
